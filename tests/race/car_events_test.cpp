/*
 * Puts cars through single events and checks what they do next: pickups, obstacles, fireworks,
 * respawn slots, race messages, the tutorial, traffic contacts and a two-client room. Most tests
 * build a CarRun, spawn cars, then teleport something into a trigger or invoke a message on the
 * static event controller, and run frames until the effect shows. The traffic test uses a stub
 * that records the calls it gets from the side triggers. The last test builds its own hub and
 * clients instead. Preferences, config switches and event handlers are static, so a test that
 * changes them puts them back.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "car_fixture.h"
#include "core/app_config.h"
#include "platform/physics/collider.h"
#include "platform/realtime/room_hub.h"
#include "platform/render/mesh_renderer.h"
#include "platform/ui/animator.h"
#include "race/car_place_view.h"
#include "race/coin_controller.h"
#include "race/finish_fireworks.h"
#include "race/finish_line.h"
#include "race/obstacle_handler.h"
#include "race/side_detection.h"

namespace race_test {
namespace {

using race::CarController;
using race::Turn;
using platform::physics::BoxCollider;

constexpr float kY = race::kRoadHeight;

TEST(CarPickupTest, CoinsScoreForTheLocalCarOnlyAndAreHiddenForEveryone) {
  struct Case {
    const char* tag;
    bool marked;
    int coins;
  };
  // The three cases differ in who scores: a fresh coin counts for the local car, a bot gets
  // nothing, and a coin that is already marked gives nothing even to the local car. The taken
  // event is expected in all three.
  const Case cases[] = {{"LocalPlayer", false, 1}, {"Bot", false, 0}, {"LocalPlayer", true, 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.tag) + (c.marked ? ", marked coin" : ""));
    CarRun run(false);
    int coins = 0;
    run.context->addCoin = [&] { ++coins; };
    std::vector<rt::EventData> events;
    // The handler writes to the vector by reference. The vector is declared first, so it is
    // destroyed after the subscription.
    auto sub = run.client->Events().EventReceived.Connect([&](const rt::EventData& e) { events.push_back(e); });
    CarController* car = run.Spawn(c.tag == std::string("Bot") ? "Bot 1" : "Player", c.tag, {0, kY, 0});
    en::GameObject* coin = en::Object::Instantiate(en::Resources::LoadPrefab("Prefabs/Coins/Coin"));
    coin->GetTransform()->SetPosition({0, kY + 1, 20});
    coin->SetActive(true);
    auto* cc = coin->GetComponent<race::CoinController>();
    cc->SetGuid("coin-7");
    cc->HasMark = c.marked;
    // Runs a frame with the car still 20 units short of the coin, so contact begins only with the
    // teleport.
    run.Frame();
    Teleport(car, {0, kY, 20});
    run.Frame();
    run.Frame();
    EXPECT_EQ(coins, c.coins);
    // Expected to be true for the local car, which marks the coin as it scores, and for the coin
    // marked beforehand, but false after a bot, which takes the coin without marking it.
    EXPECT_EQ(cc->HasMark, c.marked || c.coins == 1);
    ASSERT_EQ(events.size(), 1u) << "the coin-taken event, to every client";
    EXPECT_EQ(events[0].code, race::kCoinTakenEvent);
    ASSERT_EQ(events[0].customData.size(), 1u);
    EXPECT_EQ(rt::ValueAs<std::string>(events[0].customData[0]), std::optional<std::string>("coin-7"));
  }
}

TEST(CarPickupTest, AnObstacleCostsThreeQuartersOfTheSpeedAndBlinksTheCar) {
  CarRun run(false);
  CarController* car = run.Spawn("Player", "LocalPlayer", {0, kY, 0});
  en::GameObject* blocker = TriggerBox("Blocker", {0, kY + 0.75f, 20}, {1.5f, 1.5f, 4});
  blocker->SetTag("Obstacle");
  run.Frame();
  car->SetSpeed(20.0f);
  Teleport(car, {0, kY, 20});
  run.Frame();
  // A quarter of the speed is left: 20 becomes 5 on the frame of contact.
  EXPECT_NEAR(car->Speed(), 5.0f, 1e-4);
  auto* mesh = car->GetTransform()->GetChild(0)->GetGameObject()->GetComponent<platform::render::MeshRenderer>();
  run.Frame();
  for (int i = 0; i < 6; ++i) run.Frame();
  EXPECT_LT(mesh->color.a, 1.0f) << "blinking";
  // At 60 frames to the second this is 2.5 s, long enough for all the blinks to end and the alpha
  // to return to 1.
  for (int i = 0; i < 150; ++i) run.Frame();
  EXPECT_FLOAT_EQ(mesh->color.a, 1.0f) << "ten blinks, then back";
}

TEST(CarFinishTest, FireworksGoOffOnceOneAfterAnother) {
  CarRun run(false);
  CarController* car = run.Spawn("Player", "LocalPlayer", {0, kY, 0});
  CarController* second = run.Spawn("Bot 1", "Bot", {30, kY, 0}, 0, 1, true);
  en::GameObject* box = TriggerBox("FinishFireworks", {0, kY + 2, 20}, {15, 5, 3});
  auto* fw = box->AddComponent<race::FinishFireworks>();
  std::vector<platform::ui::ParticleSystem*> fx;
  // The particle systems are added to the list in the order they are expected to fire.
  for (int i = 0; i < 3; ++i) {
    fx.push_back(en::GameObject::Create("Firework", box->GetTransform())->AddComponent<platform::ui::ParticleSystem>());
    fw->fireworks.emplace_back(fx.back());
  }
  run.Frame();
  Teleport(car, {0, kY, 20});
  run.Frame();
  EXPECT_EQ(fx[0]->PlayCount(), 1);
  EXPECT_EQ(fx[1]->PlayCount(), 0);
  // 0.4 s is 24 frames, so 25 frames bring the second firework but not the third, which needs
  // about 48 in all.
  for (int i = 0; i < 25; ++i) run.Frame();
  EXPECT_EQ(fx[1]->PlayCount(), 1) << "0.4 s later";
  EXPECT_EQ(fx[2]->PlayCount(), 0);
  for (int i = 0; i < 25; ++i) run.Frame();
  EXPECT_EQ(fx[2]->PlayCount(), 1);
  // Another car entering the same box must not start the sequence again. The 60 frames outlast a
  // full run of about 0.8 s, so a late repeat would be counted.
  Teleport(second, {0, kY, 20});
  for (int i = 0; i < 60; ++i) run.Frame();
  for (auto* f : fx) EXPECT_EQ(f->PlayCount(), 1) << "once only";
}

TEST(CarRespawnTest, AStartSlotBeyondTheSpawnPointsWrapsAround) {
  CarRun run;
  // The last argument is the start slot. With four respawn points, slot 5 wraps to 5 % 4 = 1,
  // which lies at +1.5 across the leg where slot 0 lies at -1.5.
  CarController* car = run.Spawn("Player", "LocalPlayer", {0, kY, 2}, 0, 5);
  run.StartRace();
  run.Frame();
  car->SetSpeed(20.0f);
  // With no tap the car runs straight on and leaves the road. Both loops are capped at 60 frames,
  // so a car that never falls or never comes back fails the checks instead of hanging the test.
  for (int i = 0; i < 60 && !car->IsCarFallingDown; ++i) run.Frame();
  ASSERT_TRUE(car->IsCarFallingDown);
  for (int i = 0; i < 60 && car->IsCarFallingDown; ++i) run.Frame();
  EXPECT_FALSE(car->IsCarFallingDown);
  ExpectNear(car->GetTransform()->Position(), -12.0f, 1.5f, "slot 5 of 4 is slot 1");
}

TEST(CarEventsTest, ANewMasterTurnsCopiesBackToTheirOwnAxisOnce) {
  CarRun run(false);
  CarController* north = run.Spawn("Player", "LocalPlayer", {0, kY, 0});
  CarController* west = run.Spawn("Rival", "RemotePlayer", {50, kY, 0}, 270, 1);
  run.StartRace();
  run.Frame();
  // The next turn has to match the heading: a car going west has a right corner ahead, one going
  // north a left corner.
  west->Turn = Turn::Right;
  core::EventController::Invoke(core::EventMessage::OnLocalClientBecomeMaster);
  // The state played is the opposite of the car's next turn: north, with a left turn next, plays
  // RespawnRight, and west plays RespawnLeft. The checks after the next frame show that the
  // headings stay at 0 and 270.
  EXPECT_EQ(north->_anim->CurrentState(), "RespawnRight");
  EXPECT_EQ(west->_anim->CurrentState(), "RespawnLeft");
  run.Frame();
  EXPECT_FLOAT_EQ(north->GetTransform()->EulerAngles().y, 0.0f);
  EXPECT_FLOAT_EQ(west->GetTransform()->EulerAngles().y, 270.0f);
  // The message can come more than once. The second one must not replay the animation, so the play
  // count stays at 1.
  core::EventController::Invoke(core::EventMessage::OnLocalClientBecomeMaster);
  EXPECT_EQ(north->_anim->PlayCount("RespawnRight"), 1);
}

TEST(CarEventsTest, RoomDeadStopsACarAtOnce) {
  CarRun run(false);
  CarController* car = run.Spawn("Player", "LocalPlayer", {0, kY, 0});
  run.StartRace();
  for (int i = 0; i < 60; ++i) run.Frame();
  ASSERT_GT(car->Speed(), 5.0f);
  // A finish message that names another player must leave this car racing; only RoomDead stops it.
  core::EventController::Invoke(core::EventMessage::PlayerIsFinished, std::string("Someone else"));
  EXPECT_FALSE(car->IsGameFinished);
  core::EventController::Invoke(core::EventMessage::RoomDead);
  EXPECT_EQ(car->Speed(), 0.0f);
  // One more frame shows that the car does not speed up again after the stop.
  run.Frame();
  EXPECT_EQ(car->Speed(), 0.0f);
}

TEST(CarEventsTest, InstaFinishPutsPlayersAtTheLineButNotBots) {
  CarRun run;
  CarController* player = run.Spawn("Player", "LocalPlayer", {0, kY, -80});
  CarController* bot = run.Spawn("Bot 1", "Bot", {4, kY, -84}, 0, 3, true);
  run.StartRace();
  run.Frame();
  core::EventController::Invoke(core::EventMessage::InstaFninsh);
  // The target is the finish line's position moved by 1 in x and by -1 in z.
  ExpectNear(player->GetTransform()->Position(), -233.5f + 1.0f, 144.0f - 1.0f, "beside the finish line");
  EXPECT_LT(bot->GetTransform()->Position().z, -70.0f);
  // The move alone does not finish the race. The car still needs frames in which it touches the
  // finish trigger.
  for (int i = 0; i < 3; ++i) run.Frame();
  EXPECT_TRUE(player->CarHasFinished());
}

// The scene's context goes before the car (its scene is being torn down):
// the car drives on and its calls into the scene are skipped.
TEST(CarEventsTest, ACarOutlivingItsRaceContextDrivesOnWithoutTheScene) {
  // Covers both orders: the context goes after the car has joined the scene's players, or before
  // the race starts, when the car has not joined yet.
  for (bool started : {false, true}) {
    SCOPED_TRACE(started ? "gone mid-race" : "gone before the car starts");
    CarRun run;
    int calls = 0;
    run.context->addPlayer = [&](CarController&) { ++calls; };
    run.context->addUserFall = [&] { ++calls; };
    run.context->requestCameraBoost = [&] { ++calls; };
    CarController* car = run.Spawn("Player", "LocalPlayer", {0, kY, -80});
    if (started) {
      run.StartRace();
      for (int i = 0; i < 30; ++i) run.Frame();
      ASSERT_EQ(calls, 1) << "it joined the scene's players";
    }
    en::Object::DestroyImmediate(run.context->GetGameObject());
    // Clears the fixture's pointer so that nothing reaches the destroyed context through it. The
    // counter then restarts at 0, so the final check covers only calls made after the context
    // went.
    run.context = nullptr;
    calls = 0;
    if (!started) run.StartRace();
    for (int i = 0; i < 30; ++i) run.Frame();
    // Calls that would normally reach the scene are made directly here. They must return without a
    // crash and without running the callbacks.
    car->TryIncrementBoost();
    car->TryIncrementFall();
    core::EventController::Invoke(core::EventMessage::InstaFninsh);
    EXPECT_GT(car->GetTransform()->Position().z, -80.0f) << "it drove on";
    // With no context there is no finish position, so InstaFninsh must leave the car on the first
    // leg. In at most 60 frames it covers less than 40 units from -80.
    EXPECT_LT(car->GetTransform()->Position().z, -40.0f) << "no finish line to be put at";
    run.Frame();
    EXPECT_GT(car->Speed(), 0.0f);
    EXPECT_EQ(calls, 0);
  }
}

TEST(CarEventsTest, TheTutorialRaceSlowsThePlayerAndKeepsTheInputForItsHints) {
  CarRun run;
  core::PlayerPrefsHelper::SetInt("tutor", 1);
  CarController* player = run.Spawn("Player", "LocalPlayer", {0, kY, -80});
  CarController* bot = run.Spawn("Bot1", "Bot", {4, kY, -84}, 0, 3, true);
  run.StartRace();
  // Four seconds of driving, enough to pass the trigger beyond z -40 while the input stays
  // blocked.
  for (int i = 0; i < 240; ++i) run.Frame();
  EXPECT_TRUE(player->_inTutorial);
  EXPECT_FALSE(player->IsCarFallingDown);
  // Slower than the 30 m/s a car reaches in the normal race.
  EXPECT_EQ(player->_maxSpeed, 27.0f);
  EXPECT_EQ(bot->_driftPower, 0.0f) << "tutorial bots carry no drift momentum";
  EXPECT_GT(player->GetTransform()->Position().z, -40.0f) << "past the drift-release trigger";
  EXPECT_TRUE(player->IsInputBlocked) << "the tutorial's hints release it";
  core::PlayerPrefsHelper::SetInt("tutor", 0);
}

// The remote switch for the tutorial's opponents: off, they never race and
// the player's place is never shown; on, they race and the player's car
// carries the tutorial's own marker until both are down.
TEST(CarEventsTest, TheTutorialsOpponentsRaceOnlyWhenSwitchedOn) {
  for (bool opponents : {false, true}) {
    SCOPED_TRACE(opponents ? "opponents on" : "opponents off");
    // Set before the cars are spawned and switched off again at the end of each pass, as the flag
    // is static and would carry over into other tests.
    core::AppConfig::tutorialOpponents = opponents;
    CarRun run;
    core::PlayerPrefsHelper::SetInt("tutor", 1);
    CarController* player = run.Spawn("Player", "LocalPlayer", {0, kY, -80});
    CarController* bot = run.Spawn("Bot1", "Bot", {4, kY, -84}, 0, 3, true);
    run.Frame();
    core::EventController::Invoke(core::EventMessage::RaceSceneShowed);
    run.StartRace();
    for (int i = 0; i < 60; ++i) run.Frame();
    EXPECT_EQ(bot->GetGameObject()->ActiveInHierarchy(), opponents);
    // The bot starts at -84, so passing -80 within the 60 frames means it drove. Switched off, it
    // is inactive and stays where it was.
    EXPECT_EQ(bot->GetTransform()->Position().z > -80.0f, opponents) << "only a racing bot moves";
    // Exactly one of the two markers shows: the tutorial one with opponents, the ordinary one
    // without.
    EXPECT_EQ(player->_arrowTutorial->ActiveSelf(), opponents);
    EXPECT_EQ(player->_arrow->ActiveSelf(), !opponents);
    auto* place = player->GetComponent<race::CarPlaceView>();
    ASSERT_NE(place, nullptr);
    EXPECT_TRUE(place->_disabled) << "no place while the scripted opponents race, or without them";
    core::PlayerPrefsHelper::SetInt("tutor", 0);
    core::AppConfig::tutorialOpponents = false;
  }
}

// A traffic car as far as the side triggers see one.
class StubTraffic final : public en::Component, public race::ICar, public race::ITrafficCar {
 public:
  race::TrafficSideType side = race::TrafficSideType::RIGHT;
  std::vector<std::string> calls;
  std::vector<en::Vector3> impacts;
  int bumps = 0;

  void GetBarrierImpact(en::Vector3, float) override { calls.push_back("barrier"); }
  void BarrierCollide(float) override { calls.push_back("collide"); }
  // Keeps the first four characters of the number, so a factor of 0.85 is recorded as "x0.85".
  void ObstacleCollide(float m) override { calls.push_back("x" + std::to_string(m).substr(0, 4)); }
  void GetImpact(en::Vector3 f) override {
    calls.push_back("impact");
    impacts.push_back(f);
  }
  void SetDefaultAcceleration() override {}
  float GetDriftForSideDetection() override { return 0.0f; }
  std::string GetObjectName() override { return GetGameObject()->Name(); }
  en::Transform* GetTransform() override { return en::Component::GetTransform(); }
  race::TrafficSideType GetSideType() const override { return side; }
  void OnNotMasterBump() override { ++bumps; }
};

// Builds the traffic prefab: a solid body with four trigger boxes under a child model, one centred
// on each face. The body is 2 wide and 4.6 long, which puts the side triggers at x ±1 and the
// front and back ones at z ±2.3. Each trigger points to the one stub on the root, so contacts on
// any side end up in the same record.
void BuildStubTraffic(en::GameObject& root) {
  auto* body = root.AddComponent<platform::physics::Rigidbody>();
  // Without gravity the stub stays at the height the test gives it.
  body->SetUseGravity(false);
  root.AddComponent<BoxCollider>()->SetSize({2, 1.6f, 4.6f});
  auto* traffic = root.AddComponent<StubTraffic>();
  en::GameObject* model = en::GameObject::Create("Model", root.GetTransform());
  const std::pair<const char*, en::Vector3> sides[] = {
      {"FrontSide", {0, 0.7f, 2.3f}}, {"BackSide", {0, 0.7f, -2.3f}}, {"LeftSide", {-1, 0.7f, 0}}, {"RightSide", {1, 0.7f, 0}}};
  for (const auto& [name, at] : sides) {
    en::GameObject* s = en::GameObject::Create(name, model->GetTransform());
    s->GetTransform()->SetLocalPosition(at);
    auto* box = s->AddComponent<BoxCollider>();
    box->SetSize({1.8f, 1, 1});
    box->SetIsTrigger(true);
    s->AddComponent<race::SideDetection>()->_trafficCarController = traffic;
  }
}

TEST(CarTrafficTest, TrafficSidesFollowTheLaneAndAFakeBumpOnlyReacts) {
  CarRun run(false);
  en::Resources::RegisterPrefab("Test/Traffic", BuildStubTraffic);
  CarController* car = run.Spawn("Player", "LocalPlayer", {0, kY, 0});
  // Ahead and a little to the right, but driving the left lane: pushed as if on the left.
  en::GameObject* go = run.client->Instantiate("Test/Traffic", {100, kY, 0}, en::Quaternion::identity(), {});
  auto* traffic = go->GetComponent<StubTraffic>();
  traffic->side = race::TrafficSideType::LEFT;
  // The stub waits 100 units away for these frames, so nothing touches until it is moved next to
  // the car.
  for (int i = 0; i < 30; ++i) run.Frame();
  car->SetSpeed(20.0f);
  // The stub's back trigger is centred at z 4.5 - 2.3 = 2.2 and reaches from 1.7 to 2.7, which
  // overlaps the front of the car at the origin.
  go->GetTransform()->SetPosition({0.5f, kY, 4.5f});
  run.Frame();
  ASSERT_FALSE(car->_impactForceVectorSum == en::Vector3::zero());
  // By position the stub is on the right, at x 0.5, and would push the car left. The positive x
  // shows that the side type LEFT decides instead.
  EXPECT_NEAR(car->_impactForceVectorSum.x, 20.0f, 1e-3) << "the lane side sets the push";
  // Two factors apply on this one contact: 20 * 0.85 * 0.95 = 16.15.
  EXPECT_NEAR(car->Speed(), 20.0f * 0.85f * 0.95f, 1e-3);
  ASSERT_EQ(traffic->impacts.size(), 1u) << "its back touched a race car";
  EXPECT_NEAR(traffic->impacts[0].Magnitude(), 0.0f, 1e-4) << "same heading: nothing of the other's forward";

  // A copy driven elsewhere: logged and its local reaction only.
  en::GameObject* other = en::Object::Instantiate(en::Resources::LoadPrefab("Test/Traffic"), {-100, kY, 0},
                                                  en::Quaternion::identity());
  // This one is made locally, not through the client, and gets its network view by hand, so it is
  // not a car that the client drives.
  other->AddComponent<rt::NetworkView>();
  auto* copy = other->GetComponent<StubTraffic>();
  run.Frame();
  // The right trigger is centred at -1.9 + 1 = -0.9 and is 1.8 wide, so it spans x -1.8 to 0 and
  // reaches into the car.
  other->GetTransform()->SetPosition({-1.9f, kY, 0});
  run.Frame();
  EXPECT_GE(copy->bumps, 1);
  // The bump must not pass through any of the recorded collision methods, since those belong to a
  // real impact.
  EXPECT_TRUE(copy->calls.empty());
}

// Two members of one room: the finish is told to the other member, and
// the other member's copy of the car only follows.
TEST(CarNetworkTest, AFinishIsToldToTheOtherMemberWhoseCopyDoesNotDriveItself) {
  test_support::EngineDriver driver;
  race::content::RegisterRaceContent();
  core::PlayerPrefsHelper::SetInt("tutor", 0);
  rt::HubOptions options;
  // The hub and both clients share the driver's clock, so each driver frame moves all of them
  // forward together.
  options.clock = &driver.Clock();
  rt::RoomHub hub(options);
  auto make = [&](const char* nick) {
    rt::ClientOptions o;
    o.clock = &driver.Clock();
    o.nickName = nick;
    return rt::CreateClient(&hub, o);
  };
  auto a = make("a");
  auto b = make("b");
  a->ConnectUsingSettings();
  b->ConnectUsingSettings();
  // Connecting and joining take some frames. Each wait is capped at 30, and the steps run in order
  // because b can only join a room that a has already created.
  for (int i = 0; i < 30 && !(a->IsConnectedAndReady() && b->IsConnectedAndReady()); ++i) driver.Frame();
  a->CreateRoom("race", {});
  for (int i = 0; i < 30 && !a->InRoom(); ++i) driver.Frame();
  b->JoinRoom("race");
  for (int i = 0; i < 30 && !b->InRoom(); ++i) driver.Frame();
  ASSERT_TRUE(a->InRoom() && b->InRoom());
  std::vector<rt::EventData> atB;
  auto sub = b->Events().EventReceived.Connect([&](const rt::EventData& e) { atB.push_back(e); });

  en::GameObject* go = a->Instantiate("NorvanPrefabs/CarVariants/Car GT", {0, kY, 0}, en::Quaternion::identity(),
                                      {std::string("Player"), 0});
  ASSERT_NE(go, nullptr);
  go->SetName("Player");
  TagTree(go->GetTransform(), "LocalPlayer");
  auto* car = go->GetComponent<CarController>();
  car->InitCar(1, 1, 1, false, race::BotBehaviourType::DEFAULT, false);
  // Moves a's car into the lane of the finish line, which is placed at x 20 further down.
  Teleport(car, {20, kY, 0});
  for (int i = 0; i < 10; ++i) driver.Frame();
  CarController* copy = nullptr;
  // Both clients live in one process, so the search finds a's own car as well as b's copy; the
  // copy is the one that is not car.
  for (CarController* c : en::Object::FindObjectsOfType<CarController>())
    if (c != car) copy = c;
  ASSERT_NE(copy, nullptr) << "b's copy of a's car";
  copy->GetGameObject()->SetName("Player");
  TriggerBox("FinishLine", {20, kY + 2, 15}, {15, 5, 3})->AddComponent<race::FinishLine>();

  // The start message goes through the static controller and not to one client, so the copy has to
  // stay still by its own rule.
  core::EventController::Invoke(core::EventMessage::GameStateChange, true);
  const en::Vector3 copyAt = copy->GetTransform()->Position();
  for (int i = 0; i < 240 && !car->CarHasFinished(); ++i) driver.Frame();
  ASSERT_TRUE(car->CarHasFinished());
  // Gives the finish event a few frames to travel through the hub to b.
  for (int i = 0; i < 5; ++i) driver.Frame();
  EXPECT_FALSE(copy->_anim->Enabled()) << "a copy takes its turn from the stream";
  EXPECT_EQ(copy->Speed(), 0.0f);
  ExpectNear(copy->GetTransform()->Position(), copyAt.x, copyAt.z, "the copy stays put");
  bool told = false;
  for (const rt::EventData& e : atB)
    if (e.code == race::kPlayerFinishedEvent) {
      told = true;
      ASSERT_EQ(e.customData.size(), 2u);
      EXPECT_EQ(rt::ValueAs<std::string>(e.customData[0]), std::optional<std::string>("Player"));
      EXPECT_EQ(rt::ValueAs<bool>(e.customData[1]), std::optional<bool>(true));
    }
  EXPECT_TRUE(told);
  // Drops the subscription while the vector it fills still exists, then clears the static
  // controller so that no handler of these cars stays behind for later tests.
  sub = {};
  core::EventController::RemoveAll();
}

}  // namespace
}  // namespace race_test
