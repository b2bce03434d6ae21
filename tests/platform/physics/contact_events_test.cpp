/*
 * Steps small physics scenes and compares the exact list of enter events their listeners logged,
 * so a missing, repeated or reordered event fails a test. Objects made through
 * PhysicsScene::Object carry an EventLog that writes to the scene's shared log; Take returns that
 * log and empties it, so a comparison covers just the steps since the previous Take. The end of a
 * contact leaves no entry, which is why some tests also read Physics::ContactCount. Distances are
 * worked out for a fixed step of 1/60 s, and within a pair the object made first is expected to
 * log first.
 */
#include <gtest/gtest.h>

#include "physics_scene.h"

namespace physics_test {
namespace {

using ::testing::TestWithParam;
using Strings = std::vector<std::string>;

// The Static kinds get a collider and no Rigidbody; BodySolid and BodyTrigger get a body that
// stays non-kinematic.
enum class Side { StaticSolid, StaticTrigger, BodySolid, BodyTrigger, KinematicSolid };

struct PairCase {
  // Becomes the last part of the generated test's name, so it must be unique and hold no spaces or
  // punctuation.
  const char* name;
  Side a, b;
  // The whole log in order; an empty list means the pair must stay silent.
  Strings expected;
};

class PairKinds : public TestWithParam<PairCase> {};

// Two unit shapes half overlapping; each side's kind decides the events.
TEST_P(PairKinds, EnterEventsFollowThePairKind) {
  const PairCase& pc = GetParam();
  PhysicsScene s;
  auto make = [&](const char* name, Side kind, float x) {
    GameObject* go = s.Object(name, {x, 0, 0});
    const bool trigger = kind == Side::StaticTrigger || kind == Side::BodyTrigger;
    if (kind == Side::BodySolid || kind == Side::BodyTrigger) s.Body(go);
    if (kind == Side::KinematicSolid) s.Body(go)->SetIsKinematic(true);
    // Mix the shapes so every pair test meets boxes and spheres.
    if (x == 0)
      s.Box(go, {1, 1, 1}, trigger);
    else
      s.Sphere(go, 0.5f, trigger);
  };
  make("A", pc.a, 0.0f);
  // The box ends at x = 0.5 and the sphere starts at 0.8 - 0.5 = 0.3, so they overlap by 0.2 from
  // the first step.
  make("B", pc.b, 0.8f);
  // Three steps, not one: an enter repeated while the overlap lasts would add entries and fail the
  // comparison.
  s.Steps(3);
  EXPECT_EQ(s.Take(), pc.expected);
}

// The table pins two rules. A pair without a body on either side gives nothing, and two solids
// need a non-kinematic body between them, while a kinematic body is enough to set off a trigger.
INSTANTIATE_TEST_SUITE_P(
    Physics, PairKinds,
    ::testing::Values(
        PairCase{"SolidIntoTrigger", Side::BodySolid, Side::StaticTrigger, {"A<B", "B<A"}},
        PairCase{"TriggerIntoTrigger", Side::BodyTrigger, Side::StaticTrigger, {"A<B", "B<A"}},
        PairCase{"TriggerIntoSolid", Side::StaticSolid, Side::BodyTrigger, {"A<B", "B<A"}},
        PairCase{"SolidIntoSolid", Side::BodySolid, Side::StaticSolid, {"A*B", "B*A"}},
        PairCase{"TwoBodies", Side::BodySolid, Side::BodySolid, {"A*B", "B*A"}},
        PairCase{"KinematicSolidIntoTrigger", Side::KinematicSolid, Side::StaticTrigger, {"A<B", "B<A"}},
        PairCase{"KinematicSolidIntoSolid", Side::KinematicSolid, Side::StaticSolid, {}},
        PairCase{"StaticAgainstStatic", Side::StaticSolid, Side::StaticTrigger, {}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(ContactEvents, CollisionTellsEachSideAboutTheOther) {
  PhysicsScene s;
  GameObject* car = s.Object("Car", {0, 0, 0});
  Rigidbody* body = s.Body(car);
  s.Box(car, {2, 1, 4});
  body->SetVelocity({0, 0, 30});
  GameObject* barrier = s.Object("Barrier", {0, 0, 2.5f});
  barrier->SetTag("Dynamic");
  s.Box(barrier, {3, 1, 0.5f});
  // One step carries the car 30 / 60 = 0.5 m, taking its front from z = 2 to 2.5, past the
  // barrier's near face at 2.25.
  s.Steps(1);
  ASSERT_EQ(s.Take(), (Strings{"Car*Barrier", "Barrier*Car"}));
  const Collision& seenByCar = car->GetComponent<EventLog>()->lastCollision;
  EXPECT_EQ(seenByCar.gameObject, barrier);
  // The barrier has no Rigidbody, so the car is told of a collider and an object but a null body.
  EXPECT_EQ(seenByCar.rigidbody, nullptr);
  EXPECT_TRUE(seenByCar.collider->CompareTag("Dynamic"));
  // Relative velocity is the other side's minus the listener's own: 0 - 30 = -30 along z for the
  // car.
  EXPECT_TRUE(seenByCar.relativeVelocity == Vector3(0, 0, -30));
  const Collision& seenByBarrier = barrier->GetComponent<EventLog>()->lastCollision;
  EXPECT_EQ(seenByBarrier.rigidbody, body);
  EXPECT_EQ(seenByBarrier.transform, car->GetTransform());
}

TEST(ContactEvents, EnterFiresOncePerContactAndAgainAfterLeaving) {
  PhysicsScene s;
  GameObject* car = s.Object("Car", {0, 0, 0});
  Rigidbody* body = s.Body(car);
  s.Box(car, {1, 1, 1});
  s.Box(s.Object("Pad", {0, 0, 3}), {4, 1, 4}, true);

  body->SetVelocity({0, 0, 6});  // 0.1 m a step: in the pad for many steps
  // The pad spans z = 1 to 5. Twenty steps bring the car's centre to z = 2, well inside.
  s.Steps(20);
  EXPECT_EQ(s.Take(), (Strings{"Car<Pad", "Pad<Car"}));
  // Stopping inside and driving on is the same contact.
  body->SetVelocity({0, 0, 0});
  s.Steps(5);
  body->SetVelocity({0, 0, 6});
  // Forty more steps put the centre at z = 6 and the car's rear at 5.5, beyond the pad's far edge
  // at 5.
  s.Steps(40);
  EXPECT_EQ(s.Take(), Strings{});
  EXPECT_EQ(Physics::ContactCount(), 0);  // out the far side by now

  body->SetVelocity({0, 0, -6});
  // Thirty steps back bring the centre to z = 3, so the car is inside again when the count is
  // read.
  s.Steps(30);
  EXPECT_EQ(s.Take(), (Strings{"Car<Pad", "Pad<Car"}));
  // The two log entries belong to one contact: the count is per pair, not per listener.
  EXPECT_EQ(Physics::ContactCount(), 1);
}

// Each way of switching a side off ends its contact; switching it back on
// while still overlapping enters again.
struct SwitchCase {
  const char* name;
  // Plain function pointers, so the lambdas in the table must not capture. Both objects are passed
  // and each case uses the one it switches.
  void (*off)(GameObject* car, GameObject* coin);
  void (*on)(GameObject* car, GameObject* coin);
};

class SwitchOff : public TestWithParam<SwitchCase> {};

TEST_P(SwitchOff, EndsTheContactAndEntersAgainWhenBack) {
  PhysicsScene s;
  GameObject* car = s.Object("Car", {0, 0, 0});
  s.Body(car);
  s.Box(car, {1, 1, 1});
  GameObject* coin = s.Object("Coin", {0, 0, 0.5f});
  s.Sphere(coin, 0.8f, true);
  s.Steps(2);
  ASSERT_EQ(s.Take(), (Strings{"Car<Coin", "Coin<Car"}));

  GetParam().off(car, coin);
  s.Steps(3);
  // Switching off logs nothing, so the count is what proves the contact ended; an empty log alone
  // would also fit a contact that was kept.
  EXPECT_EQ(Physics::ContactCount(), 0);
  EXPECT_EQ(s.Take(), Strings{});

  GetParam().on(car, coin);
  s.Steps(3);
  EXPECT_EQ(s.Take(), (Strings{"Car<Coin", "Coin<Car"}));
}

INSTANTIATE_TEST_SUITE_P(
    Physics, SwitchOff,
    ::testing::Values(
        SwitchCase{"InactiveTriggerObject", [](GameObject*, GameObject* coin) { coin->SetActive(false); },
                   [](GameObject*, GameObject* coin) { coin->SetActive(true); }},
        SwitchCase{"DisabledTriggerCollider",
                   [](GameObject*, GameObject* coin) { coin->GetComponent<Collider>()->SetEnabled(false); },
                   [](GameObject*, GameObject* coin) { coin->GetComponent<Collider>()->SetEnabled(true); }},
        SwitchCase{"InactiveCar", [](GameObject* car, GameObject*) { car->SetActive(false); },
                   [](GameObject* car, GameObject*) { car->SetActive(true); }},
        SwitchCase{"DisabledCarCollider",
                   [](GameObject* car, GameObject*) { car->GetComponent<Collider>()->SetEnabled(false); },
                   [](GameObject* car, GameObject*) { car->GetComponent<Collider>()->SetEnabled(true); }},
        // Without its body the car's box is static, and statics never meet.
        SwitchCase{"DisabledCarBody",
                   [](GameObject* car, GameObject*) { car->GetComponent<Rigidbody>()->SetEnabled(false); },
                   [](GameObject* car, GameObject*) { car->GetComponent<Rigidbody>()->SetEnabled(true); }}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(ContactEvents, ABodyNeverMeetsItsOwnColliders) {
  PhysicsScene s;
  GameObject* car = s.Object("Car", {0, 0, 0});
  s.Body(car);
  s.Box(car, {2, 1, 4});
  // The front spans z = 1.5 to 2.5 and the car's box reaches 2, so they do overlap; the shared
  // body is what keeps the pair silent.
  GameObject* front = s.Object("FrontSide", {0, 0, 2}, car->GetTransform());
  s.Box(front, {2, 1, 1}, true);
  s.Steps(3);
  EXPECT_EQ(s.Take(), Strings{});
  EXPECT_EQ(front->GetComponent<Collider>()->AttachedRigidbody(), car->GetComponent<Rigidbody>());
}

TEST(ContactEvents, ChildrenOfAMovingBodyMoveWithIt) {
  PhysicsScene s;
  GameObject* car = s.Object("Car", {0, 0, 0});
  Rigidbody* body = s.Body(car);
  car->GetTransform()->SetRotation(Quaternion::Euler(0, 90, 0));  // forward is +x
  // An empty object between the body and the collider, so the front's pose has to be built through
  // two parents.
  GameObject* model = s.Object("Body", {0, 0, 0}, car->GetTransform());
  GameObject* front = s.Object("FrontSide", {0, 0, 2.5f}, model->GetTransform());
  s.Box(front, {2, 1, 1}, true);
  // The gate is on the car's forward line; a front that ignored its parents'
  // turn would pass beside it.
  s.Box(s.Object("Gate", {10, 0, 0}), {1, 4, 4}, true);

  body->SetVelocity({12, 0, 0});
  s.Steps(60);
  EXPECT_EQ(s.Take(), (Strings{"FrontSide<Gate", "Gate<FrontSide"}));
  // 12 m/s for 60 steps moves the car 12 m, and its quarter turn puts the front's local z offset
  // of 2.5 along world x.
  EXPECT_NEAR(front->GetTransform()->Position().x, 12.0f + 2.5f, 1e-3f);
}

TEST(ContactEvents, AFastBodyNeverJumpsOverAThinTrigger) {
  // 45 m/s is 0.75 m a step; the trigger is 0.1 m deep, the car's front 0.2 m.
  for (float start : {0.0f, 0.13f, 0.37f, 0.5f, 0.71f}) {
    PhysicsScene s;
    GameObject* car = s.Object("Car", {0, 0, start});
    Rigidbody* body = s.Body(car);
    s.Box(car, {1, 1, 0.2f}, true);
    // Checking overlap at step ends would miss this: from start 0 the car stands at 19.5 and then
    // 20.25, while it touches the line only within 0.1 + 0.05 = 0.15 of 20. The other starts shift
    // where the steps land.
    s.Box(s.Object("Line", {0, 0, 20}), {15, 5, 0.1f}, true);
    s.Sphere(s.Object("Coin", {0.4f, 0, 30}), 0.05f, true);
    body->SetVelocity({0, 0, 45});
    // 45 m in total, past both the line at 20 and the coin at 30, so each pair has been entered
    // and left.
    s.Steps(60);
    EXPECT_EQ(s.Take(), (Strings{"Car<Line", "Line<Car", "Car<Coin", "Coin<Car"})) << "start " << start;
  }
}

TEST(ContactEvents, ATeleportIsNotSwept) {
  PhysicsScene s;
  GameObject* car = s.Object("Car", {0, 0, 0});
  Rigidbody* body = s.Body(car);
  s.Box(car, {1, 1, 1});
  s.Box(s.Object("Line", {0, 0, 20}), {15, 5, 0.1f}, true);
  s.Steps(1);
  // The jump from 0 to 40 passes the line at 20. Movement by velocity is swept, but a position set
  // directly must not report what lies between.
  body->SetPosition({0, 0, 40});
  s.Steps(2);
  EXPECT_EQ(s.Take(), Strings{});
}

// A handler that switches the other side off: the rest of the step's events
// still arrive.
class Collector : public platform::engine::Component, public IContactListener {
 public:
  // Makes the car inactive in the middle of event delivery, before the car's own event has
  // arrived.
  void OnTriggerEnter(Collider& other) override { other.GetGameObject()->SetActive(false); }
};

TEST(ContactEvents, EveryEventOfAStepArrivesWhenAHandlerSwitchesColliders) {
  PhysicsScene s;
  GameObject* coin = s.Object("Coin", {0, 0, 0});
  s.Sphere(coin, 0.8f, true);
  GameObject* car = s.Object("Car", {0, 0, 0.5f});
  s.Body(car);
  s.Box(car, {1, 1, 1});
  // The coin hears first (it was enabled first) and hides the car at once.
  coin->AddComponent<Collector>();
  s.Steps(1);
  // "Car<Coin" is expected although the car is already inactive when its turn comes.
  EXPECT_EQ(s.Take(), (Strings{"Coin<Car", "Car<Coin"}));
  EXPECT_FALSE(car->ActiveSelf());
}

TEST(ContactEvents, AThrowingHandlerIsLoggedAndTheOthersStillHear) {
  struct Throws : platform::engine::Component, IContactListener {
    void OnTriggerEnter(Collider&) override { throw std::runtime_error("boom"); }
  };
  PhysicsScene s;
  GameObject* pad = s.Object("Pad", {0, 0, 0});
  pad->AddComponent<Throws>();
  s.Box(pad, {2, 2, 2}, true);
  GameObject* car = s.Object("Car", {0, 0, 0});
  s.Body(car);
  s.Box(car, {1, 1, 1});
  // Has to exist before the step, since the exception's log line is written while events are
  // delivered.
  platform::engine::LogCapture logs;
  s.Steps(1);
  EXPECT_EQ(s.Take(), (Strings{"Pad<Car", "Car<Pad"}));
  ASSERT_FALSE(logs.Lines().empty());
}

TEST(ContactEvents, NoStepRunsWhileTheFixedStepIsZero) {
  PhysicsScene s;
  platform::engine::Time::SetFixedDeltaTime(0.0f);
  GameObject* car = s.Object("Car", {0, 0, 0});
  // Gravity is on and a velocity is set below, so even one step that ran would move the body and
  // fail the position check.
  Rigidbody* body = s.Body(car, true);
  s.Box(car, {1, 1, 1});
  s.Box(s.Object("Pad", {0, 0, 0}), {2, 2, 2}, true);
  body->SetVelocity({0, 0, 5});
  s.Steps(10);
  EXPECT_EQ(s.Take(), Strings{});
  EXPECT_TRUE(body->Position().Equals({0, 0, 0}));

  platform::engine::Time::SetFixedDeltaTime(1.0f / 60.0f);
  // Restoring the step length is enough to resume: the first real step moves the car 5 / 60 m,
  // still inside the pad, and the enter arrives then.
  s.Steps(1);
  EXPECT_EQ(s.Take(), (Strings{"Car<Pad", "Pad<Car"}));
}

// One scene with many contacts in one step, built twice: the same log.
Strings RunBusyScene() {
  PhysicsScene s;
  for (int i = 0; i < 6; ++i) {
    // Cars are 2 m wide and 3 m apart, so neighbours never touch and the events come from the
    // coins and the gate.
    GameObject* car = s.Object("Car" + std::to_string(i), {i * 3.0f, 0, 0});
    s.Body(car)->SetVelocity({0, 0, 30});
    s.Box(car, {2, 1, 4});
    s.Box(s.Object("Front" + std::to_string(i), {0, 0, 2.5f}, car->GetTransform()), {2, 1, 1}, true);
  }
  for (int k = 0; k < 10; ++k) s.Sphere(s.Object("Coin" + std::to_string(k), {k * 1.5f, 0, 8}), 0.8f, true);
  s.Box(s.Object("Gate", {7, 0, 15}), {30, 5, 2}, true);
  s.Steps(60);
  return s.Take();
}

TEST(ContactEvents, TheSameSceneGivesTheSameEventsInTheSameOrder) {
  Strings first = RunBusyScene();
  // Guards against two empty or thin logs comparing equal. The gate meets 6 cars and 6 fronts,
  // which is 24 entries, so more than 30 means coins were hit too.
  EXPECT_GT(first.size(), 30u);
  // The second scene allocates its objects afresh, so an event order that depended on memory
  // addresses could differ here.
  EXPECT_EQ(RunBusyScene(), first);
}

}  // namespace
}  // namespace physics_test

namespace physics_test {
namespace {

TEST(ContactEvents, ACopiedObjectKeepsItsBodyAndCollidersAndMeetsTheOriginal) {
  PhysicsScene s;
  // Made directly rather than through PhysicsScene::Object, so no EventLog is present when the
  // object is cloned; each side gets its own further down.
  GameObject* original = GameObject::Create("Cone");
  auto* body = original->AddComponent<Rigidbody>();
  body->SetUseGravity(false);
  body->SetMass(3.0f);
  body->SetConstraints(RigidbodyConstraints::FreezeRotation);
  auto* box = original->AddComponent<BoxCollider>();
  box->SetSize({0.5f, 0.8f, 0.5f});
  box->SetCenter({0, 0.4f, 0});
  auto* trigger = original->AddComponent<SphereCollider>();
  trigger->SetRadius(2.0f);
  trigger->SetIsTrigger(true);
  // Its radius of 2 would reach the other cone, so if the copy came back enabled, trigger entries
  // would join the two collisions expected at the end.
  trigger->SetEnabled(false);

  GameObject* copy = platform::engine::Object::Instantiate(original, Vector3{0, 0, 1}, Quaternion::identity());
  ASSERT_NE(copy, nullptr);
  auto* copyBody = copy->GetComponent<Rigidbody>();
  ASSERT_NE(copyBody, nullptr);
  EXPECT_FALSE(copyBody->UseGravity());
  EXPECT_EQ(copyBody->Mass(), 3.0f);
  EXPECT_EQ(copyBody->Constraints(), RigidbodyConstraints::FreezeRotation);
  auto* copyBox = copy->GetComponent<BoxCollider>();
  ASSERT_NE(copyBox, nullptr);
  EXPECT_TRUE(copyBox->Size().Equals({0.5f, 0.8f, 0.5f}));
  EXPECT_TRUE(copyBox->Center().Equals({0, 0.4f, 0}));
  auto* copySphere = copy->GetComponent<SphereCollider>();
  ASSERT_NE(copySphere, nullptr);
  EXPECT_TRUE(copySphere->IsTrigger());
  EXPECT_FALSE(copySphere->Enabled());
  // The copied collider must belong to the copied body, not still point at the original's.
  EXPECT_EQ(copyBox->AttachedRigidbody(), copyBody);

  // The copy stands half inside the original: two bodies' solids meet.
  copy->GetTransform()->SetPosition({0, 0, 0.3f});
  original->AddComponent<EventLog>(s.log);
  copy->AddComponent<EventLog>(s.log);
  s.Steps(1);
  EXPECT_EQ(s.Take(), (Strings{"Cone*Cone(Clone)", "Cone(Clone)*Cone"}));
}

}  // namespace
}  // namespace physics_test
