/*
 * Drives traffic cars in three setups: two straight lanes without a room, a generated track, and a
 * room with two clients in one process. A traffic controller lists lane points, samples them into
 * curves on a frame and spawns cars that head for a waypoint on the curve. Cars wait until the
 * leader is near, so tests that need steady driving make the car its own leader. A car can be
 * destroyed during a frame, so long loops check a weak reference before using the pointer. In a
 * room the master simulates and removes cars, while the other client holds copies.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "core/debug_mode.h"
#include "core/event_controller.h"
#include "core/event_message.h"
#include "platform/engine/game_object.h"
#include "platform/engine/log.h"
#include "platform/engine/random.h"
#include "platform/engine/resources.h"
#include "platform/engine/settings_store.h"
#include "platform/physics/rigidbody.h"
#include "platform/realtime/realtime_client.h"
#include "platform/realtime/room_hub.h"
#include "platform/ui/animator.h"
#include "race/car_controller.h"
#include "race/content/race_actors.h"
#include "race/content/traffic_content.h"
#include "race/player_position_in_race.h"
#include "race/traffic_car_controller.h"
#include "race/traffic_car_target.h"
#include "race/traffic_controller.h"
#include "race_fixture.h"

namespace {

using platform::engine::GameObject;
using platform::engine::LogCapture;
using platform::engine::LogLevel;
using platform::engine::Object;
using platform::engine::Transform;
using platform::engine::Vector3;
using platform::engine::WeakRef;
using race::TrafficCarController;
using race::TrafficController;
using race::TrafficSideType;
namespace rt = platform::realtime;

// A lane root turned past 170 degrees, so its points count in child order.
Transform* LaneRoot(float x, float fromZ, float toZ, float step, float yaw = 270.0f) {
  auto* root = GameObject::Create("SplineRoot");
  root->GetTransform()->SetEulerAngles({0, yaw, 0});
  // The slack of 1e-3 keeps the last point when repeated adding has rounded z slightly past the
  // end. From 0 to 40 in steps of 8 this gives six points.
  for (float z = fromZ; z <= toZ + 1e-3f; z += step) {
    auto* p = GameObject::Create("Point", root->GetTransform());
    p->GetTransform()->SetPosition({x, 3.52f, z});
  }
  return root->GetTransform();
}

std::vector<TrafficCarController*> Cars() { return Object::FindObjectsOfType<TrafficCarController>(); }

// One straight block heading north, its lanes at x = -4 (left) and +4 (right).
struct LaneFixture : ::testing::Test {
  // The content is registered before a prefab is needed, and the seed makes random choices
  // repeatable. CreateSpline lists the points at once, but the curves are sampled in the frame at
  // the end, so a test can spawn right away. No generator is passed, so the lanes are the two
  // built here.
  LaneFixture() {
    platform::engine::Random::InitState(11);
    race::content::RegisterTrafficContent();
    traffic = race::content::BuildRaceActors(nullptr).traffic;
    left = LaneRoot(-4, 0, 40, 8);
    right = LaneRoot(4, 0, 40, 8);
    traffic->CreateSpline({left}, TrafficSideType::LEFT);
    traffic->CreateSpline({right}, TrafficSideType::RIGHT);
    leader = GameObject::Create("Leader")->GetTransform();
    traffic->SET_FAKE_LEADER(leader);
    driver.Frame();
  }
  ~LaneFixture() override { core::EventController::RemoveAll(); }

  void StartRace() { core::EventController::Invoke(core::EventMessage::GameStateChange, true); }
  // Places the car at z 0 of the chosen lane. The default multiplier of 0.5 gives a top speed of
  // 40 x 0.5 x 0.5 = 10. The result is null when the controller spawned nothing.
  TrafficCarController* Spawn(TrafficSideType side = TrafficSideType::RIGHT, float m = 0.5f) {
    GameObject* car = traffic->SpawnTrafficCar({side == TrafficSideType::RIGHT ? 4.0f : -4.0f, 3.52f, 0}, side, m);
    return car ? car->GetComponent<TrafficCarController>() : nullptr;
  }

  test_support::EngineDriver driver;
  TrafficController* traffic = nullptr;
  Transform* left = nullptr;
  Transform* right = nullptr;
  Transform* leader = nullptr;
};

TEST_F(LaneFixture, LanesAreSampledFourTimesPerSegmentInTravelOrder) {
  ASSERT_TRUE(traffic->_splineCreated);
  // Six points make five segments, so 5 x 4 samples and the closing one give 21, with indices 0 to
  // 20 and 2 m between neighbours.
  EXPECT_EQ(traffic->Curve(TrafficSideType::RIGHT).Count(), 21);
  EXPECT_FLOAT_EQ(traffic->GetPoint(20, TrafficSideType::RIGHT).z, 40.0f);
  EXPECT_TRUE(traffic->IsPointExist(20, TrafficSideType::LEFT));
  EXPECT_FALSE(traffic->IsPointExist(21, TrafficSideType::LEFT));
  EXPECT_FALSE(traffic->IsPointExist(-1, TrafficSideType::LEFT));
  // A root at or below 170 degrees lists its points backwards.
  Transform* reversed = LaneRoot(4, 0, 40, 8, 90.0f);
  traffic->CreateSpline({reversed}, TrafficSideType::RIGHT);
  // Read without a frame in between, which shows that the order is settled when the points are
  // listed and not when they are sampled.
  EXPECT_FLOAT_EQ(traffic->_rightLanePoints.front()->Position().z, 40.0f);
}

TEST_F(LaneFixture, TheClosestSampleIsTheFirstOfEquallyNearOnes) {
  EXPECT_EQ(traffic->GetClosestPointInd({4, 3.52f, 1.0f}, TrafficSideType::RIGHT), 0) << "samples at z 0 and 2";
  EXPECT_EQ(traffic->GetClosestPointInd({4, 3.52f, 3.0f}, TrafficSideType::RIGHT), 1);
  EXPECT_EQ(traffic->GetClosestPointInd({0, 0, 100}, TrafficSideType::LEFT), 20);
  // A controller without lanes also answers 0, so an index of 0 alone does not prove that a sample
  // exists; IsPointExist tells that.
  TrafficController empty;
  EXPECT_EQ(empty.GetClosestPointInd({0, 0, 0}, TrafficSideType::LEFT), 0);
}

TEST_F(LaneFixture, ACarFollowsItsLaneAndIsRemovedAtItsEnd) {
  StartRace();
  TrafficCarController* car = Spawn(TrafficSideType::LEFT);
  ASSERT_NE(car, nullptr);
  // As its own leader the car is never too far from the leader, so it drives the whole lane
  // without waiting.
  traffic->SET_FAKE_LEADER(car->GetTransform());
  EXPECT_FLOAT_EQ(car->_maxSpeed, 40.0f * 0.5f * 0.5f) << "the creating master applies the multiplier twice";
  WeakRef<GameObject> object = car->GetGameObject();
  WeakRef<race::TrafficCarTarget> waypoint = car->_target;
  float worst = 0.0f, furthest = 0.0f, fastest = 0.0f;
  // Twenty seconds is just a ceiling, since 40 m at about 10 m/s takes far less. The loop ends as
  // soon as the object is gone, before the body would read the dead pointer.
  for (int i = 0; i < 60 * 20 && object; ++i) {
    Vector3 p = car->GetTransform()->Position();
    worst = std::max(worst, std::fabs(p.x + 4.0f));
    furthest = std::max(furthest, p.z);
    fastest = std::max(fastest, car->Speed());
    EXPECT_NEAR(p.y, 3.52f, 1e-3f);
    driver.Frame();
  }
  EXPECT_FALSE(object) << "removed at the lane's end";
  EXPECT_FALSE(waypoint);
  // The last point is at 40 m, and the margin allows for a removal a little before it. The speed
  // limits below leave some play around the top speed of 10.
  EXPECT_GT(furthest, 34.0f);
  EXPECT_LT(worst, 0.3f);
  EXPECT_GT(fastest, 9.0f);
  EXPECT_LE(fastest, 10.2f);
}

TEST_F(LaneFixture, ACarWaitsForTheLeaderOnceItHasRolledIn) {
  struct Case {
    const char* what;
    float leaderZ;
    bool raceRunning;
    bool drivesOn;
  };
  const Case cases[] = {
      {"leader near, race running", 20.0f, true, true},
      {"leader far", 500.0f, true, false},
      {"race not running", 20.0f, false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    core::EventController::Invoke(core::EventMessage::GameStateChange, c.raceRunning);
    leader->SetPosition({0, 3.52f, c.leaderZ});
    TrafficCarController* car = Spawn();
    ASSERT_NE(car, nullptr);
    traffic->SET_FAKE_LEADER(leader);
    // The roll-in ends between this run and the next. At 1.4 s the car moves in all three cases;
    // at 1.6 s one that was not activated has stopped, so the z read then is its final place.
    driver.RunFor(1.4);
    EXPECT_GT(car->Speed(), 0.0f) << "it rolls in whether activated or not";
    driver.RunFor(0.2);
    const float z = car->GetTransform()->Position().z;
    driver.RunFor(2.0);
    if (c.drivesOn) {
      EXPECT_GT(car->GetTransform()->Position().z, z + 5.0f);
    } else {
      EXPECT_FLOAT_EQ(car->Speed(), 0.0f);
      EXPECT_NEAR(car->GetTransform()->Position().z, z, 1e-4f) << "stopped for good";
      EXPECT_FLOAT_EQ(car->_target->Speed, 0.0f);
    }
    // Clears the lane, as the next case spawns its car at the same spot.
    Object::DestroyImmediate(car->GetGameObject());
  }
}

// A car that has turned to its waypoint waits without steps of its own; the
// leader coming near later still sets it off.
TEST_F(LaneFixture, ASettledCarStillStartsWhenTheLeaderComesNear) {
  StartRace();
  leader->SetPosition({0, 3.52f, 500});
  TrafficCarController* car = Spawn();
  ASSERT_NE(car, nullptr);
  traffic->SET_FAKE_LEADER(leader);
  // Four seconds cover the roll-in, the stop and the turn to the waypoint, after which the car
  // counts as settled.
  driver.RunFor(4.0);
  EXPECT_TRUE(car->_settled);
  const float z = car->GetTransform()->Position().z;
  // Nothing is called on the car itself: moving the leader to 30 m is the sole trigger for it to
  // leave the settled state.
  leader->SetPosition({0, 3.52f, 30});
  driver.RunFor(2.0);
  EXPECT_FALSE(car->_settled);
  EXPECT_TRUE(car->_activated);
  EXPECT_GT(car->GetTransform()->Position().z, z + 5.0f);
}

TEST_F(LaneFixture, AnImpactKnocksTheCarOffAndItIsRemovedThreeSecondsLater) {
  StartRace();
  leader->SetPosition({0, 3.52f, 10});
  // For the rest of this test these two cars hide the fixture's lane roots of the same names.
  TrafficCarController* right = Spawn(TrafficSideType::RIGHT);
  TrafficCarController* left = Spawn(TrafficSideType::LEFT);
  ASSERT_TRUE(right && left);
  driver.RunFor(1.0);
  // There are two ways into the same knock-off: an impact with its own vector, and one from
  // another player that carries no value.
  right->GetImpact({2, 0, 0});
  left->ApplyOtherPlayerImpact();
  auto* spark = right->_sparkFx.Get();
  ASSERT_NE(spark, nullptr);
  EXPECT_EQ(spark->PlayCount(), 1);
  right->GetImpact({5, 0, 0});
  EXPECT_EQ(spark->PlayCount(), 1) << "knocked off only once";
  auto* body = right->GetComponent<platform::physics::Rigidbody>();
  // A knocked-off car is left to physics: gravity acts on it, its constraints are lifted, and a
  // top speed of 0 ends its own driving.
  EXPECT_TRUE(body->UseGravity());
  EXPECT_EQ(body->Constraints(), platform::physics::RigidbodyConstraints::None);
  EXPECT_FLOAT_EQ(right->_maxSpeed, 0.0f);
  driver.Frame();
  // Thrown off on its own side: the right lane's car to the right, the left one to the left.
  EXPECT_GT(right->GetComponent<platform::physics::Rigidbody>()->Velocity().x, 5.0f);
  EXPECT_LT(left->GetComponent<platform::physics::Rigidbody>()->Velocity().x, -3.0f);
  EXPECT_GT(right->GetComponent<platform::physics::Rigidbody>()->Velocity().x,
            -left->GetComponent<platform::physics::Rigidbody>()->Velocity().x)
      << "a harder hit throws further";
  WeakRef<GameObject> a = right->GetGameObject(), b = left->GetGameObject();
  WeakRef<race::TrafficCarTarget> wa = right->_target;
  // One frame has passed since the hits, so another 2.9 s stays just under three seconds and the
  // 0.2 s after that goes past them.
  driver.RunFor(2.9);
  EXPECT_TRUE(a && b);
  driver.RunFor(0.2);
  EXPECT_FALSE(a);
  EXPECT_FALSE(b);
  EXPECT_FALSE(wa);
}

TEST_F(LaneFixture, ObstaclesSlowACarButNeverBelowZero) {
  TrafficCarController* car = Spawn();
  car->SetSpeed(10.0f);
  // The argument is a factor on the current speed: 10 x 0.25 = 2.5, and then 2.5 x -3 = -7.5,
  // which is held at 0.
  car->ObstacleCollide(0.25f);
  EXPECT_FLOAT_EQ(car->Speed(), 2.5f);
  car->ObstacleCollide(-3.0f);
  EXPECT_FLOAT_EQ(car->Speed(), 0.0f);
  EXPECT_FLOAT_EQ(car->GetDriftForSideDetection(), 0.0f);
  EXPECT_EQ(car->GetSideType(), TrafficSideType::RIGHT);
  EXPECT_EQ(car->GetObjectName(), car->GetGameObject()->Name());
}

TEST_F(LaneFixture, CreationDataFromAPeerIsCheckedBeforeUse) {
  struct Case {
    rt::ValueArray data;
    TrafficSideType side;
    float top;
    bool logged;
  };
  // Side and multiplier are checked separately. A 7 is no side and falls back to RIGHT, while its
  // 0.6 still gives 40 x 0.6 = 24; a NaN or huge multiplier leaves 40 but keeps LEFT. Types count
  // too, so a 0.6 stored as a double is refused. A multiplier of 0 is accepted and gives a top
  // speed of 0.
  const Case cases[] = {
      {{std::int32_t{1}, 0.6f}, TrafficSideType::LEFT, 24.0f, false},
      {{std::int32_t{0}, 0.0f}, TrafficSideType::RIGHT, 0.0f, false},
      {{std::int32_t{7}, 0.6f}, TrafficSideType::RIGHT, 24.0f, true},
      {{std::int32_t{1}, std::nanf("")}, TrafficSideType::LEFT, 40.0f, true},
      {{std::int32_t{1}, 1e9f}, TrafficSideType::LEFT, 40.0f, true},
      {{std::string("LEFT"), 0.6}, TrafficSideType::RIGHT, 40.0f, true},
      {{}, TrafficSideType::RIGHT, 40.0f, true},
  };
  for (const Case& c : cases) {
    LogCapture log;
    // Instantiated directly and not through the traffic controller, so the creation data alone
    // sets side and top speed.
    auto* car = Object::Instantiate(platform::engine::Resources::LoadPrefab(race::TrafficCarVariantPath(3)))
                    ->GetComponent<TrafficCarController>();
    car->ApplyCreationData(c.data);
    EXPECT_EQ(car->GetSideType(), c.side);
    EXPECT_FLOAT_EQ(car->_maxSpeed, c.top);
    EXPECT_EQ(log.Count(LogLevel::Warning) > 0, c.logged);
    Object::DestroyImmediate(car->GetGameObject());
  }
}

// The generated track: cars only where the block map puts them.
constexpr const char* kTrafficTrack = R"({"trackNodes": [
 {"width": [3], "mods": ["CornerA"], "trafficData": {"stateType": 3, "sideType": 3, "speed": 0.6}},
 {"width": [3], "mods": ["CornerA"]},
 {"width": [3], "mods": ["CornerA"], "trafficData": {"stateType": 3, "sideType": 1}},
 {"width": [3], "mods": ["PreFinish"], "expData": {"state": false}, "accelData": {"state": false}}]})";

// A race scene built from a given description, with the tutorial setting chosen by the test.
// Config is static because it runs before the members that depend on the driver exist.
struct TrackTraffic {
  explicit TrackTraffic(int tutor, std::optional<race::LevelGenerationRoot> description) : driver(Config()) {
    platform::engine::Random::InitState(21);
    platform::engine::SettingsStore::Current().SetInt("tutor", tutor);
    race::content::RegisterRaceContent();
    race::content::RegisterTrafficContent();
    scene = race::content::BuildTrackScene(false);
    // The description source and the actors are in place before the generator is activated, so the
    // layout uses them. Three frames let it finish, which tests confirm with LaidOut.
    scene.generator->descriptionSource = [description](int) { return description; };
    actors = race::content::BuildRaceActors(scene.generator);
    scene.generator->GetGameObject()->SetActive(true);
    driver.Frames(3);
  }
  ~TrackTraffic() {
    // The flag is global and would otherwise carry over into later tests.
    core::DebugMode::TrafficTest = false;
    core::EventController::RemoveAll();
  }
  static platform::engine::EngineConfig Config() {
    platform::engine::EngineConfig c;
    c.streamingAssetsPath = race_test::ProjectFile("data/tracks/TutorialTrack.json").parent_path();
    c.persistentDataPath = folder.Path();
    return c;
  }
  // The race under way and the round's traffic placed.
  void StartRound() {
    core::EventController::Invoke(core::EventMessage::GameStateChange, true);
    actors.traffic->OnStartRound();
    driver.Frame();
  }
  static inline test_support::TempFolder folder;
  test_support::EngineDriver driver;
  race::content::TrackScene scene;
  race::content::RaceActors actors;
};

TEST(TrafficOnTheTrack, CarsSpawnOnlyWhereTheBlockMapAsksAfterTheStart) {
  TrackTraffic run(0, race_test::RootOf(kTrafficTrack));
  ASSERT_TRUE(run.scene.generator->LaidOut());
  const auto& spawns = run.scene.generator->TrafficSpawns;
  // The first and third blocks ask for traffic, one on the right and one on the left. The other
  // two give no trafficData and so get the default, which is off.
  ASSERT_EQ(spawns.size(), 2u);
  EXPECT_TRUE(Cars().empty()) << "nothing before the start event";
  run.actors.traffic->OnStartRound();
  run.driver.Frame();
  auto cars = Cars();
  ASSERT_EQ(cars.size(), 2u);
  // Cars are expected in the order of the spawn list, so index i pairs a car with its entry.
  for (std::size_t i = 0; i < 2; ++i) {
    race_test::ExpectNear(cars[i]->GetTransform()->Position(), spawns[i].spawnPoint.x, spawns[i].spawnPoint.z,
                          "car " + std::to_string(i));
    EXPECT_EQ(cars[i]->GetSideType(), spawns[i].side);
  }
  run.driver.Frames(5);
  EXPECT_EQ(Cars().size(), 2u) << "spawned once";
  EXPECT_EQ(cars[0]->GetSideType(), TrafficSideType::RIGHT);
  EXPECT_EQ(cars[1]->GetSideType(), TrafficSideType::LEFT);
  // The first block's 0.6 counts twice and gives 14.4. The third block names no speed, so 0.5 is
  // used twice and gives 10.
  EXPECT_FLOAT_EQ(cars[0]->_maxSpeed, 40.0f * 0.6f * 0.6f);
  EXPECT_FLOAT_EQ(cars[1]->_maxSpeed, 40.0f * 0.5f * 0.5f) << "a block's 0 takes the race's default";
  EXPECT_TRUE(cars[0]->GetGameObject()->Name().starts_with("TrafficCarVariant "));
  EXPECT_TRUE(cars[0]->CompareTag("Untagged"));
}

TEST(TrafficOnTheTrack, TheTrafficSwitchFillsEveryBlockButTheTutorialStaysEmpty) {
  // Both passes use the same track, so the difference comes from the tutor setting and not from
  // the description. The switch is set again in each pass because the destructor of the previous
  // run clears it.
  for (int tutor : {0, 1}) {
    SCOPED_TRACE(tutor);
    core::DebugMode::TrafficTest = true;
    TrackTraffic run(tutor, race_test::TutorialRoot());
    ASSERT_TRUE(run.scene.generator->LaidOut());
    run.actors.traffic->OnStartRound();
    run.driver.Frame();
    if (tutor == 1) {
      EXPECT_TRUE(Cars().empty());
    } else {
      EXPECT_EQ(Cars().size(), run.scene.generator->LaidOutBlocks.size());
    }
  }
}

TEST(TrafficOnTheTrack, ACarDrivesItsLaneThroughTheCornersToTheFinish) {
  TrackTraffic run(0, race_test::RootOf(kTrafficTrack));
  TrafficController* traffic = run.actors.traffic;
  run.StartRound();
  ASSERT_EQ(Cars().size(), 2u);
  // The left lane's car is fetched first, as its index would no longer be 1 once the other car is
  // destroyed.
  TrafficCarController* car = Cars()[1];
  Object::DestroyImmediate(Cars()[0]->GetGameObject());
  traffic->SET_FAKE_LEADER(car->GetTransform());
  WeakRef<GameObject> object = car->GetGameObject();
  const auto& samples = traffic->Curve(TrafficSideType::LEFT).Samples();
  float worst = 0.0f;
  int frames = 0;
  for (; frames < 60 * 120 && object; ++frames) {
    float nearest = 1e9f;
    // The nearest sample stands in for the curve itself, so part of the value can be the gap
    // between samples, which the limit of 2.5 m has to cover.
    for (const auto& s : samples) nearest = std::min(nearest, Vector3::Distance(s.position, car->GetTransform()->Position()));
    worst = std::max(worst, nearest);
    run.driver.Frame();
  }
  EXPECT_FALSE(object) << "removed at the end of the lane";
  EXPECT_LT(worst, 2.5f) << "keeps to its lane through the corners";
  // More than ten seconds on the road rules out a car that vanished soon after the start and so
  // never reached the corners.
  EXPECT_GT(frames, 60 * 10);
}

// A moving car every racer has left at least a block and the activation
// distance behind ends its way there, as at its lane's end; a racer still
// on the next block keeps it on the road.
TEST(TrafficOnTheTrack, ACarEveryRacerHasLeftBehindEndsItsWay) {
  for (int blocksAhead : {2, 1}) {
    SCOPED_TRACE(std::to_string(blocksAhead) + " blocks ahead");
    TrackTraffic run(0, race_test::RootOf(kTrafficTrack));
    TrafficController* traffic = run.actors.traffic;
    run.StartRound();
    ASSERT_EQ(Cars().size(), 2u);
    TrafficCarController* car = Cars()[0];
    // The car leads itself, so it is activated and moving when the racer joins; a waiting car
    // would be a different case.
    traffic->SET_FAKE_LEADER(car->GetTransform());
    run.driver.RunFor(2.0);
    ASSERT_TRUE(car->_activated);
    // The racer, far off ahead.
    auto* prefab = platform::engine::Resources::LoadPrefab("NorvanPrefabs/CarVariants/Car Hatch");
    // The distance is the same in both passes, so the number of blocks between racer and car
    // decides the outcome.
    GameObject* racer = Object::Instantiate(prefab, Vector3(0, 3.52f, 5000), platform::engine::Quaternion::identity());
    run.actors.standings->AddPlayer(racer->GetTransform());
    auto* racing = racer->GetComponent<race::CarController>();
    ASSERT_GE(traffic->BlockOfSample(car->_target->_targetInd, car->GetSideType()), 1);
    WeakRef<GameObject> object = car->GetGameObject();
    // The racer's position is renewed before each frame because the car moves on. If the car heads
    // for block 1, two blocks ahead is block 3 with position 4, and the car goes; one block ahead
    // is position 3, and it stays.
    for (int i = 0; i < 60 * 3 && object; ++i) {
      // Position counts the blocks entered: block b entered gives b + 1.
      racing->_position = traffic->BlockOfSample(car->_target->_targetInd, car->GetSideType()) + blocksAhead + 1;
      run.driver.Frame();
    }
    EXPECT_EQ(static_cast<bool>(object), blocksAhead < 2);
  }
}

// Two members of one room, each with its race scene's traffic on the same lane.
struct RoomTraffic : ::testing::Test {
  // The hub takes its clock from the driver and the clients point to the hub, so the members must
  // stay declared in that order.
  RoomTraffic() : hub(Options(driver)) {
    platform::engine::Random::InitState(3);
    race::content::RegisterTrafficContent();
    for (const char* nick : {"Ann", "Ben"}) {
      rt::ClientOptions o;
      o.clock = &driver.Clock();
      o.nickName = nick;
      clients.push_back(rt::CreateClient(&hub, o));
      clients.back()->ConnectUsingSettings();
    }
    driver.Frames(3);
    clients[0]->CreateRoom("race", {});
    driver.Frames(3);
    clients[1]->JoinRoom("race");
    driver.Frames(3);
    // The members share one physics world here, so Ben's copies touch
    // nothing (on his own device they would be alone).
    clients[1]->SetObjectFactory([](const std::string& path, const Vector3& p, const platform::engine::Quaternion& q) {
      GameObject* go = Object::Instantiate(platform::engine::Resources::LoadPrefab(path), p, q);
      if (auto* car = go ? go->GetComponent<TrafficCarController>() : nullptr) car->DisableAllColiders();
      return go;
    });
    leader = GameObject::Create("Leader")->GetTransform();
    leader->SetPosition({0, 3.52f, 20});
    // Each client gets its own controller and its own lane roots, as it would on its own device.
    // The lanes lie at the same coordinates, so a position means the same to both.
    for (auto& c : clients) {
      TrafficController* t = race::content::BuildRaceActors(nullptr).traffic;
      t->_client = c.get();
      t->CreateSpline({LaneRoot(-4, 0, 200, 8)}, TrafficSideType::LEFT);
      t->CreateSpline({LaneRoot(4, 0, 200, 8)}, TrafficSideType::RIGHT);
      t->SET_FAKE_LEADER(leader);
      traffic.push_back(t);
    }
    core::EventController::Invoke(core::EventMessage::GameStateChange, true);
    driver.Frame();
  }
  ~RoomTraffic() override {
    // The clients point to the hub and the clock, so they are released while both still exist.
    clients.clear();
    core::EventController::RemoveAll();
  }
  static rt::HubOptions Options(test_support::EngineDriver& d) {
    rt::HubOptions o;
    o.clock = &d.Clock();
    o.encodeRecords = true;
    return o;
  }
  // The copies of one car share a view id, so the client of the view tells them apart. Null means
  // that this member holds no such car.
  TrafficCarController* CopyOn(int member, int viewId) {
    for (TrafficCarController* c : Cars()) {
      auto* v = c->GetComponent<rt::NetworkView>();
      if (v->ViewId() == viewId && v->Client() == clients[static_cast<std::size_t>(member)].get()) return c;
    }
    return nullptr;
  }
  // Stands in for the state stream: the copy follows the driven car.
  void Follow(TrafficCarController* from, TrafficCarController* to) {
    if (from && to) to->GetTransform()->SetPosition(from->GetTransform()->Position());
  }
  // Ben becomes master some frames after Ann leaves, within ten here. The event is raised by hand
  // and has to come after that, so that it finds him in charge. A failed ASSERT leaves this helper
  // but not the calling test.
  void HandOverToBen() {
    clients[0]->LeaveRoom();
    for (int i = 0; i < 10 && !clients[1]->IsMasterClient(); ++i) driver.Frame();
    ASSERT_TRUE(clients[1]->IsMasterClient());
    core::EventController::Invoke(core::EventMessage::OnLocalClientBecomeMaster);
  }

  test_support::EngineDriver driver;
  rt::RoomHub hub;
  std::vector<std::unique_ptr<rt::IRealtimeClient>> clients;
  std::vector<TrafficController*> traffic;
  Transform* leader = nullptr;
};

TEST_F(RoomTraffic, OnlyTheMasterSpawnsAndEveryMemberGetsACopyOfTheRoomObject) {
  EXPECT_EQ(traffic[1]->SpawnTrafficCar({4, 3.52f, 0}, TrafficSideType::RIGHT, 0.8f), nullptr);
  GameObject* car = traffic[0]->SpawnTrafficCar({4, 3.52f, 0}, TrafficSideType::RIGHT, 0.8f);
  ASSERT_NE(car, nullptr);
  const int id = car->GetComponent<rt::NetworkView>()->ViewId();
  driver.Frames(3);
  TrafficCarController* mine = CopyOn(0, id);
  TrafficCarController* copy = CopyOn(1, id);
  ASSERT_TRUE(mine && copy);
  EXPECT_TRUE(car->GetComponent<rt::NetworkView>()->IsRoomObject());
  // With 0.8 the creator's car has 25.6 and the copy 32. The copy does not drive, so the
  // difference has no effect until it is handed over.
  EXPECT_FLOAT_EQ(mine->_maxSpeed, 40.0f * 0.8f * 0.8f);
  EXPECT_FLOAT_EQ(copy->_maxSpeed, 40.0f * 0.8f) << "a copy has the creation data's multiplier once";
  EXPECT_EQ(copy->_trafficController.Get(), traffic[1]) << "a copy finds its own client's traffic";
  const Vector3 at = copy->GetTransform()->Position();
  // No state stream runs in this setup, so a copy that moved during this second would have to be
  // driving itself.
  driver.RunFor(1.0);
  EXPECT_GT(mine->GetTransform()->Position().z, 2.0f);
  race_test::ExpectNear(copy->GetTransform()->Position(), at.x, at.z, "a copy is not simulated");
}

TEST_F(RoomTraffic, ABumpOnAnotherClientKnocksTheCarOffOnTheMasterAndANewMasterRemovesItOnce) {
  LogCapture log;
  GameObject* car = traffic[0]->SpawnTrafficCar({4, 3.52f, 0}, TrafficSideType::RIGHT, 0.5f);
  const int id = car->GetComponent<rt::NetworkView>()->ViewId();
  driver.RunFor(1.0);
  TrafficCarController* mine = CopyOn(0, id);
  TrafficCarController* copy = CopyOn(1, id);
  ASSERT_TRUE(mine && copy);
  // The impact changes nothing on the copy. The hit travels through OnNotMasterBump instead, and
  // three frames are enough for the call to reach the master.
  copy->GetImpact({9, 0, 0});
  EXPECT_FALSE(copy->IsCarFallingDown) << "only the master knocks off";
  copy->OnNotMasterBump();
  driver.Frames(3);
  EXPECT_TRUE(mine->IsCarFallingDown) << "knocked off by the master";
  // Knocked off before Ann leaves; Ben finishes the 3 s wait from when "Kill" reached him.
  driver.RunFor(1.0);
  HandOverToBen();
  EXPECT_FLOAT_EQ(copy->_maxSpeed, 40.0f * 0.5f * 0.5f) << "the taker keeps the creator's top speed";
  WeakRef<GameObject> benCar = copy->GetGameObject();
  // The 1.0 s before, the few network frames and these 1.7 s stay under three seconds, and the
  // next 0.3 s goes past them. A wait restarted at the hand-over would leave the car standing at
  // that point, so this also shows that it carries on.
  driver.RunFor(1.7);
  EXPECT_TRUE(benCar);
  driver.RunFor(0.3);
  EXPECT_FALSE(benCar) << "removed by the new master";
  // These extra seconds give a second removal or a late call time to show up as a warning.
  driver.RunFor(4.0);
  EXPECT_TRUE(Cars().empty());
  EXPECT_EQ(log.Count(LogLevel::Warning), 0u) << "removed once, with no stray call or destroy";
  EXPECT_EQ(log.Count(LogLevel::Error), 0u);
}

TEST_F(RoomTraffic, AHandedOverCarKeepsItsSpeedAndIsRemovedOnceAtTheLanesEnd) {
  LogCapture log;
  GameObject* car = traffic[0]->SpawnTrafficCar({4, 3.52f, 0}, TrafficSideType::RIGHT, 0.8f);
  const int id = car->GetComponent<rt::NetworkView>()->ViewId();
  driver.Frames(2);
  TrafficCarController* mine = CopyOn(0, id);
  TrafficCarController* copy = CopyOn(1, id);
  ASSERT_TRUE(mine && copy);
  // Six seconds at no more than 25.6 m/s cover at most 154 m of the 200 m lane, so road is left
  // after the hand-over. The leader moves with the car to keep it driving.
  for (int i = 0; i < 60 * 6; ++i) {
    leader->SetPosition(mine->GetTransform()->Position());
    driver.Frame();
    Follow(mine, copy);
  }
  const float before = mine->Speed();
  const float top = mine->_maxSpeed;
  EXPECT_NEAR(before, 40.0f * 0.64f, 0.2f);
  HandOverToBen();
  EXPECT_FLOAT_EQ(copy->_maxSpeed, top);
  // The copy has not been simulated until now, yet it must go on near 25.6 and not from a
  // standstill. The first 60 frames of the loop below then check that it does not slow down while
  // taking over.
  EXPECT_NEAR(copy->Speed(), before, 1.0f) << "no jump at the hand-over";
  WeakRef<GameObject> benCar = copy->GetGameObject();
  float slowest = 1e9f;
  for (int i = 0; i < 60 * 20 && benCar; ++i) {
    leader->SetPosition(copy->GetTransform()->Position());
    driver.Frame();
    // The frame above may have removed the car, so the reference is tested again before the speed
    // is read.
    if (benCar && i < 60) slowest = std::min(slowest, copy->Speed());
  }
  EXPECT_GT(slowest, before - 1.5f);
  EXPECT_FALSE(benCar) << "removed at the lane's end";
  driver.Frames(30);
  EXPECT_TRUE(Cars().empty());
  EXPECT_EQ(log.Count(LogLevel::Warning), 0u) << "\"KillImmediately\" once, one destroy";
}

TEST_F(RoomTraffic, TheLanesEndRemovesTheCarOnEveryClient) {
  LogCapture log;
  // Two points 8 m apart replace the long lanes. Clearing _splineCreated has the next frame sample
  // the new points, so the cars do not run on the 200 m curves.
  for (auto* t : traffic) {
    t->CreateSpline({LaneRoot(-4, 0, 8, 8)}, TrafficSideType::LEFT);
    t->CreateSpline({LaneRoot(4, 0, 8, 8)}, TrafficSideType::RIGHT);
    t->_splineCreated = false;
  }
  driver.Frame();
  GameObject* car = traffic[0]->SpawnTrafficCar({4, 3.52f, 0}, TrafficSideType::RIGHT, 0.8f);
  const int id = car->GetComponent<rt::NetworkView>()->ViewId();
  driver.Frames(2);
  WeakRef<GameObject> a = CopyOn(0, id)->GetGameObject(), b = CopyOn(1, id)->GetGameObject();
  // Ben's copy does not drive, so it cannot reach the end by itself; its removal has to follow
  // from the master's.
  driver.RunFor(6.0);
  EXPECT_FALSE(a);
  EXPECT_FALSE(b);
  EXPECT_EQ(log.Count(LogLevel::Warning), 0u);
}

}  // namespace
