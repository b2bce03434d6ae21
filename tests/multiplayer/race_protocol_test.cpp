// The race protocol between members of one room on the in-process hub: the
// master's map and start reach the others; what only the master may send is
// refused from anyone else, and a member is ready once.

#include <gtest/gtest.h>

#include <functional>
#include <memory>

#include "core/event_controller.h"
#include "multiplayer/norvan_event_controller.h"
#include "multiplayer/race_event_code.h"
#include "platform/engine/game_object.h"
#include "platform/realtime/realtime_client.h"
#include "platform/realtime/room_hub.h"
#include "support/engine_driver.h"

namespace {

namespace rt = platform::realtime;
namespace en = platform::engine;
using multiplayer::NorvanEventController;
using multiplayer::RaceEventCode;

// Two or three clients meet in one room on a shared in-process hub, and the test watches what the
// master's event controller accepts and refuses. Member connects a client, the test creates or
// joins the room, and Controller then attaches the protocol to that client. The hub, the clients
// and the frames run on one fake clock, so nothing moves unless RunUntil or the driver steps it.
// The finishes list is shared by the controllers of a test, so an entry does not tell which of
// them reported it.
class RaceProtocol : public ::testing::Test {
 protected:
  RaceProtocol() : hub_(Options(driver_)) {}
  static rt::HubOptions Options(test_support::EngineDriver& d) {
    rt::HubOptions o;
    o.clock = &d.Clock();
    o.encodeRecords = true;
    return o;
  }
  // The condition is checked before each frame and once more after the last, so one that already
  // holds costs no frame.
  bool RunUntil(const std::function<bool()>& done, int frames = 600) {
    for (int i = 0; i < frames; ++i) {
      if (done()) return true;
      driver_.Frame();
    }
    return done();
  }
  // The pointer is borrowed: clients_ owns the client, and a growing vector moves only the
  // unique_ptr, so earlier pointers stay valid until TearDown.
  rt::IRealtimeClient* Member(const std::string& nick) {
    rt::ClientOptions o;
    o.clock = &driver_.Clock();
    o.nickName = nick;
    auto c = rt::CreateClient(&hub_, o);
    c->ConnectUsingSettings();
    EXPECT_TRUE(RunUntil([&] { return c->IsConnectedAndReady(); }));
    clients_.push_back(std::move(c));
    return clients_.back().get();
  }
  NorvanEventController* Controller(rt::IRealtimeClient* client, const std::string& name) {
    auto* go = en::GameObject::Create(name);
    // Kept inactive while the fields are filled, so the component has its client and callbacks
    // when it is activated.
    go->SetActive(false);
    auto* c = go->AddComponent<NorvanEventController>();
    c->client = client;
    c->isRaceCar = [](const std::string& car) { return car == "Player"; };
    c->playerFinished = [this](const std::string& car) { finishes.push_back(car); };
    go->SetActive(true);
    objects_.push_back(go);
    return c;
  }
  // The components go before the clients they point at.
  void TearDown() override {
    for (en::GameObject* go : objects_) en::Object::DestroyImmediate(go);
    clients_.clear();
    core::EventController::RemoveAll();
  }

  // Declared before the hub and the clients, which get the address of its clock; members are
  // destroyed in reverse order, so the clock outlives them.
  test_support::EngineDriver driver_;
  rt::RoomHub hub_;
  std::vector<std::string> finishes;
  std::vector<en::GameObject*> objects_;
  std::vector<std::unique_ptr<rt::IRealtimeClient>> clients_;
};

TEST_F(RaceProtocol, OnlyTheMasterHandsOverAndStartsAndEachMemberIsReadyOnce) {
  auto master = Member("m");
  auto other = Member("o");
  master->CreateRoom("race", {});
  ASSERT_TRUE(RunUntil([&] { return master->InRoom(); }));
  other->JoinRoom("race");
  // Both views are awaited: the joiner's own state and the master's player list.
  ASSERT_TRUE(RunUntil([&] { return other->InRoom() && master->PlayerList().size() == 2; }));

  NorvanEventController* m = Controller(master, "MasterEvents");
  NorvanEventController* o = Controller(other, "OtherEvents");
  ASSERT_TRUE(RunUntil([&] { return m->raceStartSent && o->raceStarted && o->mapReceived; }));
  // The master counts itself: "m" and "o" make two.
  EXPECT_EQ(m->readyMembers.size(), 2u);

  // A member that is not master: map, chunks, start and standings refused;
  // a second ready refused; a finish of an unknown car refused.
  const int before = m->refusedEvents;
  // Sent to the master alone, so its counter sees each of these events once, and uncached, so none
  // stays in the room.
  const rt::RaiseEventOptions toMaster{rt::ReceiverGroup::MasterClient, rt::EventCaching::DoNotCache};
  other->RaiseEvent(static_cast<int>(RaceEventCode::TrackMap), {std::string("{}")}, toMaster);
  // A complete track in one part, index 0 of 1, so the sender is what is wrong with it and not the
  // numbering.
  other->RaiseEvent(static_cast<int>(RaceEventCode::TrackPart),
                    {std::string(R"({"partsCount":1,"currentPartInd":0,"trackString":"{}"})")}, toMaster);
  other->RaiseEvent(static_cast<int>(RaceEventCode::RaceStart), {}, toMaster);
  other->RaiseEvent(static_cast<int>(RaceEventCode::Standings), {std::string(R"({"Player":1.0})")}, toMaster);
  other->RaiseEvent(static_cast<int>(RaceEventCode::PlayerReady), {}, toMaster);
  other->RaiseEvent(static_cast<int>(RaceEventCode::PlayerFinished), {std::string("Nobody"), true}, toMaster);
  // The one valid event goes last as a marker: once it shows up in finishes, the six sent before
  // it have been handled, given that one sender's events arrive in order.
  other->RaiseEvent(static_cast<int>(RaceEventCode::PlayerFinished), {std::string("Player"), true}, toMaster);
  ASSERT_TRUE(RunUntil([&] { return !finishes.empty(); }));
  // Map, part, start, standings, second ready and the finish of "Nobody" make 6; the finish of
  // "Player" adds nothing.
  EXPECT_EQ(m->refusedEvents - before, 6);
  EXPECT_EQ(finishes, std::vector<std::string>{"Player"});
  EXPECT_EQ(m->readyMembers.size(), 2u);
}

TEST_F(RaceProtocol, ALeaverNoLongerHoldsTheStartBack) {
  auto master = Member("m");
  auto other = Member("o");
  auto third = Member("t");
  master->CreateRoom("race", {});
  ASSERT_TRUE(RunUntil([&] { return master->InRoom(); }));
  other->JoinRoom("race");
  third->JoinRoom("race");
  ASSERT_TRUE(RunUntil([&] { return master->PlayerList().size() == 3; }));
  NorvanEventController* m = Controller(master, "MasterEvents");
  // Two of the three members get a controller, so at most two can report ready while the room
  // counts three.
  Controller(other, "OtherEvents");
  // The third member never reports ready: no start while it is in the room.
  driver_.RunFor(1.0);
  EXPECT_FALSE(m->raceStartSent);
  third->LeaveRoom();
  // With the third gone, the two ready members are the whole room and the start goes out with no
  // further ready event.
  EXPECT_TRUE(RunUntil([&] { return m->raceStartSent; }));
}

}  // namespace
