/*
 * Appends JSON text for a TrelkValue tree to a caller's string, never clearing what is there.
 * WriteValue and WriteMap call each other down the tree; the Mask template argument is fixed by
 * the public entry point and handed on at each level, so the plain and masked forms share one
 * body. WriteString does the quoting and escaping of texts and keys, and the two Append helpers
 * format the numbers.
 */
#include "server_client/json_writer.h"

#include <charconv>

#include "server_client/invariant_number.h"

namespace server_client {

namespace {

bool IsSecretKey(std::string_view key) {
  return key == "ckey" || key == "auth" || key == "authInt" || key == "password" || key == "token";
}

template <class I>
void AppendInteger(std::string& out, I v) {
  // Room for the longest 64-bit number, 20 characters with its sign; to_chars writes no
  // terminator, so the end comes from res.ptr.
  char buf[24];
  auto res = std::to_chars(buf, buf + sizeof buf, v);
  out.append(buf, res.ptr);
}

template <class F>
void AppendFloat(std::string& out, F v) {
  // Only the part appended here is lowered, so earlier text keeps its capitals: 1.5E+20 becomes
  // 1.5e+20.
  std::size_t start = out.size();
  invariant::AppendGeneral(out, v);
  for (std::size_t i = start; i < out.size(); ++i) {
    char& c = out[i];
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
}

template <bool Mask>
void WriteValue(const TrelkValue& value, std::string& out);

template <bool Mask>
void WriteMap(const TrelkObject& map, std::string& out) {
  out.push_back('{');
  bool first = true;
  for (const auto& [key, value] : map) {
    if (!first) out.push_back(',');
    first = false;
    if (key == "params") {
      out += "\"param\"";
    } else {
      JSONWriter::WriteString(key, out);
    }
    out.push_back(':');
    // Tested before going down, so a credential whose value is an object or list is replaced
    // whole.
    if (Mask && IsSecretKey(key)) {
      out += "\"***\"";
    } else {
      WriteValue<Mask>(value, out);
    }
  }
  out.push_back('}');
}

template <bool Mask>
void WriteValue(const TrelkValue& value, std::string& out) {
  const auto& v = value.Raw();
  switch (value.Kind()) {
    case TrelkKind::Null: out += "null"; break;
    case TrelkKind::Bool: out += std::get<bool>(v) ? "true" : "false"; break;
    case TrelkKind::Int32: AppendInteger(out, std::get<std::int32_t>(v)); break;
    case TrelkKind::Int64: AppendInteger(out, std::get<std::int64_t>(v)); break;
    case TrelkKind::UInt16: AppendInteger(out, std::get<std::uint16_t>(v)); break;
    case TrelkKind::UInt32: AppendInteger(out, std::get<std::uint32_t>(v)); break;
    case TrelkKind::UInt64: AppendInteger(out, std::get<std::uint64_t>(v)); break;
    case TrelkKind::Float: AppendFloat(out, std::get<float>(v)); break;
    case TrelkKind::Double: AppendFloat(out, std::get<double>(v)); break;
    case TrelkKind::String: JSONWriter::WriteString(value.TextView(), out); break;
    case TrelkKind::Object: WriteMap<Mask>(*std::get<TrelkObjectPtr>(v), out); break;
    case TrelkKind::List: {
      out.push_back('[');
      bool first = true;
      for (const TrelkValue& e : *std::get<TrelkListPtr>(v)) {
        if (!first) out.push_back(',');
        first = false;
        WriteValue<Mask>(e, out);
      }
      out.push_back(']');
      break;
    }
    case TrelkKind::Bytes: {
      out.push_back('[');
      bool first = true;
      for (std::uint8_t b : *std::get<TrelkBytesPtr>(v)) {
        if (!first) out.push_back(',');
        first = false;
        // Bytes have no JSON form of their own and come out as numbers: 1 and 255 give [1,255].
        AppendInteger(out, static_cast<unsigned>(b));
      }
      out.push_back(']');
      break;
    }
    case TrelkKind::Convertable: out += "null"; break;
  }
}

}  // namespace

void JSONWriter::WriteString(std::string_view text, std::string& out) {
  static constexpr char kHex[] = "0123456789abcdef";
  // Exact when nothing needs escaping, otherwise out grows further. text must not view out itself,
  // since growing may move the buffer.
  out.reserve(out.size() + text.size() + 2);
  out.push_back('"');
  // Start of the bytes not yet copied; plain stretches are appended in one piece when an escape or
  // the end is met.
  std::size_t run = 0;
  for (std::size_t i = 0; i < text.size(); ++i) {
    unsigned char c = static_cast<unsigned char>(text[i]);
    // Bytes of 0x80 and up pass as they are, so UTF-8 text is copied unescaped.
    if (c >= 0x20 && c != '"' && c != '\\') continue;
    out.append(text.data() + run, i - run);
    run = i + 1;
    switch (c) {
      case '"': out += "\\\""; break;
      case '\\': out += "\\\\"; break;
      case '\n': out += "\\n"; break;
      case '\r': out += "\\r"; break;
      case '\t': out += "\\t"; break;
      default:
        out += "\\u00";
        out.push_back(kHex[c >> 4]);
        out.push_back(kHex[c & 0xF]);
        break;
    }
  }
  out.append(text.data() + run, text.size() - run);
  out.push_back('"');
}

void JSONWriter::Write(const TrelkValue& value, std::string& out) { WriteValue<false>(value, out); }
void JSONWriter::Write(const TrelkObject& map, std::string& out) { WriteMap<false>(map, out); }
void JSONWriter::WriteMasked(const TrelkValue& value, std::string& out) { WriteValue<true>(value, out); }
void JSONWriter::WriteMasked(const TrelkObject& map, std::string& out) { WriteMap<true>(map, out); }

}  // namespace server_client
