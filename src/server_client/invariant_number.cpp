/*
 * Formats and parses numbers by fixed rules that do not depend on the process locale. Reading a
 * floating-point number takes two stages: ParseFloatImpl trims the text, handles the named values
 * and rewrites the rest without commas or a leading plus, then ParseCleanImpl converts that and
 * settles range errors. The parsers return false on failure and leave the output argument
 * untouched.
 */
#include "server_client/invariant_number.h"

#include <charconv>
#include <cmath>
#include <limits>

namespace server_client::invariant {

namespace {

// The range covers tab, line feed, vertical tab, form feed and carriage return.
bool IsWhite(char c) { return c == ' ' || (c >= '\t' && c <= '\r'); }

// Only narrows the view, so the result is valid no longer than the caller's text.
std::string_view TrimWhite(std::string_view s) {
  while (!s.empty() && IsWhite(s.front())) s.remove_prefix(1);
  while (!s.empty() && IsWhite(s.back())) s.remove_suffix(1);
  return s;
}

// Folds ASCII letters only, which is enough for the fixed words compared here.
bool EqualsNoCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    char x = a[i], y = b[i];
    if (x >= 'A' && x <= 'Z') x = static_cast<char>(x - 'A' + 'a');
    if (y >= 'A' && y <= 'Z') y = static_cast<char>(y - 'A' + 'a');
    if (x != y) return false;
  }
  return true;
}

// Precision counts significant digits, not decimals. NaN and the infinities are spelled by hand
// because std::to_chars would write "nan" and "inf". The exponent mark is raised to upper case:
// 1e20 comes out as "1E+20".
template <class T>
void AppendGeneralImpl(std::string& out, T value, int precision) {
  if (std::isnan(value)) {
    out += "NaN";
    return;
  }
  if (std::isinf(value)) {
    out += value < 0 ? "-Infinity" : "Infinity";
    return;
  }
  // With at most 15 digits plus sign, point, zeros and exponent, the text stays well under 64
  // characters, so the conversion cannot run out of room.
  char buf[64];
  auto res = std::to_chars(buf, buf + sizeof buf, value, std::chars_format::general, precision);
  for (char* p = buf; p != res.ptr; ++p) {
    out.push_back(*p == 'e' ? 'E' : *p);
  }
}

// Rough decimal exponent of a clean decimal text, enough to tell an overflow
// from an underflow when the exact parse reports a range error.
long DecimalExponent(std::string_view text) {
  std::size_t i = 0;
  if (i < text.size() && text[i] == '-') ++i;
  long intDigits = 0;
  bool seenNonZero = false;
  long leadingFractionZeros = 0;
  for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i) {
    // Leading zeros do not count: "00123" has three integer digits.
    if (text[i] != '0' || seenNonZero) {
      seenNonZero = true;
      ++intDigits;
    }
  }
  if (i < text.size() && text[i] == '.') {
    ++i;
    for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i) {
      if (!seenNonZero) {
        if (text[i] == '0') {
          ++leadingFractionZeros;
        } else {
          seenNonZero = true;
        }
      }
    }
  }
  long exp = 0;
  if (i < text.size() && (text[i] == 'e' || text[i] == 'E')) {
    ++i;
    bool neg = false;
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) neg = text[i++] == '-';
    for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i) {
      // Stops growing at nine digits, so a very long exponent cannot overflow even a 32-bit long.
      if (exp < 100000000) exp = exp * 10 + (text[i] - '0');
    }
    if (neg) exp = -exp;
  }
  // Position of the first nonzero digit plus the written exponent: "123.4e5" gives 2 + 5 = 7, and
  // "0.00012e-3" gives -4 - 3 = -7.
  long mag = intDigits > 0 ? intDigits - 1 : -leadingFractionZeros - 1;
  return mag + exp;
}

template <class T>
bool ParseCleanImpl(std::string_view text, T& out) {
  T value{};
  // The end position is not compared with the end of the text, so callers must pass text that is a
  // number throughout; ParseFloatImpl ensures this by building the text itself. A leading plus is
  // not accepted.
  auto res = std::from_chars(text.data(), text.data() + text.size(), value, std::chars_format::general);
  if (res.ec == std::errc()) {
    // std::from_chars also reads the word "inf", which is refused here.
    if (std::isinf(value)) return false;
    out = value;
    return true;
  }
  if (res.ec == std::errc::result_out_of_range) {
    // The range error alone does not tell too large from too small. For a double, "1e400" has
    // exponent 400 and fails, while "-1e-400" has -400 and becomes negative zero.
    if (DecimalExponent(text) > 0) return false;
    bool neg = !text.empty() && text[0] == '-';
    out = neg ? -T(0) : T(0);
    return true;
  }
  return false;
}

template <class T>
bool ParseFloatImpl(std::string_view text, T& out) {
  std::string_view s = TrimWhite(text);
  bool neg = false;
  std::string_view body = s;
  if (!body.empty() && (body[0] == '+' || body[0] == '-')) {
    neg = body[0] == '-';
    body.remove_prefix(1);
  }
  if (EqualsNoCase(body, "infinity")) {
    out = neg ? -std::numeric_limits<T>::infinity() : std::numeric_limits<T>::infinity();
    return true;
  }
  // Compared with the sign still on, so "-nan" does not match and later fails for want of digits.
  if (EqualsNoCase(s, "nan")) {
    out = std::numeric_limits<T>::quiet_NaN();
    return true;
  }
  std::string clean;
  clean.reserve(body.size() + 1);
  // Only a minus is carried over, since std::from_chars refuses a plus.
  if (neg) clean.push_back('-');
  std::size_t i = 0;
  bool digits = false;
  // Commas are dropped wherever they follow a digit, without checking group sizes: "1,234" and
  // "12,34" both read as 1234. A leading comma ends the loop with no digits.
  for (; i < body.size(); ++i) {
    char c = body[i];
    if (c >= '0' && c <= '9') {
      clean.push_back(c);
      digits = true;
    } else if (c == ',' && digits) {
      // group separator, only after a digit of the integer part
    } else {
      break;
    }
  }
  if (i < body.size() && body[i] == '.') {
    ++i;
    bool fraction = false;
    std::size_t mark = clean.size();
    clean.push_back('.');
    for (; i < body.size() && body[i] >= '0' && body[i] <= '9'; ++i) {
      clean.push_back(body[i]);
      fraction = true;
    }
    // Takes the point back when no digit follows it, so "5." is read as "5"; ".5" keeps its point
    // and counts as having digits.
    if (!fraction) clean.resize(mark);
    digits = digits || fraction;
  }
  if (!digits) return false;
  if (i < body.size() && (body[i] == 'e' || body[i] == 'E')) {
    ++i;
    clean.push_back('e');
    if (i < body.size() && (body[i] == '+' || body[i] == '-')) clean.push_back(body[i++]);
    bool expDigits = false;
    for (; i < body.size() && body[i] >= '0' && body[i] <= '9'; ++i) {
      clean.push_back(body[i]);
      expDigits = true;
    }
    // An exponent mark needs at least one digit, so "1e" and "1e+" are rejected.
    if (!expDigits) return false;
  }
  // Anything left over fails the whole text, such as "12px" or a comma after the point.
  if (i != body.size()) return false;
  return ParseCleanImpl(clean, out);
}

}  // namespace

// Seven digits for float and fifteen for double hide binary noise: 0.1 + 0.2 prints as "0.3". The
// text therefore need not parse back to the same bits.
void AppendGeneral(std::string& out, float value) { AppendGeneralImpl(out, value, 7); }
void AppendGeneral(std::string& out, double value) { AppendGeneralImpl(out, value, 15); }

std::string FormatGeneral(float value) {
  std::string s;
  AppendGeneral(s, value);
  return s;
}

std::string FormatGeneral(double value) {
  std::string s;
  AppendGeneral(s, value);
  return s;
}

// Takes surrounding white space, one sign and digits; unlike ParseFloat it refuses commas. Blank
// text or a lone sign fails.
bool ParseInteger(std::string_view text, std::int64_t& out) {
  std::string_view s = TrimWhite(text);
  bool neg = false;
  if (!s.empty() && (s[0] == '+' || s[0] == '-')) {
    neg = s[0] == '-';
    s.remove_prefix(1);
  }
  if (s.empty()) return false;
  std::uint64_t mag = 0;
  for (char c : s) {
    if (c < '0' || c > '9') return false;
    std::uint64_t d = static_cast<std::uint64_t>(c - '0');
    // Tests for overflow before multiplying, because unsigned arithmetic would wrap silently. At
    // 1844674407370955161 a next digit of 5 still fits and 6 does not.
    if (mag > (std::numeric_limits<std::uint64_t>::max() - d) / 10) return false;
    mag = mag * 10 + d;
  }
  constexpr std::uint64_t kMaxPos = static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max());
  if (neg) {
    // The negative range reaches one further: 9223372036854775808 is valid only with a minus. That
    // magnitude does not fit a positive int64, so the minimum is returned directly instead of by
    // negation.
    if (mag > kMaxPos + 1) return false;
    out = mag == kMaxPos + 1 ? std::numeric_limits<std::int64_t>::min() : -static_cast<std::int64_t>(mag);
  } else {
    if (mag > kMaxPos) return false;
    out = static_cast<std::int64_t>(mag);
  }
  return true;
}

bool ParseFloat(std::string_view text, float& out) { return ParseFloatImpl(text, out); }
bool ParseFloat(std::string_view text, double& out) { return ParseFloatImpl(text, out); }
bool ParseCleanDecimal(std::string_view text, float& out) { return ParseCleanImpl(text, out); }
bool ParseCleanDecimal(std::string_view text, double& out) { return ParseCleanImpl(text, out); }

}  // namespace server_client::invariant
