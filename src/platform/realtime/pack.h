/*
 * Turns values and records into bytes and back, one MessagePack item per call. Writer appends to a
 * vector the caller owns, while Reader walks a borrowed span with a position that only moves
 * forward. Neither tracks nesting: Array and Map handle just a count, and the caller must then
 * write or read that many items in the same order. Reader takes more integer widths than Writer
 * produces, and both handle the floats of vectors and quaternions low byte first, unlike the other
 * multi-byte numbers.
 */
#pragma once

// The MessagePack forms the hub's messages use: a small writer and a reader
// that throws DecodeError on anything malformed or over its limits.

#include <bit>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

#include "platform/realtime/records.h"
#include "platform/realtime/value.h"

namespace platform::realtime::pack {

// Keeps no state but the output reference, so several writers may append to one vector in turn.
// The vector must outlive the writer.
class Writer {
 public:
  explicit Writer(std::vector<std::uint8_t>& out) : out_(out) {}

  void Nil() { out_.push_back(0xc0); }
  void Bool(bool b) { out_.push_back(b ? 0xc3 : 0xc2); }
  // Picks one of four forms by range and skips the 8 and 16 bit ones: 5 becomes 05, -1 becomes ff,
  // and 200 takes five bytes, d2 00 00 00 c8.
  void Int(std::int64_t v) {
    if (v >= 0 && v <= 0x7f) {
      out_.push_back(static_cast<std::uint8_t>(v));
    } else if (v < 0 && v >= -32) {
      out_.push_back(static_cast<std::uint8_t>(v));
    } else if (v >= INT32_MIN && v <= INT32_MAX) {
      out_.push_back(0xd2);
      Be(static_cast<std::uint32_t>(static_cast<std::int32_t>(v)), 4);
    } else {
      out_.push_back(0xd3);
      Be(static_cast<std::uint64_t>(v), 8);
    }
  }
  void Float(float f) {
    out_.push_back(0xca);
    Be(std::bit_cast<std::uint32_t>(f), 4);
  }
  void Double(double d) {
    out_.push_back(0xcb);
    Be(std::bit_cast<std::uint64_t>(d), 8);
  }
  // The length counts bytes, not characters, and selects the header: 5 bytes give a5, 40 give d9
  // 28, 300 give da 01 2c.
  void Str(std::string_view s) {
    std::size_t n = s.size();
    if (n < 32) {
      out_.push_back(static_cast<std::uint8_t>(0xa0 | n));
    } else if (n <= 0xff) {
      out_.push_back(0xd9);
      Be(n, 1);
    } else if (n <= 0xffff) {
      out_.push_back(0xda);
      Be(n, 2);
    } else {
      out_.push_back(0xdb);
      Be(n, 4);
    }
    out_.insert(out_.end(), s.begin(), s.end());
  }
  void Array(std::size_t n) { Header(n, 0x90, 0xdc, 0xdd); }
  void Map(std::size_t n) { Header(n, 0x80, 0xde, 0xdf); }
  // Sixteen bytes have a fixed-size tag that needs no length; other sizes spell it out, so three
  // floats start c7 0c. That length is a single byte, which limits count to 63.
  void Ext(std::int8_t type, const float* values, int count) {
    std::size_t n = static_cast<std::size_t>(count) * 4;
    if (n == 16) {
      out_.push_back(0xd8);
    } else {
      out_.push_back(0xc7);
      out_.push_back(static_cast<std::uint8_t>(n));
    }
    out_.push_back(static_cast<std::uint8_t>(type));
    for (int i = 0; i < count; ++i) {
      std::uint32_t u = std::bit_cast<std::uint32_t>(values[i]);
      // Low byte first, so Be() cannot be used here; Reader::ReadFloats mirrors this order.
      for (int b = 0; b < 4; ++b) out_.push_back(static_cast<std::uint8_t>(u >> (8 * b)));
    }
  }
  void Val(const Value& v) {
    std::visit(
        [&](const auto& x) {
          using T = std::decay_t<decltype(x)>;
          if constexpr (std::is_same_v<T, std::monostate>) Nil();
          else if constexpr (std::is_same_v<T, bool>) Bool(x);
          else if constexpr (std::is_same_v<T, std::int32_t>) Int(x);
          else if constexpr (std::is_same_v<T, float>) Float(x);
          else if constexpr (std::is_same_v<T, double>) Double(x);
          else if constexpr (std::is_same_v<T, std::string>) Str(x);
          else if constexpr (std::is_same_v<T, engine::Vector3>) {
            float f[3] = {x.x, x.y, x.z};
            Ext(1, f, 3);
          } else {
            // The quaternion lands here as the one alternative left. A new alternative of Value
            // needs its own branch above, and a matching tag in Reader::Val.
            float f[4] = {x.x, x.y, x.z, x.w};
            Ext(2, f, 4);
          }
        },
        v);
  }
  void Vals(const ValueArray& a) {
    Array(a.size());
    for (const Value& v : a) Val(v);
  }
  void Props(const Properties& p) {
    Map(p.size());
    for (const auto& [k, v] : p) {
      Str(k);
      Val(v);
    }
  }

 private:
  // Counts below 16 share a byte with the tag: an array of 3 is 93, one of 20 is dc 00 14.
  void Header(std::size_t n, std::uint8_t fix, std::uint8_t m16, std::uint8_t m32) {
    if (n < 16) {
      out_.push_back(static_cast<std::uint8_t>(fix | n));
    } else if (n <= 0xffff) {
      out_.push_back(m16);
      Be(n, 2);
    } else {
      out_.push_back(m32);
      Be(n, 4);
    }
  }
  // Emits the lowest `bytes` bytes of v, highest first: 300 in two bytes is 01 2c.
  void Be(std::uint64_t v, int bytes) {
    for (int i = bytes - 1; i >= 0; --i) out_.push_back(static_cast<std::uint8_t>(v >> (8 * i)));
  }
  std::vector<std::uint8_t>& out_;
};

// Not derived from std::exception, so a handler has to name this type to catch it.
struct DecodeError {
  std::string what;
};

// Borrows the bytes, which must stay alive while it reads. pos_ never passes the end, and a failed
// read does not put it back, so a reader that has thrown should be dropped.
class Reader {
 public:
  explicit Reader(std::span<const std::uint8_t> bytes) : b_(bytes) {}

  bool AtEnd() const { return pos_ == b_.size(); }

  // Leaves the tag unread, so that Val() can choose a method which then reads the same tag itself.
  std::uint8_t Peek() {
    Need(1);
    return b_[pos_];
  }
  std::int64_t Int() {
    std::uint8_t t = Byte();
    if (t <= 0x7f) return t;
    // Tags e0 to ff are themselves the numbers -32 to -1; the cast restores the sign, so ff gives
    // -1.
    if (t >= 0xe0) return static_cast<std::int8_t>(t);
    switch (t) {
      case 0xcc: return Be(1);
      case 0xcd: return Be(2);
      case 0xce: return Be(4);
      case 0xcf: {
        std::uint64_t u = Be(8);
        // The unsigned 64 bit form reaches beyond the return type; without this test a large value
        // would come out negative.
        if (u > static_cast<std::uint64_t>(INT64_MAX)) Fail("integer out of range");
        return static_cast<std::int64_t>(u);
      }
      // Be() returns unsigned bits, so each signed form is narrowed to its own width first: d0 ff
      // is 255 from Be() and -1 after the cast.
      case 0xd0: return static_cast<std::int8_t>(Be(1));
      case 0xd1: return static_cast<std::int16_t>(Be(2));
      case 0xd2: return static_cast<std::int32_t>(Be(4));
      case 0xd3: return static_cast<std::int64_t>(Be(8));
    }
    Fail("expected an integer");
    return 0;
  }
  int Int32() {
    std::int64_t v = Int();
    if (v < INT32_MIN || v > INT32_MAX) Fail("integer out of range");
    return static_cast<int>(v);
  }
  // The range test comes before the narrowing; otherwise 256 would pass as 0. ReadRecord relies on
  // it when it casts the result to an enum.
  std::uint8_t Small(std::uint8_t max) {
    std::int64_t v = Int();
    if (v < 0 || v > max) Fail("value " + std::to_string(v) + " out of range");
    return static_cast<std::uint8_t>(v);
  }
  bool Bool() {
    std::uint8_t t = Byte();
    if (t == 0xc2) return false;
    if (t == 0xc3) return true;
    Fail("expected a bool");
    return false;
  }
  double Double() {
    std::uint8_t t = Byte();
    if (t == 0xcb) return std::bit_cast<double>(Be(8));
    // The shorter float form is accepted too and widened.
    if (t == 0xca) return std::bit_cast<float>(static_cast<std::uint32_t>(Be(4)));
    Fail("expected a double");
    return 0;
  }
  std::string Str(std::size_t maxBytes) {
    std::uint8_t t = Byte();
    std::size_t n;
    if ((t & 0xe0) == 0xa0) n = t & 0x1f;
    else if (t == 0xd9) n = Be(1);
    else if (t == 0xda) n = Be(2);
    else if (t == 0xdb) n = Be(4);
    else {
      Fail("expected text");
      return {};
    }
    // The caller's limit and the bytes really left are both tested before the string is allocated,
    // so a false length costs nothing.
    if (n > maxBytes) Fail("text of " + std::to_string(n) + " bytes");
    Need(n);
    std::string s(reinterpret_cast<const char*>(b_.data() + pos_), n);
    pos_ += n;
    return s;
  }
  std::size_t Array(std::size_t max) { return Header(0x90, 0xdc, 0xdd, max, "array"); }
  std::size_t Map(std::size_t max) { return Header(0x80, 0xde, 0xdf, max, "map"); }

  // Decides by the tag alone. Tags read by another method stay in place for it; those decoded here
  // are stepped over first.
  Value Val() {
    std::uint8_t t = Peek();
    if (t == 0xc0) {
      ++pos_;
      return std::monostate{};
    }
    if (t == 0xc2 || t == 0xc3) return Bool();
    if (t == 0xca) {
      ++pos_;
      return std::bit_cast<float>(static_cast<std::uint32_t>(Be(4)));
    }
    if (t == 0xcb) {
      ++pos_;
      return std::bit_cast<double>(Be(8));
    }
    if ((t & 0xe0) == 0xa0 || t == 0xd9 || t == 0xda || t == 0xdb) return Str(kMaxTextBytes);
    // Any integer width is accepted, but the number must fit 32 bits, since Value has no wider
    // integer.
    if (t <= 0x7f || t >= 0xe0 || (t >= 0xcc && t <= 0xd3)) return Int32();
    if (t == 0xc7 || t == 0xd8) {
      ++pos_;
      // With c7 the length byte stands before the type byte, so it has to be read first.
      std::size_t n = t == 0xd8 ? 16 : Be(1);
      auto type = static_cast<std::int8_t>(Byte());
      float f[4] = {};
      // Type and length must both match; type 1 with 16 bytes fails below like an unknown type.
      if (type == 1 && n == 12) {
        ReadFloats(f, 3);
        return engine::Vector3{f[0], f[1], f[2]};
      }
      if (type == 2 && n == 16) {
        ReadFloats(f, 4);
        return engine::Quaternion{f[0], f[1], f[2], f[3]};
      }
      Fail("unknown extension type " + std::to_string(type));
    }
    // Array and map tags end up here, so a value cannot contain other values and decoding does not
    // recurse.
    Fail("unsupported value tag " + std::to_string(t));
    return {};
  }
  ValueArray Vals() {
    std::size_t n = Array(kMaxArrayElements);
    ValueArray out;
    // Bounded already: Array() has held n to the limit and to the number of bytes left.
    out.reserve(n);
    for (std::size_t i = 0; i < n; ++i) out.push_back(Val());
    return out;
  }
  Properties Props() {
    std::size_t n = Map(kMaxProperties);
    Properties out;
    for (std::size_t i = 0; i < n; ++i) {
      std::string k = Str(kMaxKeyBytes);
      // The value is read before the key is inserted, and a repeated key keeps its last value.
      out[std::move(k)] = Val();
    }
    return out;
  }
  // Goes through Val() so that the extension checks apply, then refuses a value of another type.
  engine::Vector3 Vec() {
    Value v = Val();
    if (auto* p = std::get_if<engine::Vector3>(&v)) return *p;
    Fail("expected a vector");
    return {};
  }
  engine::Quaternion Rot() {
    Value v = Val();
    if (auto* p = std::get_if<engine::Quaternion>(&v)) return *p;
    Fail("expected a quaternion");
    return {};
  }

  // Being noreturn lets Header() leave n unset on its failing branch; the returns written after
  // other calls are not reached.
  [[noreturn]] void Fail(std::string what) { throw DecodeError{std::move(what)}; }

 private:
  std::size_t Header(std::uint8_t fix, std::uint8_t m16, std::uint8_t m32, std::size_t max,
                     const char* what) {
    std::uint8_t t = Byte();
    std::size_t n;
    // The high half of the byte is the tag and the low half the count: 93 & 0f is 3.
    if ((t & 0xf0) == fix) n = t & 0x0f;
    else if (t == m16) n = Be(2);
    else if (t == m32) n = Be(4);
    else Fail(std::string("expected a ") + what);
    if (n > max) Fail(std::string(what) + " of " + std::to_string(n) + " elements");
    // Each element takes at least one byte: a length beyond the rest is a lie.
    if (n > b_.size() - pos_) Fail("truncated");
    return n;
  }
  void ReadFloats(float* f, int count) {
    // One test covers all the floats, so the loop can index without checking.
    Need(static_cast<std::size_t>(count) * 4);
    for (int i = 0; i < count; ++i) {
      std::uint32_t u = 0;
      // The bytes 00 00 80 3f build up 3f800000, which is 1.0.
      for (int b = 0; b < 4; ++b) u |= static_cast<std::uint32_t>(b_[pos_++]) << (8 * b);
      f[i] = std::bit_cast<float>(u);
    }
  }
  std::uint8_t Byte() {
    Need(1);
    return b_[pos_++];
  }
  std::uint64_t Be(int bytes) {
    Need(static_cast<std::size_t>(bytes));
    std::uint64_t v = 0;
    // Shifts earlier bytes up as it goes: 01 2c gives 1, then 256 + 44 = 300.
    for (int i = 0; i < bytes; ++i) v = (v << 8) | b_[pos_++];
    return v;
  }
  void Need(std::size_t n) {
    // Compares with what is left rather than adding n to pos_, a sum that could wrap for a huge n.
    if (n > b_.size() - pos_) Fail("truncated");
  }
  std::span<const std::uint8_t> b_;
  std::size_t pos_ = 0;
};

// One record inside a larger message: the same bytes as Encode().
void WriteRecord(Writer& w, const Record& record);
// Stops right after the record and ignores what follows, so the caller can go on reading the
// larger message.
Record ReadRecord(Reader& r);

}  // namespace platform::realtime::pack
