// The race's cars from the line-up: the members' own cars, the master's bots
// in the slots after the members, and the bots' cars by the player's level.

#include "multiplayer/players_instantiator.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "core/event_controller.h"
#include "core/player_prefs_helper.h"
#include "multiplayer/race_scene.h"
#include "platform/engine/game_object.h"
#include "platform/engine/log.h"
#include "platform/engine/transform.h"
#include "platform/realtime/realtime_client.h"
#include "platform/realtime/room_hub.h"
#include "platform/render/mesh_renderer.h"
#include "race/car_controller.h"
#include "race/content/car_content.h"
#include "services/car_paint_storage_so.h"
#include "room_members_fixture.h"
#include "support/engine_driver.h"

namespace {

namespace rt = platform::realtime;
namespace en = platform::engine;
using multiplayer::PlayersInstantiator;

// A line-up entry for the tests. Members are given positive ids and a name such as "Racer501",
// bots negative ids and an empty name, and later checks tell the two apart by the sign of the id.
services::MatchmakingUser Racer(int id, bool bot) {
  services::MatchmakingUser u;
  u.id = id;
  u.isBot = bot;
  u.name = bot ? "" : "Racer" + std::to_string(id);
  return u;
}

// Stands up the spawn points, the car content and the paint palette, and lets a test add spawners
// for one or more members of the same room. The points lie 10 apart on the x axis, so a car's x
// tells which one it took: x = 30 is point 3.
class PlayersInstantiatorTest : public multiplayer_test::RoomMembersTest {
 protected:
  PlayersInstantiatorTest() {
    core::PlayerPrefsHelper::SetInt("tutor", 0);
    race::content::RegisterCarContent();
    services::CarPaintStorageSO::RegisterDefault();
    for (int i = 0; i < 4; ++i) {
      auto* point = en::GameObject::Create("SpawnPoint" + std::to_string(i))->GetTransform();
      point->SetPosition({10.0f * static_cast<float>(i), 0.0f, 0.0f});
      spawnPoints_.emplace_back(point);
    }
  }
  // A derived destructor's body runs before the base fixture is torn down, so the spawners are
  // destroyed, at once rather than later, while the base is still whole.
  ~PlayersInstantiatorTest() override {
    // The spawners hold their client; they go first.
    for (auto* go : spawnerObjects_) en::Object::DestroyImmediate(go);
  }
  // Each call adds one more client to the room, with the car factory installed on it. The empty
  // scene context is static, so it outlives the clients however the factory holds on to it.
  rt::IRealtimeClient* Member() {
    // No race scene is built here: the cars get no race context.
    static const multiplayer::RaceSceneContext kNoScene;
    return RoomMembersTest::Member([](rt::IRealtimeClient& c) { multiplayer::InstallCarFactory(c, kNoScene); });
  }
  // The key's number is the slot and the value is the spawn point: {2, 0, 3, 1} becomes
  // startPlace0 = 2, startPlace1 = 0 and so on. The explicit 32-bit type fixes which kind of value
  // the property holds.
  static void WritePlaces(rt::IRealtimeClient* c, const std::vector<int>& places) {
    rt::Properties props;
    for (std::size_t i = 0; i < places.size(); ++i)
      props["startPlace" + std::to_string(i)] = std::int32_t{places[i]};
    c->SetRoomProperties(props);
  }
  // Makes a spawner for one member, with its inputs replaced by fixed answers. The object stays
  // inactive while the component is added and filled in, and is activated last, when client, spawn
  // points and callbacks are in place.
  PlayersInstantiator* Spawner(rt::IRealtimeClient* c, std::vector<services::MatchmakingUser> users, int userId,
                               int level = 3) {
    auto* go = en::GameObject::Create("PlayersInstantiator");
    spawnerObjects_.push_back(go);
    go->SetActive(false);
    auto* spawner = go->AddComponent<PlayersInstantiator>();
    spawner->client = c;
    spawner->_raceSpawnPoints = spawnPoints_;
    services::MatchmakingStartData lineUp;
    lineUp.users = std::move(users);
    // The line-up is captured by copy, so the callback can still answer after this function has
    // returned.
    spawner->lineUp = [lineUp] { return lineUp; };
    spawner->userId = [userId] { return userId; };
    spawner->raceVictory = [] { return 2; };
    spawner->playerLevel = [level] { return level; };
    // All spawners of a test report into the same list, which therefore counts cars made, not cars
    // present in the scene.
    spawner->onCarCreated = [this](race::CarController& car) { created_.push_back(car.TrelkPlayerId); };
    go->SetActive(true);
    return spawner;
  }
  // Finds the cars of every client in the process, so with several members the result mixes owned
  // cars with copies of the others'.
  static std::vector<race::CarController*> Cars() { return en::Object::FindObjectsOfType<race::CarController>(); }
  // Returns the first car with this id, or null. With several members a copy could match as well,
  // so it suits tests with a single client.
  static race::CarController* CarOf(int trelkId) {
    for (auto* car : Cars())
      if (car->TrelkPlayerId == trelkId) return car;
    return nullptr;
  }
  en::Vector3 SpawnAt(int point) const { return spawnPoints_[static_cast<std::size_t>(point)]->Position(); }

  std::vector<en::WeakRef<en::Transform>> spawnPoints_;
  std::vector<en::GameObject*> spawnerObjects_;
  // Cars the spawners made (each member's hub client also holds copies of the others').
  std::vector<int> created_;
};

TEST_F(PlayersInstantiatorTest, TheLineUpsBotsTakeTheSlotsAfterTheMembersAtTheirStartPlaces) {
  rt::IRealtimeClient* master = Member();
  // Slot 0, the member, goes to point 2 at x = 20. The bots follow in slots 1 to 3: -1 to point 0
  // at x = 0, -2 to point 3 at x = 30, and -3 to point 1 at x = 10.
  WritePlaces(master, {2, 0, 3, 1});
  // The bots' car names are read back from the log further down, so the capture has to be open
  // before the first bot is created.
  en::LogCapture log;
  PlayersInstantiator* spawner =
      Spawner(master, {Racer(501, false), Racer(-1, true), Racer(-2, true), Racer(-3, true)}, 501);
  spawner->selectedCar = [] {
    multiplayer::SpawnCar car;
    car.colorId = 5;
    return car;
  };
  ASSERT_TRUE(RunUntil([] { return Cars().size() == 1; }));
  spawner->StartCreateBots();
  spawner->StartCreateBots();  // once per race
  // Waiting for at least four lets the wait end even when there are too many cars. The ten frames
  // after it give a second batch time to appear before the exact count is checked.
  ASSERT_TRUE(RunUntil([] { return Cars().size() >= 4; }));
  driver_.Frames(10);
  ASSERT_EQ(Cars().size(), 4u);
  EXPECT_EQ(created_.size(), 4u);

  // Slot k starts at spawn point places[k]: the member first, then the bots in line-up order.
  const std::map<int, int> pointOf = {{501, 2}, {-1, 0}, {-2, 3}, {-3, 1}};
  for (const auto& [id, point] : pointOf) {
    race::CarController* car = CarOf(id);
    ASSERT_NE(car, nullptr) << id;
    const en::Vector3 at = car->GetTransform()->Position();
    EXPECT_NEAR(at.x, SpawnAt(point).x, 1e-3) << id;
    EXPECT_EQ(car->GetGameObject()->Tag(), id > 0 ? "LocalPlayer" : "Bot") << id;
    if (id < 0) {
      EXPECT_EQ(car->GetGameObject()->Name(), "Bot " + std::to_string(id));
    }
  }
  EXPECT_TRUE(spawner->_oneRealPlayer);
  // One real player: the bots' cars come from the level's tier (3: the low one).
  std::set<std::string> lowTier;
  // The three lists are merged because the test does not know which behaviour a bot was given,
  // only that its car has to come from the low tier.
  for (const auto* list : {&spawner->LeaderCarsLowLevel, &spawner->DefaultCarsLowLevel, &spawner->BehindCarsLowLevel})
    lowTier.insert(list->begin(), list->end());
  int bots = 0;
  for (const auto& line : log.Lines()) {
    // Searching backwards from position 0 can match at the very start only, so this is a prefix
    // test.
    if (line.text.rfind("Bot car specs: ", 0) != 0) continue;
    ++bots;
    const std::string rest = line.text.substr(std::string("Bot car specs: ").size());
    // Takes what lies between the first and the last space, so a car name may itself contain
    // spaces: "A Big Car 7" gives "Big Car".
    const std::string car = rest.substr(rest.find(' ') + 1, rest.rfind(' ') - rest.find(' ') - 1);
    EXPECT_TRUE(lowTier.count(car)) << car;
  }
  EXPECT_EQ(bots, 3);

  // Paint: the player's own colour; the bots each a different palette colour.
  auto column = [](race::CarController* car) {
    // The body is the car's first child. Its texture offset is a fraction of the paint strip, and
    // multiplying by the strip's width gives the column number back.
    auto* body = car->GetTransform()->GetChild(0)->GetGameObject()->GetComponent<platform::render::MeshRenderer>();
    return body->mainTextureOffset.x * services::CarColor::kTextureStrip;
  };
  EXPECT_NEAR(column(CarOf(501)), 6.0f, 1e-3) << "palette colour 5 paints column 6";
  std::set<int> botColumns;
  for (int id : {-1, -2, -3}) {
    const float at = column(CarOf(id));
    EXPECT_NEAR(at, std::round(at), 1e-3);
    // Colour c paints column c + 1, so colours 1 to 22 land in columns 2 to 23. The small margin
    // absorbs float rounding.
    EXPECT_GE(at, 2.0f - 1e-3) << "bots take colours 1 to 22";
    EXPECT_LE(at, 23.0f + 1e-3);
    botColumns.insert(static_cast<int>(std::round(at)));
  }
  EXPECT_EQ(botColumns.size(), 3u) << "consecutive bots differ";
}

// SetCarColor is called on bare bodies with named children, and the offset of the body and of each
// child is then compared with the table.
TEST_F(PlayersInstantiatorTest, PaintMovesTheBodysTextureAndItsDoorPairs) {
  struct Case {
    const char* what;
    std::vector<std::string> children;
    int colour;
    bool painted;
    std::vector<bool> childPainted;
  };
  // A pair of doors is painted wherever it stands among the children, while a door without a
  // partner keeps its texture. DoorsBack counts as the partner of DoorsFront_door. A colour
  // outside the palette changes nothing, doors included.
  const Case cases[] = {
      {"no doors", {"SideLeft", "SideRight"}, 3, true, {false, false}},
      {"doors first", {"door_l", "door_r", "Spoiler"}, 3, true, {true, true, false}},
      {"doors third", {"Spoiler", "Hood", "DoorsFront_door", "DoorsBack"}, 3, true, {false, false, true, true}},
      {"a lone door", {"door_l"}, 3, true, {false}},
      {"outside the palette", {"door_l", "door_r"}, 99, false, {false, false}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    auto* body = en::GameObject::Create("Body");
    body->AddComponent<platform::render::MeshRenderer>();
    // Every child gets a renderer of its own, so an unpainted one shows up as offset 0 rather than
    // as a missing component.
    for (const auto& name : c.children)
      en::GameObject::Create(name, body->GetTransform())->AddComponent<platform::render::MeshRenderer>();
    EXPECT_EQ(PlayersInstantiator::SetCarColor(body, c.colour), c.painted);
    // Colour 3 paints column 4, hence 4 divided by the strip's width. The rejected colour leaves
    // the new body at its initial 0.
    const float expected = c.painted ? 4.0f / services::CarColor::kTextureStrip : 0.0f;
    EXPECT_FLOAT_EQ(body->GetComponent<platform::render::MeshRenderer>()->mainTextureOffset.x, expected);
    for (std::size_t i = 0; i < c.children.size(); ++i)
      EXPECT_FLOAT_EQ(body->GetTransform()->GetChild(static_cast<int>(i))
                          ->GetGameObject()
                          ->GetComponent<platform::render::MeshRenderer>()
                          ->mainTextureOffset.x,
                      c.childPainted[i] ? expected : 0.0f)
          << c.children[i];
  }
}

TEST_F(PlayersInstantiatorTest, ARoomOfFourMembersCreatesNoBots) {
  std::vector<rt::IRealtimeClient*> members;
  for (int i = 0; i < 4; ++i) members.push_back(Member());
  WritePlaces(members[0], {0, 1, 2, 3});
  // The master's write has to travel to the other clients, so the test waits until the last member
  // sees it before any spawner is made. One key stands for the set, as they were written in one
  // call.
  ASSERT_TRUE(RunUntil([&] {
    const auto& props = members[3]->CurrentRoom()->CustomProperties();
    return props.contains("startPlace1");
  }));
  std::vector<services::MatchmakingUser> users;
  for (int i = 0; i < 4; ++i) users.push_back(Racer(501 + i, false));
  users.push_back(Racer(-1, true));  // a stray bot place is not a fifth car
  std::vector<PlayersInstantiator*> spawners;
  // Each member's spawner gets the same line-up but its own user id, 501 to 504, which is how it
  // knows which car to create.
  for (int i = 0; i < 4; ++i) spawners.push_back(Spawner(members[static_cast<std::size_t>(i)], users, 501 + i));
  ASSERT_TRUE(RunUntil([&] { return created_.size() >= 4; }));
  // Bots are asked of the first member, the room's master. The 30 frames that follow leave time
  // for a stray bot to appear and for the copies to arrive.
  spawners[0]->StartCreateBots();
  driver_.Frames(30);
  // The order in which different clients create their cars is not part of the rule, so the ids are
  // sorted before they are compared.
  std::sort(created_.begin(), created_.end());
  EXPECT_EQ(created_, (std::vector<int>{501, 502, 503, 504})) << "one car per member, no bot";
  // Each member holds copies of the other three cars; a copy takes a random
  // column of the paint strip, its owner's car the palette's.
  int copies = 0, painted = 0;
  for (auto* car : Cars()) {
    if (car->IsOwner()) continue;
    ++copies;
    const float at = car->GetTransform()->GetChild(0)->GetGameObject()->GetComponent<platform::render::MeshRenderer>()
                         ->mainTextureOffset.x * 32.0f;
    EXPECT_NEAR(at, std::round(at), 1e-3);
    EXPECT_GE(at, 0.0f);
    EXPECT_LT(at, 32.0f);
    // A random column may well be 0, which looks the same as unpainted, so the test asks for at
    // least one copy beyond column 0 and not for all of them.
    painted += at > 0.5f;
  }
  // Four members with three copies each make 12.
  EXPECT_EQ(copies, 12);
  EXPECT_GT(painted, 0);
  EXPECT_FALSE(spawners[0]->_oneRealPlayer);
}

// Bot cars by the player's level; a failed leader draws from the leaders.
TEST_F(PlayersInstantiatorTest, BotCarsComeFromTheTierOfThePlayersLevel) {
  // No client and an empty line-up: this test needs just the car lists and the draw.
  PlayersInstantiator* spawner = Spawner(nullptr, {}, 501);
  // The lists are held by reference, so the spawner has to outlive the table.
  struct Tier {
    int level;
    const std::vector<std::string>& leader;
    const std::vector<std::string>& fallback;
    const std::vector<std::string>& behind;
  };
  // The levels sit on both sides of each boundary: low up to 4, mid from 5 to 9, normal from 10 to
  // 14, high from 15. Level 40 shows that the last tier has no upper end.
  const Tier tiers[] = {
      {1, spawner->LeaderCarsLowLevel, spawner->DefaultCarsLowLevel, spawner->BehindCarsLowLevel},
      {4, spawner->LeaderCarsLowLevel, spawner->DefaultCarsLowLevel, spawner->BehindCarsLowLevel},
      {5, spawner->LeaderCarsMidLevel, spawner->DefaultCarsMidLevel, spawner->BehindCarsMidLevel},
      {9, spawner->LeaderCarsMidLevel, spawner->DefaultCarsMidLevel, spawner->BehindCarsMidLevel},
      {10, spawner->LeaderCarsNormalLevel, spawner->DefaultCarsNormalLevel, spawner->BehindCarsNormalLevel},
      {14, spawner->LeaderCarsNormalLevel, spawner->DefaultCarsNormalLevel, spawner->BehindCarsNormalLevel},
      {15, spawner->LeaderCarsHighLevel, spawner->DefaultCarsHighLevel, spawner->BehindCarsHighLevel},
      {40, spawner->LeaderCarsHighLevel, spawner->DefaultCarsHighLevel, spawner->BehindCarsHighLevel},
  };
  using B = race::BotBehaviourType;
  for (const Tier& tier : tiers) {
    spawner->playerLevel = [l = tier.level] { return l; };
    // Five behaviours share three lists: a failed leader draws as a leader does, and one far
    // behind draws as one behind.
    for (auto [behaviour, list] : {std::pair<B, const std::vector<std::string>*>{B::LEADER, &tier.leader},
                                   {B::FAILED_LEADER, &tier.leader},
                                   {B::DEFAULT, &tier.fallback},
                                   {B::BEHIND, &tier.behind},
                                   {B::MUCH_BEHIND, &tier.behind}}) {
      std::set<std::string> drawn;
      // Enough draws to see every name. In the longest list, with 18 entries, an even draw misses
      // a given entry 200 times with a chance of (17/18)^200, about 1 in 90,000.
      for (int i = 0; i < 200; ++i) drawn.insert(spawner->GetCarByBotBehaviour(behaviour));
      const std::set<std::string> allowed(list->begin(), list->end());
      // Equality of the sets checks both directions: no car from another tier, and no listed car
      // that is never drawn.
      EXPECT_EQ(drawn, allowed) << "level " << tier.level << " behaviour " << static_cast<int>(behaviour);
    }
  }
  // The lists' sizes weight the draw.
  const std::vector<std::size_t> sizes = {
      spawner->LeaderCarsLowLevel.size(),    spawner->DefaultCarsLowLevel.size(),  spawner->BehindCarsLowLevel.size(),
      spawner->LeaderCarsMidLevel.size(),    spawner->DefaultCarsMidLevel.size(),  spawner->BehindCarsMidLevel.size(),
      spawner->LeaderCarsNormalLevel.size(), spawner->DefaultCarsNormalLevel.size(), spawner->BehindCarsNormalLevel.size(),
      spawner->LeaderCarsHighLevel.size(),   spawner->DefaultCarsHighLevel.size(), spawner->BehindCarsHighLevel.size()};
  // Read in threes, as leader, default and behind: low 5, 9, 11; mid 18, 11, 8; normal 13, 11, 11;
  // high 7, 10, 13. Adding or removing a car changes the odds and has to be matched here.
  EXPECT_EQ(sizes, (std::vector<std::size_t>{5, 9, 11, 18, 11, 8, 13, 11, 11, 7, 10, 13}));
  for (const auto& name : spawner->LeaderCarsHighLevel)
    EXPECT_TRUE(std::find(race::content::kCarNames.begin(), race::content::kCarNames.end(), name) !=
                race::content::kCarNames.end())
        << name << " is a car template";
}

}  // namespace
