/*
 * Checks how the standings rank cars, derive the progress value and pass between clients as JSON.
 * Fake cars supply the race state and their transforms the place on the track; once cars are added
 * and the start event is raised, a frame of the driver turns both into a table. A computed table
 * lists keys with the smallest value first, the value being the distance left, plus the clock for
 * a car still racing. The event controller is shared by the whole process, so tests that raise
 * events clear its listeners when they end.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "core/event_controller.h"
#include "core/event_message.h"
#include "platform/engine/game_object.h"
#include "platform/engine/log.h"
#include "platform/realtime/realtime_client.h"
#include "platform/realtime/room_hub.h"
#include "race/player_position_in_race.h"
#include "support/engine_driver.h"

namespace {

using platform::engine::GameObject;
using platform::engine::LogCapture;
using platform::engine::Transform;
using platform::engine::Vector3;
using race::PlayerPositionInRace;
using race::Standings;
using race::StandingsCarState;

// Lets a test set the race state by hand, while the car's place comes from its transform. The
// position in the state is the index of the next calculating point: 2 means the points at 72 m and
// 144 m are behind and the one at 216 m is next.
class FakeCar final : public platform::engine::Component, public race::IStandingsCar {
 public:
  StandingsCarState state;
  StandingsCarState GetStandingsState() const override { return state; }
};

// Standings over a straight track: calculating points every 72 m north.
struct StandingsFixture : ::testing::Test {
  // The points lie at z 72, 144, 216, 288 and 360, at the same height as the cars, so distances
  // run along z alone.
  StandingsFixture() {
    standings = GameObject::Create("PlayerPositionInRace")->AddComponent<PlayerPositionInRace>();
    for (int i = 0; i < 5; ++i) {
      auto* p = GameObject::Create("CalculatingPoint");
      p->GetTransform()->SetPosition({0, 3.52f, 72.0f * static_cast<float>(i + 1)});
      standings->AddCalculatingPoint(p->GetTransform());
    }
    driver.Frame();
  }
  ~StandingsFixture() override { core::EventController::RemoveAll(); }

  // State, tag and place are set before AddPlayer, so the standings first see the car complete.
  // The returned component belongs to its game object; tests keep the pointer to change the state
  // between frames.
  FakeCar* AddCar(const std::string& name, float z, int position, const std::string& tag = "RemotePlayer") {
    auto* go = GameObject::Create(name);
    go->SetTag(tag);
    go->GetTransform()->SetPosition({0, 3.52f, z});
    auto* car = go->AddComponent<FakeCar>();
    car->state.position = position;
    standings->AddPlayer(go->GetTransform());
    return car;
  }
  // An absent table and an empty one both give an empty list, so a test that must tell them apart
  // looks at SortedPositions itself.
  std::vector<std::string> Keys() const {
    std::vector<std::string> out;
    if (standings->SortedPositions)
      for (const auto& e : *standings->SortedPositions) out.push_back(e.first);
    return out;
  }
  // The frame after the event gives the standings an update with the race running; tests read the
  // table after that.
  void Start() {
    core::EventController::Invoke(core::EventMessage::GameStateChange, true);
    driver.Frame();
  }

  // The constructor body creates game objects, so the driver has to be a member that is already
  // built by then; it also outlives the destructor body.
  test_support::EngineDriver driver;
  PlayerPositionInRace* standings = nullptr;
};

TEST_F(StandingsFixture, CarsAreOrderedByTheDistanceTheyStillHaveToDrive) {
  AddCar("Bot 1", 100.0f, 1);
  AddCar("Ann", 150.0f, 2, "LocalPlayer");
  AddCar("Bot 2", 30.0f, 0);
  // This frame runs with three cars but no start event, which shows that adding cars is not enough
  // to get a table.
  driver.Frame();
  EXPECT_FALSE(standings->SortedPositions) << "nothing before the start";
  Start();
  // Without the clock Ann has 210 m left, Bot 1 has 44 + 3 x 72 = 260 and Bot 2 has 42 + 4 x 72 =
  // 330. The clock is the same for all three, so it does not change their order.
  EXPECT_EQ(Keys(), (std::vector<std::string>{"Ann", "Bot 1", "Bot 2"}));
  // Ann: 66 m to the third point, then 2 x 72 m; each unfinished car adds the room clock.
  const double clock = static_cast<float>(platform::engine::Time::RealtimeSinceStartupAsDouble());
  EXPECT_NEAR(standings->SortedPositions->at(0).second, 66.0 + 144.0 + clock, 1e-3);
  EXPECT_EQ(standings->PlaceOf("Bot 2"), 3);
  // Places count from 1, which leaves 0 free for a name that is not in the table.
  EXPECT_EQ(standings->PlaceOf("Nobody"), 0);
  EXPECT_EQ(standings->GetLeaderTransform()->GetGameObject()->Name(), "Ann");
}

TEST_F(StandingsFixture, FinishedCarsRankByRemainingDistanceAndAFallingCarIsLast) {
  FakeCar* second = AddCar("Second", 350.0f, 4);  // 10 m to the last point
  FakeCar* first = AddCar("First", 380.0f, 5);    // past the last point: 0
  AddCar("Racer", 345.0f, 4);
  FakeCar* faller = AddCar("Faller", 340.0f, 4);
  first->state.isGameFinished = true;
  second->state.isGameFinished = true;
  driver.Frame(1000.0);  // a long race: the clock outweighs any distance left
  Start();
  // First is worth 0 and Second 10, while Racer has 15 and Faller 20, each with more than 1000 of
  // clock on top.
  EXPECT_EQ(Keys(), (std::vector<std::string>{"First", "Second", "Racer", "Faller"}))
      << "finished cars by distance, not by the order they finished";
  faller->state.isCarFallingDown = true;
  // At 355 m the faller has 5 m left and would pass Racer with its 15, so its last place here
  // comes from the falling flag alone.
  faller->GetTransform()->SetPosition({0, 3.52f, 355.0f});
  driver.Frame();
  EXPECT_EQ(Keys(), (std::vector<std::string>{"First", "Second", "Racer", "Faller"}));
  // A falling car gets a fixed value in place of distance and clock, far above what the other cars
  // reach.
  EXPECT_DOUBLE_EQ(standings->SortedPositions->back().second, 2147483648.0);
  faller->state.isCarFallingDown = false;
  driver.Frame();
  EXPECT_EQ(Keys(), (std::vector<std::string>{"First", "Second", "Faller", "Racer"})) << "back on the track";
  // Finished cars with equal values keep the order their keys were first added.
  first->GetTransform()->SetPosition({0, 3.52f, 390.0f});
  // Moving First on to 390 m leaves its value at 0, and index 5 brings Second to 0 too although it
  // stands 10 m short, so the two now tie.
  second->state.position = 5;
  driver.Frame();
  EXPECT_EQ(Keys(), (std::vector<std::string>{"Second", "First", "Faller", "Racer"}));
}

TEST_F(StandingsFixture, EarlyInARaceAnUnfinishedCarCanOutrankAFinishedOne) {
  FakeCar* done = AddCar("Done", 330.0f, 4);  // 30 m left
  done->state.isGameFinished = true;
  AddCar("Close", 355.0f, 4);  // 5 m left plus a clock well under a second
  // Done is worth 30 and Close 5 plus the clock, so the finished car would take the lead only once
  // the clock passes 25.
  Start();
  EXPECT_EQ(Keys(), (std::vector<std::string>{"Close", "Done"}));
}

TEST_F(StandingsFixture, ProgressFollowsTheLocalCarAndStaysWhileTheTableIsAbsent) {
  AddCar("Ann", 72.0f, 0, "LocalPlayer");
  driver.Frame();
  EXPECT_FLOAT_EQ(standings->playerProgress, 0.0f) << "no table yet";
  Start();
  // 288 m from the last point, minus 48, over the 288 m track.
  EXPECT_NEAR(standings->playerProgress, 1.0f - (288.0f - 48.0f) / 288.0f, 1e-5f);
  Transform* car = standings->_players[0].Get();
  EXPECT_NEAR(standings->GetCarProgress(car), standings->playerProgress, 1e-6f);
  // The state's index is still 0, so progress has to come from the straight distance to the last
  // point: 1 - (0 - 48) / 288 is about 1.17.
  car->SetPosition({0, 3.52f, 360.0f});
  driver.Frame();
  EXPECT_GT(standings->playerProgress, 1.0f) << "not clamped near the finish";
  // A gap in the players list makes the progress 0 for that frame.
  standings->_players.insert(standings->_players.begin(), nullptr);
  // The local car is still in the list, behind the empty entry, and yet gets no progress.
  driver.Frame();
  EXPECT_FLOAT_EQ(standings->playerProgress, 0.0f);
}

TEST_F(StandingsFixture, TheLeaderIsTheSmallestValueWithALaterEntryWinningATie) {
  EXPECT_EQ(standings->GetLeaderTransform(), nullptr) << "no table";
  // Tables are assigned directly and no frame runs after that, so the lookup is tested apart from
  // the calculation.
  standings->SortedPositions = Standings{};
  EXPECT_EQ(standings->GetLeaderTransform(), nullptr) << "an empty table";
  AddCar("A", 0, 0);
  AddCar("B", 0, 0);
  // The winning key carries the suffix, so the lookup has to match it to the object named plain B.
  standings->SortedPositions = Standings{{"A", 5.0}, {"B #", 5.0}, {"C", 9.0}};
  EXPECT_EQ(standings->GetLeaderTransform()->GetGameObject()->Name(), "B");
}

TEST(StandingsJson, WritesShortestFloatsInOrderAndReadsThemBack) {
  // The value 0.1 passes through a float and must come out as 0.1, not as the longer digits of the
  // widened double. The large value is written without a fraction, and the quote in the last key
  // needs an escape.
  Standings s{{"Bot 2", 12.5}, {"Ann #", 1002.25}, {"Faller", 2147483648.0}, {"x\"y", 0.1}};
  const std::string json = race::StandingsToJson(s);
  EXPECT_EQ(json, R"({"Bot 2":12.5,"Ann #":1002.25,"Faller":2147483648,"x\"y":0.1})");
  auto back = race::ParseStandingsJson(json);
  ASSERT_TRUE(back);
  ASSERT_EQ(back->size(), 4u);
  EXPECT_EQ((*back)[1].first, "Ann #");
  EXPECT_EQ(static_cast<float>((*back)[3].second), 0.1f) << "the float on the wire reads back to itself";
  EXPECT_DOUBLE_EQ((*back)[2].second, 2147483648.0);
}

TEST(StandingsJson, RefusesAnythingButAnObjectOfFiniteNumbers) {
  struct Case {
    const char* text;
    bool ok;
    std::size_t size;
  };
  // A repeated key counts once, hence size 1. The text 1e999 is well-formed JSON but too large for
  // a double, so it fails the rule of finite numbers and not the syntax.
  const Case cases[] = {
      {R"({})", true, 0},
      {R"({"a":1,"b":-2.5e3})", true, 2},
      {R"({"a":1,"a":3})", true, 1},
      {R"([1,2])", false, 0},
      {R"({"a":"1"})", false, 0},
      {R"({"a":null})", false, 0},
      {R"({"a":{"b":1}})", false, 0},
      {R"({"a":1e999})", false, 0},
      {R"({"a":1)", false, 0},
      {"", false, 0},
      {"42", false, 0},
  };
  LogCapture log;
  for (const Case& c : cases) {
    auto parsed = race::ParseStandingsJson(c.text);
    EXPECT_EQ(parsed.has_value(), c.ok) << c.text;
    if (parsed) {
      EXPECT_EQ(parsed->size(), c.size) << c.text;
    }
  }
  // A repeated key keeps the place of its first appearance and takes the last value, so a stays in
  // front with 3.
  auto dup = race::ParseStandingsJson(R"({"a":1,"b":2,"a":3})");
  ASSERT_TRUE(dup);
  EXPECT_EQ(dup->front().first, "a");
  EXPECT_EQ(dup->front().second, 3.0);
}

TEST_F(StandingsFixture, AReceivedTableReplacesTheStandingsWithKnownCarsOnly) {
  AddCar("Ann", 0, 0);
  AddCar("Bot 1", 0, 0);
  LogCapture log;
  // Ghost matches no added car, so it is dropped and named in the log, while the other entries
  // keep the order they came in.
  EXPECT_TRUE(standings->ReceiveStandings(R"({"Bot 1":3,"Ghost":4,"Ann #":5})"));
  EXPECT_EQ(Keys(), (std::vector<std::string>{"Bot 1", "Ann #"}));
  // Ann is second and not third because places are counted after Ghost has been dropped.
  EXPECT_EQ(standings->PlaceOf("Ann"), 2) << "both key forms are tried";
  EXPECT_TRUE(log.Contains("Ghost"));
  EXPECT_FALSE(standings->ReceiveStandings(R"({"Ann":"first"})"));
  EXPECT_EQ(Keys(), (std::vector<std::string>{"Bot 1", "Ann #"})) << "a refused table changes nothing";
}

// The master's own car gets the " #" key; the other client takes the table over.
TEST(StandingsRoom, TheMastersCarIsKeyedWithTheSuffixAndTheOthersTakeTheTableOver) {
  // The driver and the hub are declared before the clients, which point to them, so the clients
  // are destroyed first.
  test_support::EngineDriver driver;
  platform::realtime::HubOptions ho;
  ho.clock = &driver.Clock();
  platform::realtime::RoomHub hub(ho);
  auto make = [&](const std::string& nick) {
    platform::realtime::ClientOptions o;
    o.clock = &driver.Clock();
    o.nickName = nick;
    return platform::realtime::CreateClient(&hub, o);
  };
  auto a = make("Ann"), b = make("Ben");
  a->ConnectUsingSettings();
  b->ConnectUsingSettings();
  // Connecting, creating and joining are answered over later frames, so each step gets three
  // before the next one depends on it.
  driver.Frames(3);
  a->CreateRoom("race", {});
  driver.Frames(3);
  b->JoinRoom("race");
  driver.Frames(3);
  ASSERT_TRUE(a->IsMasterClient());
  ASSERT_TRUE(b->InRoom());

  auto* sa = GameObject::Create("StandingsA")->AddComponent<PlayerPositionInRace>();
  auto* sb = GameObject::Create("StandingsB")->AddComponent<PlayerPositionInRace>();
  sa->_client = a.get();
  sb->_client = b.get();
  for (auto* s : {sa, sb}) {
    auto* p = GameObject::Create("CalculatingPoint");
    p->GetTransform()->SetPosition({0, 0, 100});
    s->AddCalculatingPoint(p->GetTransform());
  }
  // Both standings share the same car objects. With the point at 100 m, Ann is 50 m away from it
  // and Ben 90 m.
  for (const char* name : {"Ann", "Ben"}) {
    auto* go = GameObject::Create(name);
    go->AddComponent<FakeCar>();
    go->GetTransform()->SetPosition({0, 0, name[0] == 'A' ? 50.0f : 10.0f});
    sa->AddPlayer(go->GetTransform());
    sb->AddPlayer(go->GetTransform());
  }
  core::EventController::Invoke(core::EventMessage::GameStateChange, true);
  driver.Frame();
  ASSERT_TRUE(sa->SortedPositions);
  EXPECT_EQ(sa->SortedPositions->at(0).first, "Ann #");
  EXPECT_EQ(sa->SortedPositions->at(1).first, "Ben");
  EXPECT_FALSE(sb->SortedPositions) << "only the master computes";
  // The text is handed over by a direct call, so this covers the format and the key handling, not
  // the transport through the room.
  EXPECT_TRUE(sb->ReceiveStandings(race::StandingsToJson(*sa->SortedPositions)));
  EXPECT_EQ(sb->PlaceOf("Ann"), 1);
  EXPECT_EQ(sb->GetLeaderTransform()->GetGameObject()->Name(), "Ann");
  core::EventController::RemoveAll();
}

}  // namespace
