/*
 * Checks the byte form of realtime records in both directions. Sample records are encoded, decoded
 * and encoded again, and the two byte strings must match. Damaged or forbidden input is then
 * handed to the decoder, which must return nothing and give a reason holding the expected words.
 */
#include <gtest/gtest.h>

#include "platform/realtime/records.h"
#include "refused_bytes.h"

namespace {

namespace rt = platform::realtime;
using realtime_test::Patched;
using realtime_test::RefusedBytes;
using platform::engine::Quaternion;
using platform::engine::Vector3;

// Records compare through their bytes: equal records encode alike.
std::vector<std::uint8_t> Bytes(const rt::Record& r) { return rt::Encode(r); }

TEST(RecordBytes, EveryRecordSurvivesItsBytes) {
  // One value of each kind a stream carries here, with a small and a larger integer and a
  // 40-character text, so that more than one encoded size is tried. The order matters to the
  // checks by index below.
  rt::ValueArray all = {std::monostate{}, true, std::int32_t{-7}, std::int32_t{70000}, 1.5f, 2.25,
                        std::string(40, 'x'), Vector3{1, 2, 3}, Quaternion{0, 0.7071f, 0, 0.7071f}};
  // No vector or quaternion here, since events refuse vectors. The smallest int is written as a
  // subtraction because 2147483648 does not fit an int literal, and 1e300 would not survive being
  // narrowed to float.
  rt::ValueArray plain = {std::monostate{}, false, std::int32_t{-2147483647 - 1}, -0.5f, 1e300,
                          std::string("Bot -1")};
  // The stream record must stay at index 8, where the spot checks look for it. The 70000-character
  // text is longer than a 16-bit length can express.
  const rt::Record records[] = {
      rt::PropertyChangeRecord{1, 0, {{"StartTime", 12.5}, {"ready", true}, {"MasterId", 42}, {"n", std::string("a")}}},
      rt::PropertyChangeRecord{3, 3, {{"gone", std::monostate{}}}},
      rt::EventRecord{2, 7, rt::ReceiverGroup::Others, rt::EventCaching::AddToRoomCache,
                      {std::string(70000, '{')}},
      rt::EventRecord{1, 199, rt::ReceiverGroup::MasterClient, rt::EventCaching::DoNotCache, plain},
      rt::CallRecord{4, 400001, "ApplyOtherPlayerImpact", rt::RpcTarget::MasterClient, 3.25, {}},
      rt::CallRecord{1, 100002, "SkidMarks", rt::RpcTarget::AllViaServer, 0.0, plain},
      rt::InstantiateRecord{1, 100001, 0, "Prefabs/Obstacles/MovingObstacles/TrafficCarVariant 3",
                            Vector3{-1.5f, 0, 300}, Quaternion{0, 1, 0, 0}, 10.0, {std::int32_t{1}, 0.8f}},
      rt::DestroyRecord{2, 200005},
      rt::StreamRecord{1, 100001, 99.125, all},
      rt::MasterSwitchRecord{1, 3},
      rt::SceneLoadRecord{1, "RaceScene"},
      rt::JoinRecord{4, "Player", {{"ready", false}, {"raceReady", false}}},
      rt::LeaveRecord{2, true},
  };
  for (const rt::Record& r : records) {
    SCOPED_TRACE(std::string(rt::RecordName(r)));
    std::string why;
    auto back = rt::Decode(Bytes(r), &why);
    ASSERT_TRUE(back) << why;
    // The index tells which kind of record came back; equal bytes then cover its fields.
    EXPECT_EQ(back->index(), r.index());
    EXPECT_EQ(Bytes(*back), Bytes(r));
  }
  // Spot-check values the byte comparison alone would not show misread.
  auto s = std::get<rt::StreamRecord>(*rt::Decode(Bytes(records[8])));
  // std::get throws if the value came back as another kind, so these lines check the kind as well
  // as the number.
  EXPECT_EQ(std::get<Quaternion>(s.values[8]).y, 0.7071f);
  EXPECT_EQ(std::get<std::int32_t>(s.values[3]), 70000);
  EXPECT_EQ(s.sentTime, 99.125);
}

TEST(RecordBytes, HostileBytesAreRefusedWithAReason) {
  // A valid event that the cases below spoil in one place at a time, so each refusal has a single
  // cause.
  auto event = Bytes(rt::EventRecord{1, 5, rt::ReceiverGroup::All, rt::EventCaching::DoNotCache,
                                     {std::string("coin-1")}});
  // The vector's three floats fill the last 12 bytes, so the byte 13 from the end, patched below,
  // is the one just before them.
  auto stream = Bytes(rt::StreamRecord{1, 100001, 1.0, {Vector3{1, 2, 3}}});
  std::vector<std::uint8_t> hugeArray = {0x96, 0x01, 0x01, 0x05, 0x00, 0x00, 0xdd, 0x7f, 0xff, 0xff, 0xff};
  std::vector<std::uint8_t> hugeText = {0x96, 0x01, 0x01, 0x05, 0x00, 0x00, 0x91, 0xdb, 0x7f, 0xff, 0xff, 0xff};
  std::vector<std::uint8_t> tooMany(1 + 3 + 2000, 0xc0);
  tooMany = {0x96, 0x01, 0x01, 0x05, 0x00, 0x00, 0xdc, 0x07, 0xd0};
  // The 2000 elements are really present, so the refusal must come from the count and not from
  // missing bytes.
  tooMany.resize(tooMany.size() + 2000, 0xc0);
  auto vectorInEvent = Bytes(rt::EventRecord{1, 5, rt::ReceiverGroup::All, rt::EventCaching::DoNotCache,
                                             {Vector3{1, 2, 3}}});
  // A double is accepted as a property in the round trip above; a float is not.
  auto floatProperty = Bytes(rt::PropertyChangeRecord{1, 0, {{"x", 1.5f}}});
  auto withTrailing = event;
  withTrailing.push_back(0xc0);

  const RefusedBytes cases[] = {
      {"empty", {}, "truncated"},
      {"not an array", {0xc0}, "expected a array"},
      {"truncated", std::vector<std::uint8_t>(event.begin(), event.end() - 3), "truncated"},
      {"unknown kind", Patched(event, 1, 0x2a), "unknown record kind 42"},
      {"game event code 250", Patched(event, 3, 0xcc), "expected"},
      {"receiver group 9", Patched(event, 4, 0x09), "out of range"},
      {"array length beyond the bytes", hugeArray, "array of"},
      {"text length beyond the bytes", hugeText, "text of"},
      {"2000 elements", tooMany, "array of 2000"},
      {"vector in an event", vectorInEvent, "is a vector"},
      {"float property", floatProperty, "is a float"},
      {"trailing bytes", withTrailing, "trailing"},
      {"unknown extension", Patched(stream, stream.size() - 13, 0x09), "extension"},
  };
  realtime_test::ExpectRefused(cases, rt::Decode);
}

TEST(RecordBytes, EventCodesAboveTheGameRangeAreRefused) {
  // Code 199 passes in the round trip above, so 200 is the first one refused. Encoding it
  // succeeds; the decoder is what turns it down.
  auto bytes = Bytes(rt::EventRecord{1, 200, rt::ReceiverGroup::All, rt::EventCaching::DoNotCache, {}});
  std::string why;
  EXPECT_FALSE(rt::Decode(bytes, &why));
  EXPECT_EQ(why, "event code 200");
}

}  // namespace
