/*
 * Pins the MessagePack writer and reader to hand-written bytes, then runs them against each other,
 * and checks the big-endian converter on its own. Encode and Decode wrap the two directions for
 * single values; the case tables pair a value with its exact bytes, and reader cases compare the
 * kind too, because the wire format decides it. Further tests refuse cut, oversized and too deeply
 * nested frames. The last reader tests use large frames, which are decoded into pooled storage,
 * and check that the parts can be edited, copied and freed on another thread once the frame is
 * gone. The tests share helpers but no state.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>
#include <string>
#include <thread>
#include <vector>

#include "server_client/big_endian_bit_converter.h"
#include "server_client/endian_bit_converter.h"
#include "server_client/message_pack_deserializer.h"
#include "server_client/message_pack_serializer.h"
#include "server_client/trelk_object.h"

using namespace server_client;
using Bytes = std::vector<std::uint8_t>;

namespace {

// The bytes of `value` as the only entry of a one-key map {"v": value}.
Bytes Encode(const TrelkValue& value) {
  // The serializer appends to this buffer, and what it writes is the bare value: 127 gives the
  // single byte 0x7f.
  Bytes out;
  MessagePackSerializer::SerializeValue(value, out);
  return out;
}

// Reads one value from the front of the bytes; an empty frame throws MessagePackError.
TrelkValue Decode(const Bytes& bytes) { return MessagePackDeserializer::Parse(bytes); }

// Header bytes followed by `fill` copies of one byte. Cat({0xd9, 32}, 32) is a two-byte text
// header and 32 letters; lists pass 1, which is the whole encoding of the integer 1.
Bytes Cat(std::initializer_list<std::uint8_t> head, std::size_t fill = 0, std::uint8_t with = 'a') {
  Bytes b(head);
  b.insert(b.end(), fill, with);
  return b;
}

struct WriteCase {
  const char* name;
  TrelkValue value;
  Bytes bytes;
};

// The value picks the form, not its C++ type: non-negative numbers take the shortest unsigned form
// up to 4294967295, and one more goes to the signed 64-bit form. A uint64 is the exception and
// takes 0xcf even for 1, so it comes back as a uint64.
TEST(MessagePackWriter, IntegerThresholds) {
  // On the negative side a form ends one short of its lowest value: -31 is a single byte and -32
  // takes 0xd0, -127 still fits 0xd0 and -128 takes 0xd1. The bytes are compared exactly, so
  // moving a threshold by one fails here.
  const WriteCase cases[] = {
      {"0", TrelkValue(0), {0x00}},
      {"127", TrelkValue(127), {0x7f}},
      {"128", TrelkValue(128), {0xcc, 0x80}},
      {"255", TrelkValue(255), {0xcc, 0xff}},
      {"256", TrelkValue(256), {0xcd, 0x01, 0x00}},
      {"65535", TrelkValue(65535), {0xcd, 0xff, 0xff}},
      {"65536", TrelkValue(65536), {0xce, 0x00, 0x01, 0x00, 0x00}},
      {"4294967295", TrelkValue(std::int64_t{4294967295}), {0xce, 0xff, 0xff, 0xff, 0xff}},
      {"4294967296", TrelkValue(std::int64_t{4294967296}), {0xd3, 0, 0, 0, 0x01, 0, 0, 0, 0}},
      {"-1", TrelkValue(-1), {0xff}},
      {"-31", TrelkValue(-31), {0xe1}},
      {"-32", TrelkValue(-32), {0xd0, 0xe0}},
      {"-127", TrelkValue(-127), {0xd0, 0x81}},
      {"-128", TrelkValue(-128), {0xd1, 0xff, 0x80}},
      {"-32767", TrelkValue(-32767), {0xd1, 0x80, 0x01}},
      {"-32768", TrelkValue(-32768), {0xd2, 0xff, 0xff, 0x80, 0x00}},
      {"-2147483647", TrelkValue(-2147483647), {0xd2, 0x80, 0x00, 0x00, 0x01}},
      {"-2147483648", TrelkValue(-2147483647 - 1), {0xd3, 0xff, 0xff, 0xff, 0xff, 0x80, 0, 0, 0}},
      {"int64 min",
       TrelkValue(std::numeric_limits<std::int64_t>::min()),
       {0xd3, 0x80, 0, 0, 0, 0, 0, 0, 0}},
      {"uint16 5", TrelkValue(std::uint16_t{5}), {0x05}},
      {"uint32 300", TrelkValue(std::uint32_t{300}), {0xcd, 0x01, 0x2c}},
      {"uint32 max", TrelkValue(std::uint32_t{0xffffffffu}), {0xce, 0xff, 0xff, 0xff, 0xff}},
      {"uint64 1", TrelkValue(std::uint64_t{1}), {0xcf, 0, 0, 0, 0, 0, 0, 0, 0x01}},
      {"uint64 max",
       TrelkValue(std::numeric_limits<std::uint64_t>::max()),
       {0xcf, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff}},
  };
  for (const WriteCase& c : cases) EXPECT_EQ(Encode(c.value), c.bytes) << c.name;
}

// Headers grow with the length. Text changes form at 32, 256 and 65536; byte blocks have no
// one-byte form, so even an empty one takes 0xc4 and a length; lists go from 15 items in the
// header straight to a 16-bit count. 1.5 fits both floating types exactly, yet float and double
// keep their own width. Text length is counted in bytes: one accented letter gives 0xa2.
TEST(MessagePackWriter, ScalarAndContainerForms) {
  // Parentheses pick the count constructor: fifteen copies of 1, not a list made of the two
  // arguments.
  auto list15 = TrelkList(15, TrelkValue(1));
  auto list16 = TrelkList(16, TrelkValue(1));
  const WriteCase cases[] = {
      {"null", TrelkValue(), {0xc0}},
      {"false", TrelkValue(false), {0xc2}},
      {"true", TrelkValue(true), {0xc3}},
      {"float 1.5", TrelkValue(1.5f), {0xca, 0x3f, 0xc0, 0x00, 0x00}},
      {"double 1.5", TrelkValue(1.5), {0xcb, 0x3f, 0xf8, 0, 0, 0, 0, 0, 0}},
      {"empty text", TrelkValue(""), {0xa0}},
      {"text 31", TrelkValue(std::string(31, 'a')), Cat({0xbf}, 31)},
      {"text 32", TrelkValue(std::string(32, 'a')), Cat({0xd9, 32}, 32)},
      {"text 255", TrelkValue(std::string(255, 'a')), Cat({0xd9, 0xff}, 255)},
      {"text 256", TrelkValue(std::string(256, 'a')), Cat({0xda, 0x01, 0x00}, 256)},
      {"text 65536", TrelkValue(std::string(65536, 'a')), Cat({0xdb, 0x00, 0x01, 0x00, 0x00}, 65536)},
      {"utf-8 bytes counted", TrelkValue("\xc3\xa9"), {0xa2, 0xc3, 0xa9}},
      {"bytes 3", TrelkValue(TrelkBytes{1, 2, 3}), {0xc4, 0x03, 1, 2, 3}},
      {"bytes 0", TrelkValue(TrelkBytes{}), {0xc4, 0x00}},
      {"bytes 256", TrelkValue(TrelkBytes(256, 7)), Cat({0xc5, 0x01, 0x00}, 256, 7)},
      {"bytes 65536", TrelkValue(TrelkBytes(65536, 7)), Cat({0xc6, 0, 1, 0, 0}, 65536, 7)},
      {"empty list", TrelkValue(TrelkList{}), {0x90}},
      {"list 15", TrelkValue(list15), Cat({0x9f}, 15, 1)},
      {"list 16", TrelkValue(list16), Cat({0xdc, 0x00, 0x10}, 16, 1)},
      {"list 65536", TrelkValue(TrelkList(65536, TrelkValue(1))), Cat({0xdd, 0, 1, 0, 0}, 65536, 1)},
      {"empty map", TrelkValue(TrelkObject{}), {0x80}},
  };
  for (const WriteCase& c : cases) EXPECT_EQ(Encode(c.value), c.bytes) << c.name;
}

TEST(MessagePackWriter, MapSizesAndInsertionOrder) {
  TrelkObject m15, m16;
  // Filled from 'z' downwards so that a writer that sorted its keys would be caught: the first two
  // keys must come out as z and y.
  for (int i = 0; i < 15; ++i) m15.Set(std::string(1, static_cast<char>('z' - i)), i);
  for (int i = 0; i < 16; ++i) m16.Set(std::string(1, static_cast<char>('a' + i)), i);
  Bytes b15 = MessagePackSerializer::Serialize(m15);
  Bytes b16 = MessagePackSerializer::Serialize(m16);
  EXPECT_EQ(b15[0], 0x8f);
  EXPECT_EQ(b15[1], 0xa1);
  EXPECT_EQ(b15[2], 'z');
  EXPECT_EQ(b15[3], 0x00);
  EXPECT_EQ(b15[4], 0xa1);
  EXPECT_EQ(b15[5], 'y');
  EXPECT_EQ(Bytes(b16.begin(), b16.begin() + 3), (Bytes{0xde, 0x00, 0x10}));

  // 0x83 opens a map of three and 0xaa announces the ten letters of "user.login". "id" occurs at
  // both levels, and the inner one must stay inside its own map.
  TrelkObject request{{"t", "user.login"}, {"data", TrelkObject{{"id", 7}}}, {"id", 1}};
  EXPECT_EQ(MessagePackSerializer::Serialize(request),
            (Bytes{0x83, 0xa1, 't', 0xaa, 'u', 's', 'e', 'r', '.', 'l', 'o', 'g', 'i', 'n', 0xa4, 'd', 'a', 't', 'a',
                   0x81, 0xa2, 'i', 'd', 0x07, 0xa2, 'i', 'd', 0x01}));
}

// Held in the body by shared pointer and written through its map: 0x82 for two entries, with
// nothing in the bytes to tell that a record stood there.
struct Record : ITrelkObjectConvertable {
  int id = 9;
  TrelkObject ConvertToTrelkObject() const override { return TrelkObject{{"id", id}, {"name", "r"}}; }
};

TEST(MessagePackWriter, RecordIsWrittenAsItsMap) {
  TrelkObject body{{"rec", std::make_shared<Record>()}};
  EXPECT_EQ(MessagePackSerializer::Serialize(body),
            (Bytes{0x81, 0xa3, 'r', 'e', 'c', 0x82, 0xa2, 'i', 'd', 0x09, 0xa4, 'n', 'a', 'm', 'e', 0xa1, 'r'}));
}

struct ReadCase {
  const char* name;
  Bytes bytes;
  TrelkValue expected;
};

// The wire format sets the kind: uint 8 and the signed forms up to 32 bits all read as Int32,
// while uint 16, uint 32 and the 64-bit forms keep theirs. The unused code 0xc1 and ext values
// read as null rather than as errors. For ext the type byte is not part of the length: 0xc7 0x02
// 0x01 is followed by two payload bytes.
TEST(MessagePackReader, ResultKinds) {
  // A text cut inside a sequence gives one replacement character for its two stray bytes. The
  // expected literal before "b" is split in two because b is a hex digit and would be read as part
  // of the escape.
  const ReadCase cases[] = {
      {"positive fixint", {0x05}, TrelkValue(5)},
      {"negative fixint", {0xe0}, TrelkValue(-32)},
      {"nil", {0xc0}, TrelkValue()},
      {"never used", {0xc1}, TrelkValue()},
      {"false", {0xc2}, TrelkValue(false)},
      {"true", {0xc3}, TrelkValue(true)},
      {"float 32", {0xca, 0x3f, 0xc0, 0, 0}, TrelkValue(1.5f)},
      {"float 64", {0xcb, 0x3f, 0xf8, 0, 0, 0, 0, 0, 0}, TrelkValue(1.5)},
      {"uint 8", {0xcc, 0xff}, TrelkValue(255)},
      {"uint 16", {0xcd, 0x9c, 0x40}, TrelkValue(std::uint16_t{40000})},
      {"uint 32", {0xce, 0xff, 0xff, 0xff, 0xff}, TrelkValue(std::uint32_t{4294967295u})},
      {"uint 64", {0xcf, 0, 0, 0, 0, 0, 0, 0, 1}, TrelkValue(std::uint64_t{1})},
      {"int 8", {0xd0, 0x80}, TrelkValue(-128)},
      {"int 16", {0xd1, 0xff, 0x38}, TrelkValue(-200)},
      {"int 32", {0xd2, 0x80, 0, 0, 0}, TrelkValue(-2147483647 - 1)},
      {"int 64", {0xd3, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xfe}, TrelkValue(std::int64_t{-2})},
      {"fixstr", {0xa2, 'h', 'i'}, TrelkValue("hi")},
      {"str 8", {0xd9, 0x01, 'x'}, TrelkValue("x")},
      {"str 16", {0xda, 0x00, 0x01, 'x'}, TrelkValue("x")},
      {"str 32", {0xdb, 0, 0, 0, 0x01, 'x'}, TrelkValue("x")},
      {"invalid utf-8", {0xa3, 'a', 0xff, 'b'}, TrelkValue("a\xef\xbf\xbd" "b")},
      {"cut utf-8 sequence", {0xa2, 0xe2, 0x82}, TrelkValue("\xef\xbf\xbd")},
      {"ext 8 skipped", {0xc7, 0x02, 0x01, 0xaa, 0xbb}, TrelkValue()},
      {"ext 16 skipped", {0xc8, 0x00, 0x01, 0x01, 0xaa}, TrelkValue()},
      {"ext 32 skipped", {0xc9, 0, 0, 0, 0x01, 0x01, 0xaa}, TrelkValue()},
      {"fixext 1", {0xd4, 0x01, 0xaa}, TrelkValue()},
      {"fixext 16", Cat({0xd8, 0x01}, 16), TrelkValue()},
  };
  for (const ReadCase& c : cases) {
    TrelkValue v = Decode(c.bytes);
    // Kind is checked apart from the value, so a right number held in the wrong width fails as
    // well.
    EXPECT_EQ(v.Kind(), c.expected.Kind()) << c.name;
    EXPECT_EQ(v, c.expected) << c.name;
  }
}

// The ASCII fast path reads whole words, overlapping at the ends: a bad byte
// anywhere in a text of any short length is still found and replaced, in a
// value and in a key.
TEST(MessagePackReader, ABadByteAtAnyPlaceOfAShortTextIsReplaced) {
  // Lengths 1 to 24 run from less than one eight-byte word to three full ones, with the bad byte
  // tried at each position.
  for (std::size_t n = 1; n <= 24; ++n) {
    for (std::size_t at = 0; at < n; ++at) {
      std::string text(n, 'a');
      text[at] = static_cast<char>(0xff);
      std::string expected = std::string(at, 'a') + "\xef\xbf\xbd" + std::string(n - at - 1, 'a');
      // Uses the 8-bit length form even below 32 bytes, where the writer would choose the shorter
      // header; the reader has to accept both.
      Bytes value{0xd9, static_cast<std::uint8_t>(n)};
      value.insert(value.end(), text.begin(), text.end());
      EXPECT_EQ(Decode(value), TrelkValue(expected)) << n << " bytes, bad at " << at;

      Bytes map{0x81, 0xd9, static_cast<std::uint8_t>(n)};
      map.insert(map.end(), text.begin(), text.end());
      map.push_back(0x01);
      TrelkObjectPtr m = Decode(map).AsObject();
      ASSERT_TRUE(m);
      // The key is looked up in its repaired form, so the replacement must happen before the entry
      // is stored.
      EXPECT_TRUE(m->ContainsKey(expected)) << n << " bytes, bad key at " << at;
    }
    // The counterpart without a bad byte: clean text of the same length must come through
    // unchanged.
    Bytes ascii{0xd9, static_cast<std::uint8_t>(n)};
    ascii.insert(ascii.end(), n, 'z');
    EXPECT_EQ(Decode(ascii), TrelkValue(std::string(n, 'z')));
  }
}

TEST(MessagePackReader, ExtPayloadIsSkippedInsideAMap) {
  // 0xd6 is followed by a type byte and four payload bytes. A skip of any other length would lose
  // its place and fail to find "n" after it.
  Bytes frame{0x82, 0xa1, 'e', 0xd6, 0x05, 1, 2, 3, 4, 0xa1, 'n', 0x07};
  TrelkObjectPtr map = Decode(frame).AsObject();
  ASSERT_TRUE(map);
  EXPECT_TRUE(map->ContainsKey("e"));
  EXPECT_TRUE((*map)["e"].IsNull());
  EXPECT_EQ((*map)["n"], TrelkValue(7));
}

TEST(MessagePackReader, ContainersAndUnsignedLengths) {
  Bytes bin{0xc4, 0x03, 9, 8, 7};
  TrelkBytesPtr b = Decode(bin).AsBytes();
  ASSERT_TRUE(b);
  EXPECT_EQ(*b, (TrelkBytes{9, 8, 7}));

  // 0x9c40 is 40000, above 32767, so a length taken as a signed 16-bit number would turn negative
  // here and in the array below.
  Bytes str16 = Cat({0xda, 0x9c, 0x40}, 40000, 'q');
  EXPECT_EQ(Decode(str16).AsString()->size(), 40000u);
  Bytes arr16 = Cat({0xdc, 0x9c, 0x40}, 40000, 0x01);
  EXPECT_EQ(Decode(arr16).AsList()->size(), 40000u);

  Bytes dup{0x82, 0xa1, 'k', 0x01, 0xa1, 'k', 0x02};
  TrelkObjectPtr m = Decode(dup).AsObject();
  // The header announces two entries but the map ends with one: the later value replaces the
  // earlier.
  EXPECT_EQ(m->Count(), 1u);
  EXPECT_EQ((*m)["k"], TrelkValue(2));
}

// Mixes the value kinds and nests a map inside a list inside a map, so that both the round trip
// and the truncation test pass through many formats.
TrelkObject SampleMessage() {
  TrelkObject data{{"userID", 123456}, {"name", "Player \xc3\xa9"}, {"vip", true}, {"ratio", 0.75f},
                   {"big", std::int64_t{1} << 40}, {"neg", -300}, {"u16", std::uint16_t{40000}},
                   {"blob", TrelkBytes{1, 2, 3}}, {"none", nullptr}, {"pi", 3.14159}};
  data.Set("list", TrelkList{TrelkValue(1), TrelkValue("two"), TrelkValue(TrelkObject{{"three", 3}})});
  return TrelkObject{{"t", "user.login"}, {"errorCode", "ok"}, {"id", 3}, {"data", data}};
}

TEST(MessagePackCodec, RoundTripKeepsKindsAndOrder) {
  TrelkObject msg = SampleMessage();
  Bytes bytes = MessagePackSerializer::Serialize(msg);
  TrelkObjectPtr back = Decode(bytes).AsObject();
  ASSERT_TRUE(back);
  // Writing the decoded message again must give identical bytes, which covers order, widths and
  // nesting at once.
  EXPECT_EQ(MessagePackSerializer::Serialize(*back), bytes);
  EXPECT_EQ(back->ToJSONString(), msg.ToJSONString());
  TrelkObjectPtr data = (*back)["data"].AsObject();
  // The kind may change on the way while the number does not: an Int32 above 65535 is written
  // unsigned and returns as UInt32. Callers that ask for an int still get 123456, as the last
  // check shows.
  EXPECT_EQ((*data)["userID"].Kind(), TrelkKind::UInt32);  // 123456 goes out as uint 32
  EXPECT_EQ((*data)["big"].Kind(), TrelkKind::Int64);
  // -300 travels as int 16 and is widened to Int32 on reading.
  EXPECT_EQ((*data)["neg"].Kind(), TrelkKind::Int32);
  EXPECT_EQ((*data)["ratio"].Kind(), TrelkKind::Float);
  EXPECT_EQ((*data)["pi"].Kind(), TrelkKind::Double);
  EXPECT_EQ(data->SafeGetValue("userID", 0), 123456);
}

// The sample is one map that ends with the last byte of its last entry, so any shorter prefix is
// incomplete. Each must end in MessagePackError, not in a partial result or another exception.
TEST(MessagePackReader, RefusesEveryTruncationOfASample) {
  Bytes bytes = MessagePackSerializer::Serialize(SampleMessage());
  for (std::size_t cut = 0; cut < bytes.size(); ++cut) {
    Bytes part(bytes.begin(), bytes.begin() + static_cast<std::ptrdiff_t>(cut));
    EXPECT_THROW(Decode(part), MessagePackError) << "cut at " << cut;
  }
}

// Several headers claim up to four billion bytes or items in a frame of a few bytes. Sizes have to
// be held against what is left before room is made for them. A map entry needs at least two bytes:
// 0x82 followed by two bytes cannot hold its two entries. Integer and nil keys are refused
// although those frames are complete.
TEST(MessagePackReader, RefusesHostileFrames) {
  const std::pair<const char*, Bytes> cases[] = {
      {"str 32 longer than frame", {0xdb, 0x7f, 0xff, 0xff, 0xff, 'a'}},
      {"bin 32 longer than frame", {0xc6, 0xff, 0xff, 0xff, 0xff, 1, 2}},
      {"array 32 count beyond frame", {0xdd, 0xff, 0xff, 0xff, 0xff, 0x01}},
      {"map 32 count beyond frame", {0xdf, 0xff, 0xff, 0xff, 0xff, 0xa1, 'k', 0x01}},
      {"map count needs two bytes an entry", {0x82, 0xa1, 'k'}},
      {"ext 32 beyond frame", {0xc9, 0x7f, 0xff, 0xff, 0xff, 0x01}},
      {"fixext cut", {0xd7, 0x01, 1, 2}},
      {"integer key", {0x81, 0x01, 0x02}},
      {"nil key", {0x81, 0xc0, 0x02}},
      {"map key cut", {0x81, 0xd9}},
      {"empty frame", {}},
  };
  for (const auto& [name, bytes] : cases) {
    EXPECT_THROW(Decode(bytes), MessagePackError) << name;
  }
  // EXPECT_THROW gives no access to the message, so the same frame is parsed again to see that the
  // error names its cause.
  try {
    Decode(Bytes{0x81, 0x01, 0x02});
    FAIL();
  } catch (const MessagePackError& e) {
    EXPECT_NE(std::string(e.what()).find("map key is not text"), std::string::npos) << e.what();
  }
}

TEST(MessagePackReader, NestingLimitIsSixtyFourLevels) {
  // Builds levels - 1 maps of one entry around an empty map, which counts as a level too:
  // nested(2) is 0x81 0xa1 'x' 0x80.
  auto nested = [](int levels) {
    Bytes b;
    for (int i = 0; i < levels - 1; ++i) b.insert(b.end(), {0x81, 0xa1, 'x'});
    b.push_back(0x80);
    return b;
  };
  EXPECT_NO_THROW(Decode(nested(64)));
  EXPECT_THROW(Decode(nested(65)), MessagePackError);
  // Lists count towards the limit just as maps do. Without it, a reader that calls itself for each
  // level would go 100000 calls deep here.
  Bytes lists(100000, 0x91);
  lists.push_back(0x01);
  EXPECT_THROW(Decode(lists), MessagePackError);
}

// A table-like message: `rows` maps of mixed kinds in a list. Large enough
// rows counts take the reader's pooled path, small ones the plain one.
TrelkObject Table(int rows) {
  // A row's number appears in its id, name, tags and flag, so mixed-up rows are noticed. The names
  // are too long for a typical string's inline buffer.
  TrelkList list;
  for (int i = 0; i < rows; ++i) {
    list.push_back(TrelkValue(TrelkObject{{"id", i},
                                          {"name", "A row name long enough for the heap " + std::to_string(i)},
                                          {"tags", TrelkList{TrelkValue("a"), TrelkValue(i)}},
                                          {"on", i % 2 == 0}}));
  }
  return TrelkObject{{"t", "vars.getAll"}, {"list", list}};
}

void ExpectRow(const TrelkObject& row, int i) {
  // A failed ASSERT leaves only this helper; the calling test goes on.
  ASSERT_EQ(row.Count(), 4u);
  EXPECT_EQ(row.SafeGetValue("id", -1), i);
  EXPECT_EQ(row.SafeGetString("name"), "A row name long enough for the heap " + std::to_string(i));
  // The first and last keys stand for the insertion order, which decoding, copying and moving all
  // have to keep.
  EXPECT_EQ(row.begin()->first, "id");
  EXPECT_EQ((row.end() - 1)->first, "on");
}

// Elements and entries of one frame share one budget, however they nest.
TEST(MessagePackReader, AFrameOverTheElementBudgetIsRefused) {
  // Writes the 32-bit header for any count, highest byte first, so a case can set exact counts
  // without the writer choosing a form.
  auto array32 = [](std::vector<std::uint8_t>& out, std::uint32_t n) {
    out.push_back(0xdd);
    for (int shift = 24; shift >= 0; shift -= 8) out.push_back(static_cast<std::uint8_t>(n >> shift));
  };
  const std::uint64_t budget = MessagePackDeserializer::kMaxElements;
  struct Case {
    const char* name;
    std::uint32_t outer, inner;  // `outer` arrays of `inner` nils, in one array
    bool refused;
  };
  // The total is outer + outer * inner; the outermost array itself is not counted. With budget B
  // the first case gives 1 + (B - 1) = B and passes, the second B + 1. The third stays over even
  // when B / 4 rounds down: that loses at most 3, and the four inner arrays add 4.
  const Case cases[] = {
      {"exactly the budget", 1, static_cast<std::uint32_t>(budget - 1), false},
      {"one over in one array", 1, static_cast<std::uint32_t>(budget), true},
      {"over across nested arrays", 4, static_cast<std::uint32_t>(budget / 4), true},
      {"empty maps by the million", static_cast<std::uint32_t>(budget + 1), 0, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<std::uint8_t> frame;
    array32(frame, c.outer);
    for (std::uint32_t i = 0; i < c.outer; ++i) {
      if (c.inner == 0) {
        frame.push_back(0x80);  // an empty map
        continue;
      }
      array32(frame, c.inner);
      // Every announced element is really there, one byte for each nil, so the check against the
      // frame's length passes and the budget alone can refuse the frame.
      frame.insert(frame.end(), c.inner, 0xc0);
    }
    if (c.refused) {
      EXPECT_THROW(MessagePackDeserializer::Parse(frame), MessagePackError);
    } else {
      EXPECT_NO_THROW(MessagePackDeserializer::Parse(frame));
    }
  }
}

TEST(MessagePackReader, DecodedMapsOutliveTheFrameAndStayEditable) {
  // One row takes the plain path, 2000 the pooled one; both must behave alike.
  for (int rows : {1, 2000}) {
    SCOPED_TRACE(rows);
    Bytes bytes = MessagePackSerializer::Serialize(Table(rows));
    // Declared outside the block so that they outlive the message: once `whole` is gone, these two
    // parts must keep their own storage alive.
    TrelkObjectPtr row;
    TrelkListPtr tags;
    {
      TrelkValue whole = Decode(bytes);
      TrelkListPtr list = (*whole.AsObject())["list"].AsList();
      ASSERT_EQ(list->size(), static_cast<std::size_t>(rows));
      row = (*list)[rows - 1].AsObject();
      tags = (*(*list)[0].AsObject())["tags"].AsList();
    }
    ExpectRow(*row, rows - 1);
    ASSERT_EQ(tags->size(), 2u);
    EXPECT_EQ((*tags)[1], TrelkValue(0));

    // Copies, moves and growth beyond the decoded entries keep every entry.
    TrelkObject copy = *row;
    TrelkObject moved = std::move(*row);
    // Read after the move on purpose: a moved-from map has to be empty and ready to be assigned
    // again.
    EXPECT_TRUE(row->Empty());
    ExpectRow(copy, rows - 1);
    ExpectRow(moved, rows - 1);
    *row = std::move(moved);
    ExpectRow(*row, rows - 1);
    for (int k = 0; k < 40; ++k) row->Set("extra" + std::to_string(k), k);
    // "id" exists already, so its value is replaced in place: the count is 4 + 40 = 44 and "id"
    // stays first.
    row->Set("id", 7);
    EXPECT_EQ(row->Count(), 44u);
    EXPECT_EQ(row->SafeGetValue("id", -1), 7);
    EXPECT_EQ(row->begin()->first, "id");
    EXPECT_EQ(row->SafeGetValue("extra39", -1), 39);
    *row = copy;
    // The assignment drops all 44 entries; any extra left behind would break the count of four.
    ExpectRow(*row, rows - 1);
  }
}

TEST(MessagePackReader, RepeatedKeysInLargeMapsKeepTheFirstPlace) {
  // 40 keys, the first repeated last: past the size where maps are indexed.
  Bytes b{0xde, 0x00, 41};
  // The length fits into the header byte because the keys have four or five characters, below the
  // limit of 32: "key0" starts with 0xa4.
  auto key = [&](int k) {
    std::string s = "key" + std::to_string(k);
    b.push_back(static_cast<std::uint8_t>(0xa0 | s.size()));
    b.insert(b.end(), s.begin(), s.end());
  };
  for (int k = 0; k < 40; ++k) {
    key(k);
    b.push_back(static_cast<std::uint8_t>(k));
  }
  // The 41st entry repeats "key0", first stored with 0. The new value 0x7f wins, while the entry
  // keeps its place at the front.
  key(0);
  b.push_back(0x7f);
  b.resize(b.size() + 5000, 0xc0);  // trailing bytes are not read; they make the frame a large one
  TrelkObjectPtr m = Decode(b).AsObject();
  ASSERT_EQ(m->Count(), 40u);
  EXPECT_EQ(m->begin()->first, "key0");
  EXPECT_EQ(m->begin()->second, TrelkValue(0x7f));
  for (int k = 1; k < 40; ++k) EXPECT_EQ(m->SafeGetValue("key" + std::to_string(k), -1), k);
}

TEST(MessagePackReader, DecodedMessagesMayBeFreedOnAnotherThread) {
  Bytes bytes = MessagePackSerializer::Serialize(Table(3000));
  // Several rounds, so that storage released by a finished thread is taken up again by later
  // messages.
  for (int round = 0; round < 3; ++round) {
    std::vector<TrelkValue> held;
    for (int i = 0; i < 4; ++i) held.push_back(Decode(bytes));
    // Moving `held` leaves this thread without references, so the values are destroyed inside the
    // other thread. join() keeps the steps in sequence: what is tested is release on a foreign
    // thread, not concurrent use.
    std::thread([taken = std::move(held)]() mutable { taken.clear(); }).join();
    // Chunks given back by the other thread serve the next message.
    TrelkValue again = Decode(bytes);
    TrelkListPtr list = (*again.AsObject())["list"].AsList();
    ExpectRow(*(*list)[2999].AsObject(), 2999);
  }
}

// The longer texts and the lists of a large frame live in its arena; read,
// copied, edited, converted and written again they behave as values built in
// code, and outlive the frame and the message.
TEST(MessagePackReader, TextsAndListsOfALargeFrameBehaveAsBuiltOnes) {
  // The number, fraction and flag are padded with spaces or zeros past sixteen bytes so that they
  // are stored as long texts, while "tiny" stays short. "pad" brings the frame over 4096 bytes.
  const TrelkObject built{{"text", "a text longer than the inline sixteen"},
                          {"short", "tiny"},
                          {"number", "  123456789012345678  "},
                          {"fraction", "1234567.5000000000"},
                          {"flag", "   TRUE            "},
                          {"quoted", "say \"hi\" to the \\ and more text"},
                          {"list", TrelkList{TrelkValue(1), TrelkValue("a list text past sixteen bytes")}},
                          {"pad", std::string(5000, 'p')}};
  const Bytes frame = MessagePackSerializer::Serialize(built);
  ASSERT_GE(frame.size(), 4096u) << "a frame this large is decoded into an arena";

  TrelkValue text, number, list;
  TrelkObjectPtr decoded;
  {
    decoded = Decode(frame).AsObject();
    ASSERT_TRUE(decoded);
    ASSERT_EQ(decoded->Count(), built.Count());
    for (const auto& [key, value] : built) {
      // The list is left to the byte and JSON comparisons below, which cover it as part of the
      // whole message.
      if (key != "list") {
        EXPECT_EQ((*decoded)[key], value) << key;
      }
    }
    EXPECT_EQ(MessagePackSerializer::Serialize(*decoded), frame);
    EXPECT_EQ(decoded->ToJSONString(), built.ToJSONString());
    // These copies are used after the message has been released, so each must keep what it refers
    // to alive.
    text = (*decoded)["text"];
    number = (*decoded)["number"];
    list = (*decoded)["list"];
  }

  // Expected results for one text: `wideOk` and `booleanOk` tell whether the conversion succeeds,
  // `single` is the float read with a default of 0.
  struct Conversion {
    const char* key;
    std::int64_t wide;
    bool wideOk;
    float single;
    bool boolean;
    bool booleanOk;
  };
  const Conversion conversions[] = {
      {"number", 123456789012345678, true, 1.2345679e17f, false, false},
      {"fraction", 0, false, 1234567.5f, false, false},
      {"flag", 0, false, 0.0f, true, true},
  };
  for (const auto& c : conversions) {
    SCOPED_TRACE(c.key);
    std::int64_t wide = -1;
    EXPECT_EQ(decoded->TryGetValue(c.key, wide), c.wideOk);
    // A failed conversion must leave the target alone, so -1 is still there for the fraction and
    // the flag.
    EXPECT_EQ(wide, c.wideOk ? c.wide : -1);
    std::int32_t narrow = -1;
    // None of the three fits: the number exceeds 32 bits, the fraction is not whole and the flag
    // is not a number.
    EXPECT_FALSE(decoded->TryGetValue(c.key, narrow));
    EXPECT_FLOAT_EQ(decoded->SafeGetValue(c.key, 0.0f), c.single);
    bool flag = false;
    // Spaces around the word and capital letters are accepted: "   TRUE            " reads as
    // true.
    EXPECT_EQ(decoded->TryGetValue(c.key, flag), c.booleanOk);
    EXPECT_EQ(flag, c.boolean);
    EXPECT_EQ(decoded->SafeGetString(c.key), built.SafeGetString(c.key));
  }

  // A copy taken before an edit keeps the text it was given.
  TrelkValue copy = text;
  // The returned string can be changed by the caller, so the value must own it from here on. A
  // later request has to return the same string, or edits would be lost.
  std::string* own = text.AsString();
  ASSERT_NE(own, nullptr);
  EXPECT_EQ(text.AsString(), own) << "the same string on every request";
  own->append(" and then some");
  EXPECT_EQ(*text.AsString(), "a text longer than the inline sixteen and then some");
  EXPECT_EQ(copy, built["text"]);
  EXPECT_EQ(copy.TryGet<std::string>()->size(), 37u);
  // Releases the message while `number` is still held; its text must stay readable, spaces
  // included.
  decoded.reset();
  EXPECT_EQ(number.ToText(), "  123456789012345678  ");

  // A decoded list grows, copies and moves as any list, here and on another
  // thread.
  TrelkListPtr items = list.AsList();
  ASSERT_EQ(items->size(), 2u);
  for (int i = 0; i < 100; ++i) items->push_back(TrelkValue("grown past the decoded room " + std::to_string(i)));
  // The copy has to be independent of the decoded list: it is read at the end, after the moved
  // items have been freed on another thread.
  TrelkList copied = *items;
  TrelkList moved = std::move(*items);
  list = TrelkValue();
  EXPECT_EQ(copied.size(), 102u);
  EXPECT_EQ(moved[1].TextView(), "a list text past sixteen bytes");
  // Two decoded items plus a hundred added ones: index 101 holds the one added with i = 99.
  EXPECT_EQ(moved[101].TextView(), "grown past the decoded room 99");
  std::thread([taken = std::move(moved)]() mutable { taken.clear(); }).join();
  EXPECT_EQ(copied[1], TrelkValue("a list text past sixteen bytes"));
}

TEST(BitConverter, BigEndianBytesAndBack) {
  const EndianBitConverter& big = EndianBitConverter::Big();
  EXPECT_EQ(&big, &EndianBitConverter::Big());
  EXPECT_EQ(big.GetBytes(std::int16_t{-2}), (Bytes{0xff, 0xfe}));
  EXPECT_EQ(big.GetBytes(std::int32_t{0x01020304}), (Bytes{1, 2, 3, 4}));
  EXPECT_EQ(big.GetBytes(std::int64_t{-1}), Bytes(8, 0xff));
  EXPECT_EQ(big.GetBytes(std::uint16_t{40000}), (Bytes{0x9c, 0x40}));
  EXPECT_EQ(big.GetBytes(std::uint32_t{1}), (Bytes{0, 0, 0, 1}));
  EXPECT_EQ(big.GetBytes(std::uint64_t{1}), (Bytes{0, 0, 0, 0, 0, 0, 0, 1}));
  EXPECT_EQ(big.GetBytes(1.5f), (Bytes{0x3f, 0xc0, 0, 0}));
  EXPECT_EQ(big.GetBytes(1.5), (Bytes{0x3f, 0xf8, 0, 0, 0, 0, 0, 0}));

  Bytes buf{0xaa, 0xff, 0xfe, 0x3f, 0xc0, 0, 0};
  // The same two bytes at offset 1 read as -2 signed and 0xfffe unsigned; offset 3 starts the four
  // bytes of 1.5f.
  EXPECT_EQ(big.ToInt16(buf, 1), -2);
  EXPECT_EQ(big.ToUInt16(buf, 1), 0xfffe);
  EXPECT_EQ(big.ToSingle(buf, 3), 1.5f);
  // Round trips show only that both directions agree; the byte order itself is fixed by the
  // literal bytes above.
  EXPECT_EQ(big.ToInt32(big.GetBytes(std::int32_t{-7}), 0), -7);
  EXPECT_EQ(big.ToUInt32(big.GetBytes(std::uint32_t{0xdeadbeef}), 0), 0xdeadbeefu);
  EXPECT_EQ(big.ToInt64(big.GetBytes(std::int64_t{-5}), 0), -5);
  EXPECT_EQ(big.ToUInt64(big.GetBytes(std::uint64_t{~0ull}), 0), ~0ull);
  EXPECT_EQ(big.ToDouble(big.GetBytes(-0.25), 0), -0.25);

  // The buffer has seven bytes. Four bytes from index 4 would need one more, and index 8 lies past
  // the end altogether. A default-built span, with no data at all, is reported as an invalid
  // argument instead.
  EXPECT_THROW(big.ToInt32(buf, 4), std::out_of_range);
  EXPECT_THROW(big.ToInt16(buf, 8), std::out_of_range);
  EXPECT_THROW(big.ToInt16(std::span<const std::uint8_t>(), 0), std::invalid_argument);
}

}  // namespace
