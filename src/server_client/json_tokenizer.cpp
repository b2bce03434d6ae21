/*
 * Scans UTF-8 JSON text into tokens, one per getNextToken call, without building a tree. One
 * character is held ahead in ch_, with cur_ and loc_ as the byte positions of it and of the next;
 * a reader starts on its token's first character and ends on the first one after it. Texts and
 * numbers have a quick path that works on raw bytes and moves nothing until it succeeds, so the
 * slow path can start over from the same place. Malformed input is thrown as
 * TrelkObjectJSONParserError.
 */
#include "server_client/json_tokenizer.h"

#include <charconv>
#include <cstdint>
#include <limits>

#include "server_client/invariant_number.h"
#include "server_client/text_utf8.h"

namespace server_client {

namespace {

// Raw char arguments work too: a byte of 0x80 or more converts to a value outside the range,
// whether char is signed or not.
bool IsDigit(char32_t c) { return c >= '0' && c <= '9'; }
bool IsWhite(char32_t c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }

int HexValue(char32_t c) {
  if (c >= '0' && c <= '9') return static_cast<int>(c - '0');
  if (c >= 'a' && c <= 'f') return static_cast<int>(c - 'a' + 10);
  if (c >= 'A' && c <= 'F') return static_cast<int>(c - 'A' + 10);
  return -1;
}

// Collects UTF-16 code units from \u escapes into UTF-8, pairing surrogates;
// a lone half becomes U+FFFD, as it would on the way out to UTF-8.
struct Utf16Joiner {
  std::string& out;
  // Zero means no half is pending, which is unambiguous since a high half is at least 0xD800.
  char32_t high = 0;

  void Flush() {
    if (high != 0) {
      utf8::Append(out, utf8::kReplacement);
      high = 0;
    }
  }
  void Unit(char32_t u) {
    if (high != 0) {
      if (u >= 0xDC00 && u <= 0xDFFF) {
        utf8::Append(out, 0x10000 + ((high - 0xD800) << 10) + (u - 0xDC00));
        high = 0;
        return;
      }
      Flush();
    }
    if (u >= 0xD800 && u <= 0xDBFF) {
      high = u;
    } else {
      utf8::Append(out, u);  // a lone low half is replaced by Append
    }
  }
};

}  // namespace

std::string JSONToken::ToText() const {
  switch (type) {
    case JSONTokenType::COMMA: return ",";
    case JSONTokenType::LEFT_BRACE: return "{";
    case JSONTokenType::RIGHT_BRACE: return "}";
    case JSONTokenType::LEFT_BRACKET: return "[";
    case JSONTokenType::RIGHT_BRACKET: return "]";
    case JSONTokenType::COLON: return ":";
    case JSONTokenType::STRING: return std::string(text);
    default: return value.ToText();
  }
}

JSONTokenizer::JSONTokenizer(std::string_view jsonString, bool strict) : jsonString_(jsonString), strict_(strict) {
  nextChar();
}

// At the end ch_ becomes 0, but a NUL byte in the input gives 0 as well, so callers test atEnd_.
// Calling again at the end changes nothing.
void JSONTokenizer::nextChar() {
  if (loc_ < jsonString_.size()) {
    cur_ = loc_;
    unsigned char b = static_cast<unsigned char>(jsonString_[loc_]);
    if (b < 0x80) {
      ch_ = b;
      ++loc_;
    } else {
      ch_ = utf8::Decode(jsonString_, loc_);
    }
  } else {
    cur_ = jsonString_.size();
    ch_ = 0;
    atEnd_ = true;
  }
}

void JSONTokenizer::appendCurrent(std::string& out) const {
  if (!atEnd_) utf8::Append(out, ch_);
}

std::string JSONTokenizer::errorAt(std::string_view message) const {
  std::string text = "TrelkObjectJSONParserError : ";
  text += message;
  text += " at position: ";
  // loc_ is already past the current character: in "[x" the stray x is reported at position 2.
  text += std::to_string(utf8::Utf16Length(jsonString_, loc_));
  return text;
}

void JSONTokenizer::parseError(std::string_view message) const {
  std::string text = errorAt(message);
  text += " near \"";
  text += jsonString_;
  text += "\"";
  throw TrelkObjectJSONParserError(text);
}

void JSONTokenizer::limitError(std::string_view message) const { throw TrelkObjectJSONParserError(errorAt(message)); }

bool JSONTokenizer::skipWhite() {
  if (atEnd_ || !IsWhite(ch_)) return false;
  // Whitespace is ASCII: the run is skipped by bytes.
  const char* data = jsonString_.data();
  std::size_t i = cur_ + 1;
  while (i < jsonString_.size() && IsWhite(static_cast<unsigned char>(data[i]))) ++i;
  loc_ = i;
  nextChar();
  return true;
}

// Comments are accepted in strict mode too. False means none starts here; a slash followed by
// anything but a star or another slash is an error.
bool JSONTokenizer::skipComments() {
  if (atEnd_ || ch_ != '/') return false;
  nextChar();
  if (!atEnd_ && ch_ == '*') {
    nextChar();
    for (;;) {
      if (atEnd_) parseError("Multi-line comment not closed");
      if (ch_ == '*') {
        nextChar();
        if (!atEnd_ && ch_ == '/') {
          nextChar();
          return true;
        }
        continue;
      }
      nextChar();
    }
  }
  if (!atEnd_ && ch_ == '/') {
    while (!atEnd_ && ch_ != '\n') nextChar();
    if (!atEnd_) nextChar();
    return true;
  }
  std::string msg = "Unexpected \"";
  appendCurrent(msg);
  msg += "\" encountered (expecting '/' or '*' )";
  parseError(msg);
}

void JSONTokenizer::skipIgnored() {
  for (;;) {
    skipWhite();
    if (atEnd_ || ch_ != '/') return;
    skipComments();
  }
}

// False leaves token untouched. On true only the fields its type uses are set, so value and text
// may still hold those of an earlier token.
bool JSONTokenizer::getNextToken(JSONToken& token) {
  skipIgnored();
  if (atEnd_) return false;
  auto punct = [&](JSONTokenType type) {
    token.type = type;
    nextChar();
  };
  switch (ch_) {
    case '{': punct(JSONTokenType::LEFT_BRACE); return true;
    case '}': punct(JSONTokenType::RIGHT_BRACE); return true;
    case '[': punct(JSONTokenType::LEFT_BRACKET); return true;
    case ']': punct(JSONTokenType::RIGHT_BRACKET); return true;
    case ',': punct(JSONTokenType::COMMA); return true;
    case ':': punct(JSONTokenType::COLON); return true;
    case '"': readString(token); return true;
    case 't':
      readKeyword("true", "Expecting 'true' but found ");
      token.type = JSONTokenType::TRUE;
      token.value = TrelkValue(true);
      return true;
    case 'f':
      readKeyword("false", "Expecting 'false' but found ");
      token.type = JSONTokenType::FALSE;
      token.value = TrelkValue(false);
      return true;
    case 'n':
      readKeyword("null", "Expecting 'null' but found ");
      token.type = JSONTokenType::NULL_TOKEN;
      token.value = TrelkValue();
      return true;
    // "NaN" and "NAN" both pass here in either mode; the strict refusal is made by JSONDecoder.
    case 'N': {
      std::string found = "N";
      for (int k = 0; k < 2; ++k) {
        nextChar();
        if (atEnd_) break;
        appendCurrent(found);
      }
      if (found != "NaN" && found != "NAN") parseError("Expecting 'nan' but found " + found);
      nextChar();
      token.type = JSONTokenType::NAN_TOKEN;
      token.value = TrelkValue(std::numeric_limits<float>::quiet_NaN());
      return true;
    }
    default:
      if (ch_ == '-' || IsDigit(ch_)) {
        // A false return has moved nothing, so readNumber sees the same first character.
        if (!readPlainNumber(token)) readNumber(token);
        return true;
      }
      std::string msg = "Unexpected ";
      appendCurrent(msg);
      msg += " encountered";
      parseError(msg);
  }
}

void JSONTokenizer::readKeyword(std::string_view word, std::string_view error) {
  if (jsonString_.compare(cur_, word.size(), word) == 0) {
    loc_ = cur_ + word.size();
    nextChar();
    return;
  }
  // Gathers as many characters as the word has for the message: "trux" gives "Expecting 'true' but
  // found trux".
  std::string found;
  appendCurrent(found);
  for (std::size_t k = 1; k < word.size(); ++k) {
    nextChar();
    if (atEnd_) break;
    appendCurrent(found);
  }
  if (found != word) parseError(std::string(error) + found);
  nextChar();
}

void JSONTokenizer::readString(JSONToken& token) {
  // Most texts are the input itself: no escapes, well-formed UTF-8.
  const char* data = jsonString_.data();
  const std::size_t size = jsonString_.size();
  const std::size_t begin = cur_ + 1;
  std::size_t i = begin;
  // The OR of all bytes stays below 0x80 only if each is ASCII, which spares the UTF-8 check.
  unsigned char any = 0;
  while (i < size && data[i] != '"' && data[i] != '\\') any |= static_cast<unsigned char>(data[i++]);
  if (i < size && data[i] == '"' &&
      (any < 0x80 || utf8::IsValid(reinterpret_cast<const unsigned char*>(data + begin), i - begin))) {
    token.type = JSONTokenType::STRING;
    // Points into the caller's text, which has to outlive the token.
    token.text = std::string_view(data + begin, i - begin);
    token.decoded = false;
    loc_ = i + 1;
    nextChar();
    return;
  }
  decodeString(token);
}

// Starts over from the opening quote when readString met a backslash, bad UTF-8 or no closing
// quote. Clearing decoded_ ends the life of the previous decoded text, so a caller that keeps one
// must copy it.
void JSONTokenizer::decodeString(JSONToken& token) {
  std::string& s = decoded_;
  s.clear();
  Utf16Joiner units{s};
  const char* data = jsonString_.data();
  const std::size_t size = jsonString_.size();
  nextChar();
  for (;;) {
    if (atEnd_) parseError("Unterminated string literal");
    if (ch_ == '"') {
      units.Flush();
      nextChar();
      break;
    }
    if (ch_ == '\\') {
      nextChar();
      if (atEnd_) parseError("Unterminated string literal");
      if (ch_ == 'u') {
        char32_t v = 0;
        for (int k = 0; k < 4; ++k) {
          nextChar();
          int h = atEnd_ ? -1 : HexValue(ch_);
          if (h < 0) {
            std::string msg = " Excepted a hex digit, but found: ";
            appendCurrent(msg);
            parseError(msg);
          }
          v = v * 16 + static_cast<char32_t>(h);
        }
        units.Unit(v);
      } else {
        units.Flush();
        switch (ch_) {
          case '"': s.push_back('"'); break;
          case '/': s.push_back('/'); break;
          case '\\': s.push_back('\\'); break;
          case 'n': s.push_back('\n'); break;
          case 'r': s.push_back('\r'); break;
          case 't': s.push_back('\t'); break;
          default:
            // Unknown escapes keep both characters.
            s.push_back('\\');
            utf8::Append(s, ch_);
            break;
        }
      }
      nextChar();
      continue;
    }
    units.Flush();
    // The quote and backslash were handled above, so the run holds at least the current byte and
    // the outer loop moves on.
    if (ch_ < 0x80) {
      // A run of plain ASCII in one append.
      std::size_t i = cur_;
      while (i < size && data[i] != '"' && data[i] != '\\' && static_cast<unsigned char>(data[i]) < 0x80) ++i;
      s.append(data + cur_, i - cur_);
      loc_ = i;
    } else {
      utf8::Append(s, ch_);
    }
    nextChar();
  }
  token.type = JSONTokenType::STRING;
  token.text = s;
  token.decoded = true;
}

// False means nothing was moved or stored, and readNumber decides between another form and an
// error.
bool JSONTokenizer::readPlainNumber(JSONToken& token) {
  // The usual forms, read in place; anything else (hex, a capital exponent,
  // what does not fit, what is malformed) is left to readNumber.
  const char* data = jsonString_.data();
  const std::size_t size = jsonString_.size();
  std::size_t i = cur_;
  if (data[i] == '-') ++i;
  const std::size_t digits = i;
  while (i < size && IsDigit(data[i])) ++i;
  // No digits, or a zero before more digits as in "012"; a lone 0 passes.
  if (i == digits || (data[digits] == '0' && i - digits > 1)) return false;
  bool integer = true;
  if (i < size && data[i] == '.') {
    integer = false;
    const std::size_t fraction = ++i;
    while (i < size && IsDigit(data[i])) ++i;
    if (i == fraction) return false;
  }
  if (i < size && data[i] == 'e') {
    integer = false;
    ++i;
    if (i < size && (data[i] == '+' || data[i] == '-')) ++i;
    const std::size_t exponent = i;
    while (i < size && IsDigit(data[i])) ++i;
    if (i == exponent) return false;
  }
  // Without this "0x1F" would come back as 0 and "1E5" as 1, with the rest left for the next
  // token.
  if (i < size && (data[i] == 'x' || data[i] == 'X' || data[i] == 'E')) return false;
  const char* first = data + cur_;
  const char* last = data + i;
  if (integer) {
    std::int64_t v;
    auto res = std::from_chars(first, last, v);
    // Fails beyond the int64 range; readNumber then turns the digits into a float.
    if (res.ec != std::errc() || res.ptr != last) return false;
    // The narrower type wins: 2147483647 is int32, 2147483648 int64.
    if (v >= std::numeric_limits<std::int32_t>::min() && v <= std::numeric_limits<std::int32_t>::max()) {
      token.value = TrelkValue(static_cast<std::int32_t>(v));
    } else {
      token.value = TrelkValue(v);
    }
  } else {
    // A point or exponent makes a float whatever the value: 1.0 and 1e2 are not stored as
    // integers.
    float f;
    if (!invariant::ParseCleanDecimal(std::string_view(first, static_cast<std::size_t>(last - first)), f)) return false;
    token.value = TrelkValue(f);
  }
  token.type = JSONTokenType::NUMBER;
  loc_ = i;
  nextChar();
  return true;
}

// Slow path and source of the exact messages: a decimal number is copied into text in the form
// ParseCleanDecimal requires, checked one character at a time.
void JSONTokenizer::readNumber(JSONToken& token) {
  std::string text;
  bool integer = true;
  bool negative = false;
  if (ch_ == '-') {
    text.push_back('-');
    negative = true;
    nextChar();
  }
  if (atEnd_ || !IsDigit(ch_)) parseError("Expecting a digit");
  if (ch_ == '0') {
    text.push_back('0');
    nextChar();
    if (!strict_ && !atEnd_ && (ch_ == 'x' || ch_ == 'X')) {
      text.push_back('x');
      nextChar();
      std::uint64_t v = 0;
      bool any = false;
      bool overflow = false;
      while (!atEnd_ && HexValue(ch_) >= 0) {
        appendCurrent(text);
        v = v * 16 + static_cast<std::uint64_t>(HexValue(ch_));
        // Tested after each digit and kept, since v itself could wrap past 64 bits and look small
        // again.
        if (v > 0xFFFFFFFFull) overflow = true;
        any = true;
        nextChar();
      }
      if (!any) parseError("Number in hex format require at least one hex digit after \"0x\"");
      if (overflow) parseError("Number " + text + " is not valid!");
      // The 32 bits are read as two's complement: 0xFFFFFFFF gives -1, and -0x10 gives -16.
      auto u = static_cast<std::uint32_t>(v);
      if (negative) u = 0u - u;
      token.type = JSONTokenType::NUMBER;
      token.value = TrelkValue(static_cast<std::int32_t>(u));
      return;
    }
    if (!atEnd_ && IsDigit(ch_)) parseError("A digit cannot immediately follow 0");
  } else {
    while (!atEnd_ && IsDigit(ch_)) {
      text.push_back(static_cast<char>(ch_));
      nextChar();
    }
  }
  if (!atEnd_ && ch_ == '.') {
    integer = false;
    text.push_back('.');
    nextChar();
    if (atEnd_ || !IsDigit(ch_)) parseError("Expecting a digit");
    while (!atEnd_ && IsDigit(ch_)) {
      text.push_back(static_cast<char>(ch_));
      nextChar();
    }
  }
  if (!atEnd_ && (ch_ == 'e' || ch_ == 'E')) {
    integer = false;
    // Written small whatever the input had, to match the form ParseCleanDecimal expects.
    text.push_back('e');
    nextChar();
    if (!atEnd_ && (ch_ == '+' || ch_ == '-')) {
      text.push_back(static_cast<char>(ch_));
      nextChar();
    }
    if (atEnd_ || !IsDigit(ch_)) parseError("Scientific notation number needs exponent value");
    while (!atEnd_ && IsDigit(ch_)) {
      text.push_back(static_cast<char>(ch_));
      nextChar();
    }
  }
  token.type = JSONTokenType::NUMBER;
  if (integer) {
    std::int64_t v;
    auto res = std::from_chars(text.data(), text.data() + text.size(), v);
    // An integer too large for int64 falls through to float, which keeps its size but not all its
    // digits.
    if (res.ec == std::errc() && res.ptr == text.data() + text.size()) {
      if (v >= std::numeric_limits<std::int32_t>::min() && v <= std::numeric_limits<std::int32_t>::max()) {
        token.value = TrelkValue(static_cast<std::int32_t>(v));
      } else {
        token.value = TrelkValue(v);
      }
      return;
    }
  }
  float f;
  if (!invariant::ParseCleanDecimal(text, f)) {
    // text is well-formed by now, so only overflow is left, as with 1e39 against a float maximum
    // near 3.4e38.
    parseError(negative ? "Number -Infinity is not valid!" : "Number Infinity is not valid!");
  }
  token.value = TrelkValue(f);
}

}  // namespace server_client
