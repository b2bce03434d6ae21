/*
 * Encodes a tree of message values depth first, appending to one byte vector. Map writes a header
 * with the entry count, then each key through String and each value through Value, which calls Map
 * or itself for nested containers. Lengths, counts and wide numbers go through Big, which puts the
 * type byte first and the number after it in big-endian order.
 */
#include "server_client/message_pack_serializer.h"

#include <bit>
#include <cstring>

namespace server_client {

namespace {

class Writer {
 public:
  explicit Writer(std::vector<std::uint8_t>& out) : out_(out) {}

  void Byte(std::uint8_t b) { out_.push_back(b); }
  // Fills the buffer from its end, so the byte order of the machine does not matter. For type 0xcd
  // and 300 (0x012c), 0x2c goes to buf[2], then 0x01 to buf[1], giving cd 01 2c.
  template <class U>
  void Big(std::uint8_t type, U v) {
    std::uint8_t buf[1 + sizeof(U)];
    buf[0] = type;
    for (std::size_t i = 0; i < sizeof(U); ++i) {
      buf[sizeof(U) - i] = static_cast<std::uint8_t>(v & 0xFF);
      if constexpr (sizeof(U) > 1) v = static_cast<U>(v >> 8);
    }
    out_.insert(out_.end(), buf, buf + sizeof buf);
  }
  void Raw(const void* data, std::size_t n) {
    const auto* p = static_cast<const std::uint8_t*>(data);
    out_.insert(out_.end(), p, p + n);
  }

  // Tests run from the narrowest form to the widest, so their order matters. 200 becomes cc c8 and
  // -31 the single byte e1, while -32 already takes two bytes, d0 e0, and -128 takes three, d1 ff
  // 80.
  void Integer(std::int64_t v) {
    if (v >= 0) {
      if (v <= 127) {
        Byte(static_cast<std::uint8_t>(v));
      } else if (v <= 255) {
        Big<std::uint8_t>(0xcc, static_cast<std::uint8_t>(v));
      } else if (v <= 65535) {
        Big<std::uint16_t>(0xcd, static_cast<std::uint16_t>(v));
      } else if (v <= 4294967295LL) {
        Big<std::uint32_t>(0xce, static_cast<std::uint32_t>(v));
      } else {
        // The signed 64-bit type byte serves here because the value came from an int64; 0xcf is
        // written only for the UInt64 kind.
        Big<std::uint64_t>(0xd3, static_cast<std::uint64_t>(v));
      }
    } else if (v >= -31) {
      Byte(static_cast<std::uint8_t>(v));
    } else if (v >= -127) {
      // The casts to unsigned keep the two's complement bits, which a reader turns back into the
      // negative number.
      Big<std::uint8_t>(0xd0, static_cast<std::uint8_t>(v));
    } else if (v >= -32767) {
      Big<std::uint16_t>(0xd1, static_cast<std::uint16_t>(v));
    } else if (v >= -2147483647LL) {
      Big<std::uint32_t>(0xd2, static_cast<std::uint32_t>(v));
    } else {
      Big<std::uint64_t>(0xd3, static_cast<std::uint64_t>(v));
    }
  }

  // The length counts bytes, not characters. 31 bytes still fit in the type byte (0xbf); 32 need
  // d9 20.
  void String(std::string_view s) {
    std::size_t n = s.size();
    if (n < 32) {
      Byte(static_cast<std::uint8_t>(0xa0 + n));
    } else if (n < 256) {
      Big<std::uint8_t>(0xd9, static_cast<std::uint8_t>(n));
    } else if (n < 65536) {
      Big<std::uint16_t>(0xda, static_cast<std::uint16_t>(n));
    } else {
      Big<std::uint32_t>(0xdb, static_cast<std::uint32_t>(n));
    }
    Raw(s.data(), n);
  }

  void Map(const TrelkObject& map) {
    // The count goes out before the entries, so it must equal the number of pairs the loop writes;
    // otherwise a reader would take the following bytes for the wrong thing.
    std::size_t n = map.Count();
    if (n < 16) {
      Byte(static_cast<std::uint8_t>(0x80 + n));
    } else if (n < 65536) {
      Big<std::uint16_t>(0xde, static_cast<std::uint16_t>(n));
    } else {
      Big<std::uint32_t>(0xdf, static_cast<std::uint32_t>(n));
    }
    for (const auto& [key, value] : map) {
      String(key);
      Value(value);
    }
  }

  void Value(const TrelkValue& value) {
    const auto& v = value.Raw();
    switch (value.Kind()) {
      case TrelkKind::Null: Byte(0xc0); break;
      // Read through TextView rather than std::get, since text can be stored as a std::string or
      // as a SharedText block.
      case TrelkKind::String: String(value.TextView()); break;
      // The record is converted while writing; a temporary map lives until the full expression
      // ends, so Map can walk it by reference.
      case TrelkKind::Convertable: Map(std::get<TrelkConvertablePtr>(v)->ConvertToTrelkObject()); break;
      case TrelkKind::Object: Map(*std::get<TrelkObjectPtr>(v)); break;
      case TrelkKind::Bytes: {
        const TrelkBytes& b = *std::get<TrelkBytesPtr>(v);
        std::size_t n = b.size();
        // Byte arrays have no form with the length inside the type byte, so even an empty one
        // takes two bytes, c4 00.
        if (n < 256) {
          Big<std::uint8_t>(0xc4, static_cast<std::uint8_t>(n));
        } else if (n < 65536) {
          Big<std::uint16_t>(0xc5, static_cast<std::uint16_t>(n));
        } else {
          Big<std::uint32_t>(0xc6, static_cast<std::uint32_t>(n));
        }
        Raw(b.data(), n);
        break;
      }
      case TrelkKind::List: {
        const TrelkList& list = *std::get<TrelkListPtr>(v);
        std::size_t n = list.size();
        // 15 elements give the single header byte 0x9f; 16 give dc 00 10.
        if (n < 16) {
          Byte(static_cast<std::uint8_t>(0x90 + n));
        } else if (n < 65536) {
          Big<std::uint16_t>(0xdc, static_cast<std::uint16_t>(n));
        } else {
          Big<std::uint32_t>(0xdd, static_cast<std::uint32_t>(n));
        }
        for (const TrelkValue& e : list) Value(e);
        break;
      }
      case TrelkKind::Bool: Byte(std::get<bool>(v) ? 0xc3 : 0xc2); break;
      // Bypasses Integer, so even 5 takes nine bytes.
      case TrelkKind::UInt64: Big<std::uint64_t>(0xcf, std::get<std::uint64_t>(v)); break;
      case TrelkKind::Float: Big<std::uint32_t>(0xca, std::bit_cast<std::uint32_t>(std::get<float>(v))); break;
      case TrelkKind::Double: Big<std::uint64_t>(0xcb, std::bit_cast<std::uint64_t>(std::get<double>(v))); break;
      case TrelkKind::Int32: Integer(std::get<std::int32_t>(v)); break;
      case TrelkKind::Int64: Integer(std::get<std::int64_t>(v)); break;
      case TrelkKind::UInt16: Integer(std::get<std::uint16_t>(v)); break;
      case TrelkKind::UInt32: Integer(std::get<std::uint32_t>(v)); break;
    }
  }

 private:
  std::vector<std::uint8_t>& out_;
};

}  // namespace

std::vector<std::uint8_t> MessagePackSerializer::Serialize(const TrelkObject& map) {
  std::vector<std::uint8_t> out;
  // Only a starting capacity that spares small messages repeated growth; larger ones still grow
  // the vector.
  out.reserve(256);
  Serialize(map, out);
  return out;
}

void MessagePackSerializer::Serialize(const TrelkObject& map, std::vector<std::uint8_t>& out) {
  Writer(out).Map(map);
}

void MessagePackSerializer::SerializeValue(const TrelkValue& value, std::vector<std::uint8_t>& out) {
  Writer(out).Value(value);
}

}  // namespace server_client
