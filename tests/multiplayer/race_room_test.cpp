// Four racers of one line-up on the in-process hub, from the race loader to
// the race: the owner creates the room and the others join (retrying while
// it does not exist yet), the waiting room's master writes the grid and takes
// everyone into the race once all are ready; then the track goes over whole
// and in chunks, the start and the finishes reach everyone, a late joiner
// gets the map from the room's cache and the master's leaving hands its
// duties on once.

#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "core/event_controller.h"
#include "core/event_message.h"
#include "multiplayer/master_client_transfer.h"
#include "multiplayer/norvan_event_controller.h"
#include "multiplayer/offline_race_server.h"
#include "multiplayer/race_event_code.h"
#include "multiplayer/network_controller.h"
#include "multiplayer/race_loader.h"
#include "multiplayer/waiting_room_controller.h"
#include "platform/engine/game_object.h"
#include "platform/engine/scene_manager.h"
#include "platform/engine/time.h"
#include "platform/realtime/realtime_client.h"
#include "platform/realtime/room_hub.h"
#include "support/engine_driver.h"

namespace {

namespace rt = platform::realtime;
namespace en = platform::engine;
using namespace multiplayer;

// Up to four racers run through loader, waiting room and race on one hub, each with its own
// client, offline server and record of the scenes, popups, finishes and map it was given.
// StartLoaders begins the path; the session's loadScene callback builds the waiting room when it
// is asked for, and Events adds the race's controllers once a racer has reached the race. The ids,
// names and tickets in the hub's admission and in LineUp have to agree, so a change to one needs
// the other. Callbacks keep references to a racer, so it must stay at one address until its
// components are gone.
struct Racer {
  std::unique_ptr<rt::IRealtimeClient> client;
  OfflineRaceServer server;
  std::vector<std::string> scenes;  // scenes this racer was asked to load
  // Scaled game time at which the waiting room was asked for; it stays -1 until then.
  double waitingRoomAt = -1.0;
  std::vector<std::string> popups;
  // Null until Events has run. The component belongs to its game object, so the pointer is only
  // good while that object lives.
  NorvanEventController* events = nullptr;
  std::vector<std::string> finishes;
  std::string map;
};

class RaceRoomFlow : public ::testing::Test {
 protected:
  RaceRoomFlow() : hub_(Options(driver_)) {}
  // Components point at the clients and their callbacks write into the racers, so the objects go
  // first, while both still exist.
  ~RaceRoomFlow() override {
    for (en::GameObject* go : objects_) en::Object::DestroyImmediate(go);
    racers_.clear();
    core::EventController::RemoveAll();
  }
  // As the game server's hub: a racer gets in only with its line-up's
  // ticket ("ticket-<index>" for room 12345), under the name it names.
  static rt::HubOptions Options(test_support::EngineDriver& d) {
    rt::HubOptions o;
    o.clock = &d.Clock();
    o.encodeRecords = true;
    o.admit = [](const std::string& room, const std::string& ticket) -> std::optional<rt::Admission> {
      // The prefix "ticket-" has 7 characters, so a length of 8 leaves room for one digit:
      // "ticket-3" passes and "ticket-10" does not. Searching backwards from position 0 matches
      // the prefix at the very start only.
      if (room != "dev_12345" || ticket.size() != 8 || ticket.rfind("ticket-", 0) != 0) return std::nullopt;
      const int index = ticket.back() - '0';
      // Ticket "ticket-2" gives index 2, hence id 13 and the name "racer3"; the last flag is true
      // for index 0 alone.
      return rt::Admission{11 + index, "racer" + std::to_string(index + 1), index == 0};
    };
    return o;
  }
  // The condition runs before each frame and again on return, so it should only look at state and
  // not change it.
  bool RunUntil(const std::function<bool()>& done, int frames = 1200) {
    for (int i = 0; i < frames && !done(); ++i) driver_.Frame();
    return done();
  }
  // Built afresh at each call, so withoutTicket_ is read when a component asks and not when the
  // session is made. The four users are listed however many racers the test really adds.
  services::MatchmakingStartData LineUp(int index) const {
    services::MatchmakingStartData d;
    // The bare name: the hub admits to "dev_12345", so the prefix is added on the way to the
    // client.
    d.roomName = "12345";
    d.roomOwner = index == 0;
    d.roomTicket = withoutTicket_.contains(index) ? "" : "ticket-" + std::to_string(index);
    for (int i = 0; i < 4; ++i) {
      services::MatchmakingUser u;
      u.id = 11 + i;
      u.name = "racer" + std::to_string(i + 1);
      u.exp = 100 * i;
      d.users.push_back(u);
    }
    return d;
  }
  // Each component gets its own session, but the sessions of one racer share its client, server
  // and records through r. The racer is captured by reference, which holds because racers_ keeps
  // it on the heap.
  RoomSession Session(Racer& r, int index) {
    RoomSession s;
    s.client = r.client.get();
    s.server = &r.server;
    s.lineUp = [this, index] { return LineUp(index); };
    s.inTestMode = [] { return true; };
    s.playerName = [index] { return "racer" + std::to_string(index + 1); };
    s.raceVictory = [] { return 0; };
    // Only the kind is recorded; the callback passed along is dropped, so nothing that would
    // follow the popup runs here.
    s.castDisconnectPopup = [&r](const std::string& kind, std::function<void()>) { r.popups.push_back(kind); };
    s.loadScene = [this, &r, index](const std::string& scene, bool) {
      r.scenes.push_back(scene);
      // The waiting room is the one scene that gets a real object here; other names are just
      // recorded. The time is taken before activation, so the room's own delays count from it.
      if (scene == "WaitingRoomScene") {
        r.waitingRoomAt = en::Time::ScaledTimeAsDouble();
        auto* go = en::GameObject::Create("WaitingRoom" + std::to_string(index));
        go->SetActive(false);
        // Session calls itself through this callback, and only when the scene is asked for, so
        // there is no endless recursion.
        go->AddComponent<WaitingRoomController>()->session = Session(r, index);
        go->SetActive(true);
        objects_.push_back(go);
      }
    };
    s.isSceneLoaded = [](const std::string&) { return false; };
    return s;
  }
  // The id 11 + index matches both the hub's admission and the line-up: index 1 is user 12 in all
  // three.
  Racer& AddRacer(int index) {
    auto r = std::make_unique<Racer>();
    rt::ClientOptions o;
    o.clock = &driver_.Clock();
    r->client = rt::CreateClient(&hub_, o);
    r->server.userId = 11 + index;
    // Taken before the move; moving the unique_ptr leaves the racer where it is, so the scene
    // loader's pointer stays good.
    Racer* raw = r.get();
    r->client->SetSceneLoader([raw](const std::string& scene) {
      raw->scenes.push_back(scene);
      auto op = std::make_shared<en::AsyncOperation>();
      // Completed before it is returned, so the client has no load to wait for.
      op->Complete();
      return op;
    });
    racers_.push_back(std::move(r));
    return *raw;
  }
  // Both loaders sit on one object and become active together, after each has its session.
  void StartLoaders(Racer& r, int index) {
    auto* go = en::GameObject::Create("RaceLoader" + std::to_string(index));
    go->SetActive(false);
    go->AddComponent<RaceLoader>()->session = Session(r, index);
    go->AddComponent<NetworkController>()->session = Session(r, index);
    go->SetActive(true);
    objects_.push_back(go);
  }
  // The racer should already be in the room or on its way into the race scene. r.events is set
  // only after activation, so a callback that runs during activation must not rely on it.
  NorvanEventController* Events(Racer& r, const std::string& map) {
    auto* go = en::GameObject::Create("Events");
    go->SetActive(false);
    auto* c = go->AddComponent<NorvanEventController>();
    c->client = r.client.get();
    // The text is captured by value, so it outlives the caller's string.
    c->mapText = [map] { return map; };
    c->mapApplied = [&r](const std::string& json) { r.map = json; };
    c->isRaceCar = [](const std::string& name) { return name.rfind("racer", 0) == 0; };
    c->playerFinished = [&r](const std::string& name) { r.finishes.push_back(name); };
    go->AddComponent<MasterClientTransfer>()->client = r.client.get();
    go->SetActive(true);
    objects_.push_back(go);
    r.events = c;
    return c;
  }
  static bool Loaded(const Racer& r, const std::string& scene) {
    for (const auto& s : r.scenes)
      if (s == scene) return true;
    return false;
  }
  // A block map of `blocks` plain blocks as the master's generator writes it.
  static std::string MapOf(int blocks) {
    // Entry "0" is null and the blocks count from 1, so MapOf(20) has 21 entries. The size grows
    // with the count, and the tests use that to choose between a chunked and a whole map.
    std::string json = "{\"0\":null";
    for (int i = 1; i <= blocks; ++i)
      json += ",\"" + std::to_string(i) +
              "\":{\"name\":\"BlockCommonCornerA\",\"nextConnectionPoint\":2,\"currentConnectionPoint\":1,"
              "\"obstacleSettings\":null,\"coinsSettings\":null,\"bostSettings\":null,\"coinPositionSettings\":null,"
              "\"barriersNewState\":true,\"blockerNewState\":false,\"conesNewState\":false,\"barriersState\":3,"
              "\"blockerState\":1,\"conesState\":1,\"coinCols\":0,\"trafficCarState\":false,"
              "\"trafficCarSpeedMultiplayer\":0.0}";
    return json + "}";
  }

  test_support::EngineDriver driver_;
  rt::RoomHub hub_;
  // Indexes whose line-up carries no ticket of their own; fill it before their loaders start.
  std::set<int> withoutTicket_;
  // Held by pointer so that adding a racer does not move the ones callbacks already refer to.
  std::vector<std::unique_ptr<Racer>> racers_;
  std::vector<en::GameObject*> objects_;
};

TEST_F(RaceRoomFlow, FourRacersFromTheLoaderIntoTheRaceAndThroughIt) {
  for (int i = 0; i < 4; ++i) AddRacer(i);
  // The joiners first: their joins fail until the owner's room exists.
  for (int i = 1; i < 4; ++i) StartLoaders(*racers_[static_cast<std::size_t>(i)], i);
  // Half a second without an owner makes the joiners meet a missing room first.
  driver_.RunFor(0.5);
  StartLoaders(*racers_[0], 0);
  ASSERT_TRUE(RunUntil([&] {
    for (auto& r : racers_)
      if (!Loaded(*r, "RaceScene")) return false;
    return true;
  }));
  Racer& owner = *racers_[0];
  const rt::RoomInfo* room = owner.client->CurrentRoom();
  ASSERT_NE(room, nullptr);
  EXPECT_EQ(room->name, "dev_12345");
  EXPECT_TRUE(RunUntil([&] { return !owner.client->CurrentRoom()->IsOpen(); })) << "closed before the race";
  for (int i = 0; i < 4; ++i)
    EXPECT_EQ(rt::ValueAs<std::int32_t>(room->CustomProperties().at("startPlace" + std::to_string(i))), i);
  // The owner's user id, 11 + 0.
  EXPECT_EQ(rt::ValueAs<std::int32_t>(room->CustomProperties().at("MasterId")), 11);
  for (int i = 1; i < 4; ++i) {
    const Racer& j = *racers_[static_cast<std::size_t>(i)];
    // A tenth below the 3 s leaves slack for frame steps and rounding. A joiner that never got a
    // waiting room keeps -1 and fails here too.
    EXPECT_GE(j.waitingRoomAt - owner.waitingRoomAt, 2.9) << "a joiner waits 3 s";
    EXPECT_TRUE(j.popups.empty());
  }

  // The race: a map needing three chunks goes over and is rebuilt in order.
  const std::string map = MapOf(120);
  // Guards the test's own premise: if a block's text shrinks, this fails before the count of three
  // parts does. With 120 blocks the sum is about 88,600.
  ASSERT_GT(2 * map.size() + 4, 60000u);
  for (auto& r : racers_) Events(*r, map);
  ASSERT_TRUE(RunUntil([&] {
    for (auto& r : racers_)
      if (!r->events->raceStarted) return false;
    return true;
  }));
  // Starts at 1 because the owner is where the map comes from; the others must have it character
  // for character.
  for (std::size_t i = 1; i < 4; ++i) {
    EXPECT_EQ(racers_[i]->map, map) << "racer " << i;
    EXPECT_EQ(racers_[i]->events->trackParts.size(), 3u);
  }
  EXPECT_EQ(owner.events->readyMembers.size(), 4u);

  // Each racer's finish reaches the three others.
  for (std::size_t i = 0; i < 4; ++i)
    racers_[i]->client->RaiseEvent(static_cast<int>(RaceEventCode::PlayerFinished),
                                   {"racer" + std::to_string(i + 1), true}, {rt::ReceiverGroup::Others});
  // A sender does not get its own event, so each of the four lists ends at 3.
  ASSERT_TRUE(RunUntil([&] {
    for (auto& r : racers_)
      if (r->finishes.size() != 3) return false;
    return true;
  }));

  // The master leaves mid-race: one new master, told once.
  int becameMaster = 0;
  auto count = [&becameMaster] { ++becameMaster; };
  // The event controller is shared by all racers in the process, so the counter adds up their
  // notices: two racers told, or one told twice, would both give 2.
  core::EventController::AddListener(core::EventMessage::OnLocalClientBecomeMaster, this, count);
  owner.client->LeaveRoom();
  ASSERT_TRUE(RunUntil([&] { return racers_[1]->client->IsMasterClient(); }));
  // Keeps stepping after the handover so that a second notice would have time to show.
  driver_.RunFor(0.5);
  EXPECT_EQ(becameMaster, 1);
  // The listener refers to a local counter, so it has to go before the test returns.
  core::EventController::RemoveListener(core::EventMessage::OnLocalClientBecomeMaster, this, count);
}

TEST_F(RaceRoomFlow, ALateJoinerTakesTheWholeMapFromTheRoomCache) {
  Racer& master = AddRacer(0);
  master.client->ConnectUsingSettings();
  ASSERT_TRUE(RunUntil([&] { return master.client->IsConnectedAndReady(); }));
  rt::RoomOptions options;
  options.cleanupCacheOnLeave = false;
  // The hub checks the ticket when a client enters, so it is set before the create, and likewise
  // before the late join.
  master.client->SetRoomTicket("ticket-0");
  master.client->CreateRoom("dev_12345", options);
  ASSERT_TRUE(RunUntil([&] { return master.client->InRoom(); }));
  master.client->SetAutomaticallySyncScene(true);
  master.client->LoadLevel("RaceScene");
  const std::string map = MapOf(20);
  // 20 blocks give about 14,800 here, well under the bound.
  ASSERT_LT(2 * map.size() + 4, 32768u) << "small enough to go whole too";
  Events(master, map);
  ASSERT_TRUE(RunUntil([&] { return master.events->raceStartSent; })) << "alone: the master starts at once";

  Racer& late = AddRacer(1);
  late.client->ConnectUsingSettings();
  ASSERT_TRUE(RunUntil([&] { return late.client->IsConnectedAndReady(); }));
  // It follows the master into the race scene, whose start steps run
  // before the room's held events reach it.
  late.client->SetAutomaticallySyncScene(true);
  // Replaces the loader from AddRacer, and must be set before the join. Events runs inside the
  // load, so the controller exists before the operation is reported complete.
  late.client->SetSceneLoader([this, &late, map](const std::string& scene) {
    late.scenes.push_back(scene);
    Events(late, map);
    auto op = std::make_shared<en::AsyncOperation>();
    op->Complete();
    return op;
  });
  late.client->SetRoomTicket("ticket-1");
  late.client->JoinRoom("dev_12345");
  ASSERT_TRUE(RunUntil([&] { return late.client->InRoom(); }));
  EXPECT_TRUE(Loaded(late, "RaceScene"));
  ASSERT_TRUE(RunUntil([&] { return late.events->mapReceived; }));
  EXPECT_EQ(late.map, map);
  driver_.RunFor(0.5);
  // Checked after another half second, so that events still on their way count as well.
  EXPECT_EQ(late.events->refusedEvents, 0);
}

TEST_F(RaceRoomFlow, RefusedJoinsShareTheTriesWithCreatesAndEndInTheRoomDeadPopup) {
  Racer& joiner = AddRacer(1);
  StartLoaders(joiner, 1);  // no owner ever creates the room
  ASSERT_TRUE(RunUntil([&] { return !joiner.popups.empty(); }, 60 * 20));
  // Exactly one popup: the tries end together, not once for each refused join.
  EXPECT_EQ(joiner.popups, std::vector<std::string>{"MMTIMEOUT"});
  EXPECT_FALSE(Loaded(joiner, "WaitingRoomScene"));
}

TEST_F(RaceRoomFlow, TheLoaderPresentsItsTicketAndARacerWithoutOneStaysOut) {
  Racer& owner = AddRacer(0);
  Racer& joiner = AddRacer(1);
  Racer& stranger = AddRacer(2);
  // Before StartLoaders, since the line-up is read when the loader asks for it.
  withoutTicket_.insert(2);
  StartLoaders(owner, 0);
  StartLoaders(joiner, 1);
  StartLoaders(stranger, 2);
  ASSERT_TRUE(RunUntil([&] { return Loaded(owner, "WaitingRoomScene") && Loaded(joiner, "WaitingRoomScene"); }));
  ASSERT_TRUE(RunUntil([&] { return !stranger.popups.empty(); }, 60 * 20));
  EXPECT_EQ(stranger.popups, std::vector<std::string>{"MMTIMEOUT"});
  EXPECT_FALSE(Loaded(stranger, "WaitingRoomScene"));
  // The owner and the joiner; the stranger never appears in the room.
  EXPECT_EQ(owner.client->PlayerList().size(), 2u);
}

// The waiting room comes in while the loader still lives, and the loader's
// scene goes after: a room dying then still reaches the waiting room.
TEST_F(RaceRoomFlow, ARoomThatDiesOnceTheLoaderHasGoneEndsInTheWaitingRoomsPopup) {
  Racer& owner = AddRacer(0);
  StartLoaders(owner, 0);
  ASSERT_TRUE(RunUntil([&] { return Loaded(owner, "WaitingRoomScene"); }));
  driver_.RunFor(0.1);
  // StartLoaders stored it before the waiting room was added in a later frame, so it is the first
  // entry.
  en::Object::DestroyImmediate(objects_.front());  // the "RaceLoader" scene's object
  // Taken off the list so that the destructor does not destroy it again.
  objects_.erase(objects_.begin());
  owner.server.RoomDead.Raise("roomTimeout");
  // Read with no frame in between, so the waiting room answers within the raise itself. A single
  // entry also shows that the destroyed loader no longer answers.
  EXPECT_EQ(owner.popups, std::vector<std::string>{"MMTIMEOUT"});
}

}  // namespace
