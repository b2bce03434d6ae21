#include "server_client/message_pack_deserializer.h"

#include <bit>
#include <cstring>
#include <string>

#include "server_client/text_utf8.h"
#include "server_client/trelk_object.h"
#include "server_client/trelk_object_builder.h"

namespace server_client {

namespace {

using Build = detail::TrelkObjectBuilder;

class Reader {
 public:
  // Converts to the next value of the frame, so that containers build it
  // right where it is stored.
  struct Next {
    Reader* reader;
    int depth;
    operator TrelkValue() const { return reader->Value(depth); }
  };

  Reader(const std::uint8_t* data, std::size_t size, detail::MessageArena* arena)
      : begin_(data), p_(data), end_(data + size), arena_(arena) {}

  TrelkValue Value(int depth) {
    std::uint8_t b = Byte();
    // One jump on the type byte: the kinds of a message come in no order a
    // chain of tests could predict.
    switch (b) {
      case 0x00 ... 0x7f: return TrelkValue(static_cast<std::int32_t>(b));
      case 0xe0 ... 0xff: return TrelkValue(static_cast<std::int32_t>(static_cast<std::int8_t>(b)));
      case 0x80 ... 0x8f: return Map(b & 0x0f, depth);
      case 0x90 ... 0x9f: return List(b & 0x0f, depth);
      case 0xa0 ... 0xbf: return Text(b & 0x1f);
      case 0xc0:
      case 0xc1: return TrelkValue();
      case 0xc2: return TrelkValue(false);
      case 0xc3: return TrelkValue(true);
      case 0xc4: return Bytes(Big<std::uint8_t>());
      case 0xc5: return Bytes(Big<std::uint16_t>());
      case 0xc6: return Bytes(Big<std::uint32_t>());
      case 0xc7: return Ext(Big<std::uint8_t>());
      case 0xc8: return Ext(Big<std::uint16_t>());
      case 0xc9: return Ext(Big<std::uint32_t>());
      case 0xca: return TrelkValue(std::bit_cast<float>(Big<std::uint32_t>()));
      case 0xcb: return TrelkValue(std::bit_cast<double>(Big<std::uint64_t>()));
      case 0xcc: return TrelkValue(static_cast<std::int32_t>(Big<std::uint8_t>()));
      case 0xcd: return TrelkValue(Big<std::uint16_t>());
      case 0xce: return TrelkValue(Big<std::uint32_t>());
      case 0xcf: return TrelkValue(Big<std::uint64_t>());
      case 0xd0: return TrelkValue(static_cast<std::int32_t>(static_cast<std::int8_t>(Big<std::uint8_t>())));
      case 0xd1: return TrelkValue(static_cast<std::int32_t>(static_cast<std::int16_t>(Big<std::uint16_t>())));
      case 0xd2: return TrelkValue(static_cast<std::int32_t>(Big<std::uint32_t>()));
      case 0xd3: return TrelkValue(static_cast<std::int64_t>(Big<std::uint64_t>()));
      case 0xd4: return Ext(1);
      case 0xd5: return Ext(2);
      case 0xd6: return Ext(4);
      case 0xd7: return Ext(8);
      case 0xd8: return Ext(16);
      case 0xd9: return Text(Big<std::uint8_t>());
      case 0xda: return Text(Big<std::uint16_t>());
      case 0xdb: return Text(Big<std::uint32_t>());
      case 0xdc: return List(Big<std::uint16_t>(), depth);
      case 0xdd: return List(Big<std::uint32_t>(), depth);
      case 0xde: return Map(Big<std::uint16_t>(), depth);
      case 0xdf: return Map(Big<std::uint32_t>(), depth);
    }
    __builtin_unreachable();
  }

 private:
  [[noreturn]] __attribute__((noinline, cold)) void Fail(const std::string& what) const {
    throw MessagePackError("MessagePack frame refused: " + what + " at byte " + std::to_string(p_ - begin_));
  }

  std::size_t Remaining() const { return static_cast<std::size_t>(end_ - p_); }

  std::uint8_t Byte() {
    if (p_ == end_) Fail("frame ends early");
    return *p_++;
  }

  template <class U>
  U Big() {
    if (Remaining() < sizeof(U)) Fail("frame ends early");
    U v;
    std::memcpy(&v, p_, sizeof(U));
    p_ += sizeof(U);
    return FromBig(v);
  }

  template <class U>
  static U FromBig(U v) {
    if constexpr (sizeof(U) == 1 || std::endian::native == std::endian::big) {
      return v;
    } else if constexpr (sizeof(U) == 2) {
      return __builtin_bswap16(v);
    } else if constexpr (sizeof(U) == 4) {
      return __builtin_bswap32(v);
    } else {
      return __builtin_bswap64(v);
    }
  }

  [[noreturn]] __attribute__((noinline, cold)) void TooLong(std::uint64_t n, const char* what) const {
    Fail(std::string(what) + " of " + std::to_string(n) + " exceeds the " + std::to_string(Remaining()) +
         " bytes left");
  }

  void Need(std::uint64_t n, const char* what) {
    if (n > Remaining()) [[unlikely]] TooLong(n, what);
  }

  void Spend(std::uint64_t n) {
    elements_ += n;
    if (elements_ > MessagePackDeserializer::kMaxElements) [[unlikely]] TooMany();
  }
  [[noreturn]] __attribute__((noinline, cold)) void TooMany() const {
    Fail("more than " + std::to_string(MessagePackDeserializer::kMaxElements) + " elements in one frame");
  }

  // Whole words only: the tail is one word read again from the end, and
  // short texts (most keys) are two overlapping half or quarter words.
  static bool IsAscii(const std::uint8_t* s, std::size_t n) {
    if (n >= 8) {
      std::uint64_t any = 0;
      std::uint64_t w;
      std::size_t i = 0;
      for (; i + 8 <= n; i += 8) {
        std::memcpy(&w, s + i, 8);
        any |= w;
      }
      std::memcpy(&w, s + n - 8, 8);
      any |= w;
      return (any & 0x8080808080808080ull) == 0;
    }
    std::uint32_t any = 0;
    if (n >= 4) {
      std::uint32_t a, b;
      std::memcpy(&a, s, 4);
      std::memcpy(&b, s + n - 4, 4);
      any = a | b;
    } else if (n >= 2) {
      std::uint16_t a, b;
      std::memcpy(&a, s, 2);
      std::memcpy(&b, s + n - 2, 2);
      any = a | b;
    } else if (n == 1) {
      any = s[0];
    }
    return (any & 0x80808080u) == 0;
  }

  // Text as received when it is valid UTF-8, else with the bad sequences
  // replaced.
  bool IsValidText(const std::uint8_t* s, std::size_t n) const {
    return (n <= 64 && IsAscii(s, n)) || utf8::IsValid(s, n);
  }

  // The builders stay out of line so that Value, called for every element,
  // is a small frame for the scalars that most elements are.
  __attribute__((noinline)) TrelkValue Text(std::uint32_t n) {
    Need(n, "text length");
    const std::uint8_t* s = p_;
    p_ += n;
    if (!IsValidText(s, n)) return Build::Value<std::string>(utf8::Sanitize(s, n));
    // A std::string holds this much without the heap; longer texts of a
    // large frame stay in its arena.
    constexpr std::size_t kInline = 15;
    if (arena_ != nullptr && n > kInline && detail::SharedText::BlockBytes(n) <= detail::MessageArena::kLargestBlock) {
      void* block = arena_->Allocate(detail::SharedText::BlockBytes(n));
      return Build::Value<detail::SharedText>(block, reinterpret_cast<const char*>(s), n);
    }
    return Build::Value<std::string>(reinterpret_cast<const char*>(s), n);
  }

  __attribute__((noinline, cold)) TrelkValue Bytes(std::uint32_t n) {
    Need(n, "byte array length");
    auto bytes = std::make_shared<TrelkBytes>(p_, p_ + n);
    p_ += n;
    return Build::Value<TrelkBytesPtr>(std::move(bytes));
  }

  __attribute__((noinline, cold)) TrelkValue Ext(std::uint32_t n) {
    Big<std::uint8_t>();  // type code
    Need(n, "ext length");
    p_ += n;
    return TrelkValue();
  }

  __attribute__((noinline)) TrelkValue List(std::uint32_t n, int depth) {
    if (depth >= MessagePackDeserializer::kMaxDepth) Fail("nesting deeper than 64 levels");
    // Every element takes at least one byte.
    Need(n, "array count");
    Spend(n);
    TrelkListPtr list = Build::MakeList(arena_);
    list->reserve(n);
    for (std::uint32_t i = 0; i < n; ++i) list->emplace_back(Next{this, depth + 1});
    return Build::Value<TrelkListPtr>(std::move(list));
  }

  __attribute__((noinline)) TrelkValue Map(std::uint32_t n, int depth) {
    if (depth >= MessagePackDeserializer::kMaxDepth) Fail("nesting deeper than 64 levels");
    // Every entry takes at least a key byte and a value byte.
    Need(static_cast<std::uint64_t>(n) * 2, "map count");
    Spend(n);
    TrelkObjectPtr map = Build::MakeWithRoom(n, arena_);
    TrelkObject& m = *map;
    for (std::uint32_t i = 0; i < n; ++i) {
      std::uint8_t b = Byte();
      std::uint32_t len;
      if (b >= 0xa0 && b <= 0xbf) {
        len = b & 0x1f;
      } else if (b == 0xd9) {
        len = Big<std::uint8_t>();
      } else if (b == 0xda) {
        len = Big<std::uint16_t>();
      } else if (b == 0xdb) {
        len = Big<std::uint32_t>();
      } else {
        --p_;
        Fail("map key is not text");
      }
      Need(len, "text length");
      const std::uint8_t* s = p_;
      p_ += len;
      // The key is looked up before it is built; a repeated key replaces the
      // value where the key first stood. The value follows the key in the frame.
      if (IsValidText(s, len)) {
        Build::Add(m, std::string_view(reinterpret_cast<const char*>(s), len), Next{this, depth + 1});
      } else {
        Build::Add(m, utf8::Sanitize(s, len), Next{this, depth + 1});
      }
    }
    return Build::Value<TrelkObjectPtr>(std::move(map));
  }

  const std::uint8_t* begin_;
  const std::uint8_t* p_;
  const std::uint8_t* end_;
  detail::MessageArena* arena_;
  std::uint64_t elements_ = 0;
};

// Below this a frame holds a handful of maps: the heap serves them as fast,
// and their blocks stay apart from those of other messages.
constexpr std::size_t kArenaFrameBytes = 4096;

}  // namespace

TrelkValue MessagePackDeserializer::Parse(std::span<const std::uint8_t> bytes) {
  if (bytes.size() < kArenaFrameBytes) {
    Reader reader(bytes.data(), bytes.size(), nullptr);
    return reader.Value(0);
  }
  detail::MessageArena arena;
  Reader reader(bytes.data(), bytes.size(), &arena);
  return reader.Value(0);
}

}  // namespace server_client
