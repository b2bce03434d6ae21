/*
 * Checks the byte form of the messages between client and hub, in both directions. Valid messages
 * are encoded, decoded and encoded again, and the two byte strings must match; selected fields are
 * then read back by value. The other two tests give each decoder damaged or oversized input and
 * expect a refusal whose reason contains a given text. Most of that input starts as a valid
 * encoding that is then altered, or as a message whose contents break a limit, so that one thing
 * at a time is wrong.
 */
#include <gtest/gtest.h>

#include "platform/realtime/hub_messages.h"
#include "refused_bytes.h"

namespace {

namespace rt = platform::realtime;
using realtime_test::Patched;
using realtime_test::RefusedBytes;
using namespace rt::detail;
using rt::JoinRecord;

// Options that both directions share. The room properties mix integers, booleans, a string and a
// double, so several value kinds pass through the encoding. isOpen is left alone on purpose of
// contrast: it must come back true while isVisible, set here, comes back false.
rt::RoomOptions RaceRoomOptions() {
  rt::RoomOptions o;
  o.maxPlayers = 4;
  o.playerTtlMs = 100;
  o.isVisible = false;
  o.cleanupCacheOnLeave = false;
  o.customRoomProperties = {{"startPlace0", 0}, {"StartTime", 999}, {"ready", false}, {"name", std::string("x")},
                            {"clock", 12.5}};
  o.customRoomPropertiesForLobby = {"startPlace0", "StartTime", "ready"};
  return o;
}

TEST(HubMessageBytes, EveryClientMessageSurvivesItsBytes) {
  // Order matters: the checks after the loop pick entries 1, 3 and 5 by index. Empty names, empty
  // maps and a 200-character nickname stand beside ordinary values to cover the short and long
  // forms of a field.
  const rt::ClientMessage messages[] = {
      Upstream(ConnectOp{}),
      Upstream(CreateRoomOp{"dev_12345", RaceRoomOptions(), "Player", {{"ready", false}, {"raceReady", false}}, "9f3c"}),
      Upstream(CreateRoomOp{"", {}, "", {}, ""}),
      Upstream(JoinRoomOp{"12345", std::string(200, 'n'), {{"ready", true}}, "a1b2"}),
      Upstream(JoinRoomOp{"", "Random", {}, ""}),
      Upstream(LeaveRoomOp{true}),
      Upstream(DisconnectOp{rt::DisconnectCause::DisconnectByClientLogic}),
      Upstream(SetOpenOp{false}),
      Upstream(rt::Record(rt::EventRecord{3, 4, rt::ReceiverGroup::All, rt::EventCaching::AddToRoomCache,
                                          {std::string("Bot -1"), std::int32_t{24316}}})),
      Upstream(rt::Record(rt::StreamRecord{1, 100001, 3.5, {platform::engine::Vector3{1, 2, 3}, 0.5f}})),
      rt::PingMsg{1234.0625},
  };
  for (const rt::ClientMessage& m : messages) {
    SCOPED_TRACE(std::string(rt::MessageName(m)));
    const auto bytes = rt::EncodeClientMessage(m);
    std::string why;
    auto back = rt::DecodeClientMessage(bytes, &why);
    // Stops here on failure, since the lines below dereference the result; the decoder's reason is
    // printed.
    ASSERT_TRUE(back) << why;
    EXPECT_EQ(rt::MessageName(*back), rt::MessageName(m));
    // Comparing bytes covers the whole message without needing equality on each message type. It
    // cannot see a field that is misread and then written back the same way, which is why some
    // values are checked singly afterwards.
    EXPECT_EQ(rt::EncodeClientMessage(*back), bytes);
  }
  // Values a byte comparison would not show misread.
  auto create = std::get<CreateRoomOp>(std::get<Upstream>(*rt::DecodeClientMessage(rt::EncodeClientMessage(messages[1]))));
  EXPECT_EQ(create.name, "dev_12345");
  EXPECT_EQ(create.options.maxPlayers, 4);
  EXPECT_EQ(create.options.playerTtlMs, 100);
  EXPECT_FALSE(create.options.isVisible);
  // Never set by RaceRoomOptions, so this is the default carried through the bytes.
  EXPECT_TRUE(create.options.isOpen);
  EXPECT_FALSE(create.options.cleanupCacheOnLeave);
  EXPECT_EQ(create.options.customRoomPropertiesForLobby, (std::vector<std::string>{"startPlace0", "StartTime", "ready"}));
  // std::get throws if the value came back as another kind, so this checks that a double stays a
  // double as well as its value. 12.5 is exact in binary, so plain equality is enough.
  EXPECT_EQ(std::get<double>(create.options.customRoomProperties.at("clock")), 12.5);
  EXPECT_EQ(std::get<bool>(create.playerProperties.at("raceReady")), false);
  EXPECT_EQ(create.ticket, "9f3c");
  // Entry 3 is the join with the long nickname; its ticket follows the name and the property map,
  // so a slip in reading those would show here.
  auto join = std::get<JoinRoomOp>(std::get<Upstream>(*rt::DecodeClientMessage(rt::EncodeClientMessage(messages[3]))));
  EXPECT_EQ(join.ticket, "a1b2");
  auto leave = std::get<LeaveRoomOp>(std::get<Upstream>(*rt::DecodeClientMessage(rt::EncodeClientMessage(messages[5]))));
  EXPECT_TRUE(leave.inactive);
}

TEST(HubMessageBytes, EveryHubMessageSurvivesItsBytes) {
  // Filled in completely, with one member that has properties and one that has none, because this
  // message nests options, properties and a member list. The table also holds a
  // default-constructed one.
  RoomEnteredMsg entered;
  entered.created = true;
  entered.localActor = 2;
  entered.room.name = "12345";
  entered.room.options = RaceRoomOptions();
  entered.room.playerCount = 2;
  entered.room.masterClientId = 1;
  entered.members = {JoinRecord{1, "Owner", {{"ready", true}}}, JoinRecord{2, "Joiner", {}}};
  entered.scene = "WaitingRoomScene";
  // Entries 1, 3 and 10 are picked by index below. Records travel downstream behind shared
  // pointers, so a decoded one is a different object and has to be compared by content, which the
  // byte comparison does.
  const rt::HubMessage messages[] = {
      Downstream(ConnectedMsg{"local"}),
      Downstream(entered),
      Downstream(RoomEnteredMsg{}),
      Downstream(OpFailedMsg{Operation::JoinRoom, rt::ErrorCode::RoomNotFound, "Room 12345 does not exist"}),
      Downstream(OpFailedMsg{Operation::CreateRoom, rt::ErrorCode::InvalidOperation, ""}),
      Downstream(LeftRoomMsg{}),
      Downstream(DisconnectedMsg{rt::DisconnectCause::DisconnectByServerLogic}),
      Downstream(RoomOpenMsg{false}),
      Downstream(std::make_shared<const rt::Record>(rt::LeaveRecord{2, true})),
      Downstream(std::make_shared<const rt::Record>(rt::MasterSwitchRecord{0, 2})),
      rt::PongMsg{1234.0625, 88.5},
  };
  for (const rt::HubMessage& m : messages) {
    SCOPED_TRACE(std::string(rt::MessageName(m)));
    const auto bytes = rt::EncodeHubMessage(m);
    std::string why;
    auto back = rt::DecodeHubMessage(bytes, &why);
    ASSERT_TRUE(back) << why;
    EXPECT_EQ(rt::MessageName(*back), rt::MessageName(m));
    EXPECT_EQ(rt::EncodeHubMessage(*back), bytes);
  }
  auto room = std::get<RoomEnteredMsg>(std::get<Downstream>(*rt::DecodeHubMessage(rt::EncodeHubMessage(messages[1]))));
  EXPECT_TRUE(room.created);
  EXPECT_EQ(room.localActor, 2);
  EXPECT_EQ(room.room.masterClientId, 1);
  // Guards the index into members on the next line.
  ASSERT_EQ(room.members.size(), 2u);
  EXPECT_EQ(room.members[1].nickName, "Joiner");
  EXPECT_EQ(room.scene, "WaitingRoomScene");
  auto failed = std::get<OpFailedMsg>(std::get<Downstream>(*rt::DecodeHubMessage(rt::EncodeHubMessage(messages[3]))));
  // The code and the operation are both enumerations, so each is checked by name to show that they
  // were not swapped.
  EXPECT_EQ(failed.code, rt::ErrorCode::RoomNotFound);
  EXPECT_EQ(failed.op, Operation::JoinRoom);
  auto pong = std::get<rt::PongMsg>(*rt::DecodeHubMessage(rt::EncodeHubMessage(messages[10])));
  EXPECT_EQ(pong.sentAt, 1234.0625);
  EXPECT_EQ(pong.hubTime, 88.5);
}

TEST(HubMessageBytes, HostileClientBytesAreRefusedWithAReason) {
  // As the bytes are laid out, offset 1 holds the message kind and offset 2 the flag. The patched
  // cases below rely on this: 0x09 at offset 1 gives kind 9, 0xff there is read as signed and
  // gives -1, and 0x01 at offset 2 puts an integer where a bool belongs.
  auto leave = rt::EncodeClientMessage(Upstream(LeaveRoomOp{false}));  // [3, false]
  auto ping = rt::EncodeClientMessage(rt::PingMsg{1.0});
  auto nanPing = ping;
  // The time is the last field and takes eight bytes. Setting them all to 0xff gives a double with
  // a full exponent and a non-zero fraction, which is a NaN.
  for (std::size_t i = ping.size() - 8; i < ping.size(); ++i) nanPing[i] = 0xff;
  auto withTrailing = leave;
  // The message before this byte is complete and valid, so the decoder must also check that
  // nothing is left over.
  withTrailing.push_back(0xc0);
  // A float is refused as a player property, although the round trip above carries a double as a
  // room property.
  auto floatProperty = rt::EncodeClientMessage(Upstream(JoinRoomOp{"r", "n", {{"x", 1.5f}}, ""}));
  auto longName = rt::EncodeClientMessage(Upstream(JoinRoomOp{std::string(300, 'r'), "n", {}, ""}));
  // The encoder does not check ranges, which lets the test build a well-formed message with a
  // forbidden event code.
  auto badEvent = rt::EncodeClientMessage(Upstream(rt::Record(rt::EventRecord{1, 250, {}, {}, {}})));
  rt::RoomOptions manyKeys;
  // Keys k0 to k64, which makes 65.
  for (int i = 0; i < 65; ++i) manyKeys.customRoomPropertiesForLobby.push_back("k" + std::to_string(i));
  auto tooManyKeys = rt::EncodeClientMessage(Upstream(CreateRoomOp{"r", manyKeys, "n", {}, ""}));

  const RefusedBytes cases[] = {
      {"empty", {}, "truncated"},
      {"a map", {0x80}, "expected a array"},
      {"empty array", {0x90}, "empty message"},
      {"unknown kind", Patched(leave, 1, 0x09), "unknown message kind 9"},
      {"negative kind", Patched(leave, 1, 0xff), "unknown message kind -1"},
      {"fields missing", {0x91, 0x03}, "wrong field count"},
      {"wrong kind of field", Patched(leave, 2, 0x01), "expected a bool"},
      {"disconnect cause 9", {0x92, 0x04, 0x09}, "out of range"},
      {"trailing bytes", withTrailing, "trailing"},
      {"ping time not a number", nanPing, "finite"},
      {"float player property", floatProperty, "is a float"},
      {"room name of 300 bytes", longName, "text of 300"},
      {"event code out of range", badEvent, "event code 250"},
      {"65 lobby keys", tooManyKeys, "array of 65"},
  };
  realtime_test::ExpectRefused(cases, rt::DecodeClientMessage);
}

TEST(HubMessageBytes, HostileHubBytesAreRefusedWithAReason) {
  auto failed = rt::EncodeHubMessage(Downstream(OpFailedMsg{Operation::JoinRoom, rt::ErrorCode::RoomFull, "full"}));
  RoomEnteredMsg big;
  // The members are default-constructed; the refusal is expected to name their number, not their
  // content.
  big.members.resize(1025);
  auto tooManyMembers = rt::EncodeHubMessage(Downstream(big));
  auto longReason = rt::EncodeHubMessage(Downstream(OpFailedMsg{Operation::JoinRoom, rt::ErrorCode::RoomFull,
                                                                std::string(2000, 'x')}));
  // Offset 2 of the failure message is the operation. The error code case is written by hand to
  // carry 65536, one more than 16 bits hold: cut down to 16 bits it would turn into 0 and pass for
  // another code.
  const RefusedBytes cases[] = {
      {"operation 7", Patched(failed, 2, 0x07), "out of range"},
      {"error code beyond 16 bits", {0x94, 0x02, 0x01, 0xce, 0x00, 0x01, 0x00, 0x00, 0xa0}, "error code 65536"},
      {"1025 members", tooManyMembers, "array of 1025"},
      {"reason of 2000 bytes", longReason, "text of 2000"},
      {"a record that is not one", {0x92, 0x06, 0xc0}, "expected a array"},
      {"unknown record kind", {0x92, 0x06, 0x91, 0x2a}, "unknown record kind 42"},
  };
  // The decoder is passed in, so both directions are held to the same check.
  realtime_test::ExpectRefused(cases, rt::DecodeHubMessage);
}

}  // namespace
