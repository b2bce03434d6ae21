// A hub with a gate, as the game server runs it: a room is entered only with
// a ticket for it, under the ticket's name, only the owner's ticket creates
// it, and the gate hears once when an admitted member is gone.

#include <gtest/gtest.h>

#include <map>
#include <optional>
#include <utility>
#include <vector>

#include "room_fixture.h"

namespace realtime_test {
namespace {

// The field order carries meaning: the gate's callbacks use driver_, tickets_ and gone_, so these
// are built before hub_ and outlive it, and the clients come last.
class RoomGateTest : public ::testing::Test {
 protected:
  RoomGateTest() : hub_(Gated()) {}
  ~RoomGateTest() override { members_.clear(); }

  rt::HubOptions Gated() {
    rt::HubOptions o;
    o.clock = &driver_.Clock();
    // An empty result refuses entry. Both the room name and the ticket must be known; the
    // admission found carries the identity, the name and whether the holder is the owner.
    o.admit = [this](const std::string& room, const std::string& ticket) -> std::optional<rt::Admission> {
      auto it = tickets_.find(ticket);
      if (room != "r" || it == tickets_.end()) return std::nullopt;
      return it->second;
    };
    // Each call is appended, so a second notice for the same member would show up in the list.
    o.memberGone = [this](const std::string& room, std::int64_t identity) { gone_.emplace_back(room, identity); };
    return o;
  }
  Member& Connected(const std::string& ticket) {
    auto m = std::make_unique<Member>();
    rt::ClientOptions o;
    o.clock = &driver_.Clock();
    // All clients claim the same name, so any other name seen in the room must come from a ticket.
    o.nickName = "claimed";
    m->client = rt::CreateClient(&hub_, o);
    m->client->AddCallbackTarget(&m->rec);
    m->client->SetRoomTicket(ticket);
    m->client->ConnectUsingSettings();
    members_.push_back(std::move(m));
    Member& added = *members_.back();
    EXPECT_TRUE(RunUntil([&] { return added.rec.Has("connected"); }));
    return added;
  }
  bool RunUntil(const std::function<bool()>& done, int frames = 600) {
    for (int i = 0; i < frames && !done(); ++i) driver_.Frame();
    return done();
  }

  test_support::EngineDriver driver_;
  std::map<std::string, rt::Admission> tickets_ = {{"t-owner", {1001, "Ann", true}}, {"t-joiner", {1002, "Bob", false}}};
  std::vector<std::pair<std::string, std::int64_t>> gone_;
  rt::RoomHub hub_;
  std::vector<std::unique_ptr<Member>> members_;
};

TEST_F(RoomGateTest, TicketsDecideWhoEntersUnderWhichNameAndTheGateHearsEachGoingOnce) {
  rt::RoomOptions race;
  race.playerTtlMs = 100;
  Member& early = Connected("t-joiner");
  // The call returns true because the request was sent; the gate's refusal arrives later as a
  // callback.
  ASSERT_TRUE(early->CreateRoom("r", race));
  ASSERT_TRUE(RunUntil([&] { return early.rec.Has("create failed -2"); })) << "a joiner's ticket creates nothing";
  Member& owner = Connected("t-owner");
  ASSERT_TRUE(owner->CreateRoom("r", race));
  ASSERT_TRUE(RunUntil([&] { return owner.rec.Has("joined"); }));
  EXPECT_EQ(owner->LocalPlayer()->nickName, "Ann") << "the ticket's name, not the claim";

  // An empty ticket is not in the table, so the named join is refused. The random join fails with
  // a code of its own.
  Member& stranger = Connected("");
  ASSERT_TRUE(stranger->JoinRoom("r"));
  ASSERT_TRUE(RunUntil([&] { return stranger.rec.Has("join failed -2"); }));
  ASSERT_TRUE(stranger->JoinRandomRoom());
  ASSERT_TRUE(RunUntil([&] { return stranger.rec.Has("random failed 32760"); }));
  // The ticket that could not create the room is good for joining it. The joiner becomes number 2,
  // so the refused attempts used up no number.
  ASSERT_TRUE(early->JoinRoom("r"));
  ASSERT_TRUE(RunUntil([&] { return early.rec.Has("joined") && owner.rec.Has("entered 2"); }));
  EXPECT_EQ(owner->GetPlayer(2)->nickName, "Bob");
  // The ticket is valid, but its holder is still inside.
  Member& twin = Connected("t-joiner");
  ASSERT_TRUE(twin->JoinRoom("r"));
  ASSERT_TRUE(RunUntil([&] { return twin.rec.Has("join failed -2"); })) << "one ticket, one member";
  // Refused clients were never members, so the gate has heard of no departure.
  EXPECT_TRUE(gone_.empty());

  // Dropped: inactive at once, gone after the time-to-live; heard once.
  early->SimulateConnectionLoss();
  // The owner hears this when the member turns inactive. The second that follows is ten times the
  // 100 ms time-to-live, enough for a repeated notice to appear too.
  ASSERT_TRUE(RunUntil([&] { return owner.rec.Has("gone 2"); }));
  driver_.RunFor(1.0);
  owner->LeaveRoom();
  ASSERT_TRUE(RunUntil([&] { return owner.rec.Has("left"); }));
  // Comparing the whole list checks the order, the joiner before the owner, and that each appears
  // once.
  EXPECT_EQ(gone_, (std::vector<std::pair<std::string, std::int64_t>>{{"r", 1002}, {"r", 1001}}));
}

}  // namespace
}  // namespace realtime_test
