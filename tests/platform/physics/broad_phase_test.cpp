#include <gtest/gtest.h>

#include <random>

#include "physics_scene.h"

namespace physics_test {
namespace {

using Strings = std::vector<std::string>;

// A random scene of moving and resting bodies, statics and triggers, some
// switched off and on along the way; the grid must give exactly the events
// of testing every pair.
Strings RandomRace(unsigned seed, BroadPhase broadPhase) {
  PhysicsScene s;
  Physics::SetBroadPhase(broadPhase);
  std::mt19937 rng(seed);
  auto uni = [&](float a, float b) { return std::uniform_real_distribution<float>(a, b)(rng); };
  std::vector<Rigidbody*> bodies;
  std::vector<GameObject*> toggled;
  for (int i = 0; i < 60; ++i) {
    GameObject* go = s.Object("S" + std::to_string(i), {uni(-40, 40), uni(-2, 2), uni(-40, 40)});
    go->GetTransform()->SetRotation(Quaternion::Euler(0, uni(0, 360), 0));
    if (i % 3 == 0)
      s.Sphere(go, uni(0.2f, 2.0f), i % 2 == 0);
    else
      s.Box(go, {uni(0.1f, 6), uni(0.5f, 3), uni(0.1f, 6)}, i % 2 == 0);
    if (i % 7 == 0) toggled.push_back(go);
  }
  for (int i = 0; i < 12; ++i) {
    GameObject* go = s.Object("B" + std::to_string(i), {uni(-40, 40), 0, uni(-40, 40)});
    Rigidbody* b = s.Body(go, i % 4 == 0);
    b->SetVelocity({uni(-45, 45), 0, uni(-45, 45)});
    b->SetAngularVelocity({0, uni(-2, 2), 0});
    s.Box(go, {2, 1, 4});
    s.Box(s.Object("F" + std::to_string(i), {0, 0, 2.5f}, go->GetTransform()), {2, 1, 1}, true);
    // Some bodies start at rest and get going later.
    if (i % 3 == 0) b->SetVelocity({0, 0, 0});
    bodies.push_back(b);
  }
  for (int step = 0; step < 120; ++step) {
    if (step % 10 == 5) {
      GameObject* go = toggled[static_cast<std::size_t>(step / 10) % toggled.size()];
      go->SetActive(!go->ActiveSelf());
    }
    if (step % 15 == 0) {
      Rigidbody* b = bodies[static_cast<std::size_t>(step / 15) % bodies.size()];
      b->SetVelocity({uni(-45, 45), 0, uni(-45, 45)});
    }
    if (step == 60) toggled.front()->GetTransform()->SetPosition({0, 0, 0});  // a static moved by hand
    if (step % 20 == 7) {
      // A car's box switched off and on, as at the finish.
      Collider* box = bodies[static_cast<std::size_t>(step / 20) % bodies.size()]->GetComponent<Collider>();
      box->SetEnabled(!box->Enabled());
    }
    if (step == 40) {
      platform::engine::Object::Destroy(toggled.back());
      toggled.pop_back();
    }
    if (step % 25 == 3) {
      // Colliders made during the race, some on a moving body.
      GameObject* extra = s.Object("X" + std::to_string(step), {uni(-20, 20), 0, uni(-20, 20)},
                                   step % 50 == 3 ? bodies[0]->GetTransform() : nullptr);
      s.Sphere(extra, uni(0.5f, 3.0f), true);
    }
    s.Steps(1);
  }
  return s.Take();
}

TEST(BroadPhase, TheGridFindsTheSameEventsAsEveryPair) {
  for (unsigned seed : {1u, 2u, 3u, 4u, 5u}) {
    const Strings all = RandomRace(seed, BroadPhase::AllPairs);
    EXPECT_GT(all.size(), 20u);
    EXPECT_EQ(RandomRace(seed, BroadPhase::Grid), all) << "seed " << seed;
  }
}

TEST(BroadPhase, AStaticColliderMovedWhileEnabledIsFoundWhereItIs) {
  PhysicsScene s;
  GameObject* car = s.Object("Car", {0, 0, 0});
  Rigidbody* body = s.Body(car);
  s.Box(car, {2, 1, 4});
  GameObject* pad = s.Object("Pad", {50, 0, 0});
  s.Box(pad, {4, 1, 4}, true);
  s.Steps(5);  // both at rest, the pad settled in the grid far away
  pad->GetTransform()->SetPosition({0, 0, 10});
  body->SetVelocity({0, 0, 30});
  s.Steps(30);
  EXPECT_EQ(s.Take(), (Strings{"Car<Pad", "Pad<Car"}));
}

TEST(BroadPhase, MovingAParentMovesTheStaticCollidersUnderIt) {
  PhysicsScene s;
  GameObject* car = s.Object("Car", {0, 0, 0});
  s.Body(car);
  s.Box(car, {2, 1, 4});
  GameObject* block = s.Object("Block", {100, 0, 0});
  GameObject* handler = s.Object("Handler", {0, 0, 0}, block->GetTransform());
  s.Box(s.Object("Entry", {0, 0, 0}, handler->GetTransform()), {15, 5, 2}, true);
  s.Steps(3);
  EXPECT_EQ(s.Take(), Strings{});
  block->GetTransform()->SetPosition({0, 0, 0});  // the resting car is now inside
  s.Steps(1);
  EXPECT_EQ(s.Take(), (Strings{"Car<Entry", "Entry<Car"}));

  // Re-parented under another moved object: found there too.
  GameObject* other = s.Object("Other", {200, 0, 0});
  handler->GetTransform()->SetParent(other->GetTransform(), false);
  s.Steps(1);
  EXPECT_EQ(Physics::ContactCount(), 0);
  other->GetTransform()->SetPosition({0, 0, 0});
  s.Steps(1);
  EXPECT_EQ(s.Take(), (Strings{"Car<Entry", "Entry<Car"}));
}

TEST(BroadPhase, ShapeSettingsChangedWhileRestingAreSeen) {
  PhysicsScene s;
  GameObject* car = s.Object("Car", {0, 0, 0});
  s.Body(car);
  s.Box(car, {1, 1, 1});
  SphereCollider* coin = s.Sphere(s.Object("Coin", {0, 0, 3}), 0.5f, true);
  s.Steps(3);
  coin->SetRadius(3.0f);
  s.Steps(1);
  EXPECT_EQ(s.Take(), (Strings{"Car<Coin", "Coin<Car"}));
}

TEST(BroadPhase, BoxesLaidEndToEndDoNotTouch) {
  PhysicsScene s;
  for (int i = 0; i < 5; ++i) {
    GameObject* seg = s.Object("Barrier" + std::to_string(i), {6.75f, 0, -12.5f + 3.0f * i});
    seg->GetTransform()->SetRotation(Quaternion::Euler(0, i % 2 ? 180.0f : 0.0f, 0));
    s.Body(seg);
    s.Box(seg, {0.5f, 1, 3});
  }
  s.Steps(3);
  EXPECT_EQ(s.Take(), Strings{});
}

TEST(BroadPhase, EachEngineHasItsOwnWorld) {
  {
    PhysicsScene s;
    Physics::SetGravity({0, -1, 0});
    Physics::SetGroundPlane(2.0f);
  }
  PhysicsScene fresh;
  EXPECT_TRUE(Physics::Gravity().Equals({0, -9.81f, 0}));
  EXPECT_FALSE(Physics::GroundPlane().has_value());
}

}  // namespace
}  // namespace physics_test

namespace physics_test {
namespace {

// A collider re-parented away from its old parent, which is then destroyed
// before the next step: the step must not read the gone parent.
TEST(BroadPhase, AFormerParentDestroyedBeforeTheStepIsNeverRead) {
  PhysicsScene s;
  GameObject* car = s.Object("Car", {0, 0, 0});
  s.Body(car);
  s.Box(car, {1, 1, 1});
  GameObject* group = s.Object("Group", {5, 0, 0});
  GameObject* coin = s.Object("Coin", {0, 0, 0}, group->GetTransform());
  s.Sphere(coin, 0.8f, true);
  s.Steps(2);
  coin->GetTransform()->SetParent(nullptr);
  coin->GetTransform()->SetPosition({0, 0, 0.5f});
  platform::engine::Object::DestroyImmediate(group);
  s.Steps(1);
  EXPECT_EQ(s.Take(), (Strings{"Car<Coin", "Coin<Car"}));
}

TEST(BroadPhase, ABodyAtRestMovesAgainWhenToldTo) {
  PhysicsScene s;
  GameObject* go = s.Object("Prop", {0, 0, 0});
  Rigidbody* b = s.Body(go);
  b->SetIsKinematic(true);
  b->SetVelocity({1, 0, 0});
  s.Steps(3);
  EXPECT_TRUE(b->Position().Equals({0, 0, 0}));
  b->SetIsKinematic(false);  // knocked loose
  s.Steps(6);
  EXPECT_NEAR(b->Position().x, 0.1f, 1e-5f);
  b->SetVelocity({0, 0, 0});
  s.Steps(3);
  b->AddForce({0, 0, 60}, ForceMode::VelocityChange);
  s.Steps(1);
  EXPECT_NEAR(b->Position().z, 1.0f, 1e-5f);
}

}  // namespace
}  // namespace physics_test
