#include <gtest/gtest.h>

#include <cmath>

#include "physics_scene.h"

namespace physics_test {
namespace {

constexpr float kStep = 1.0f / 60.0f;

TEST(Dynamics, GravityPullsOnlyBodiesThatUseIt) {
  PhysicsScene s;
  Rigidbody* falling = s.Body(s.Object("Falling", {0, 10, 0}), true);
  Rigidbody* floating = s.Body(s.Object("Floating", {5, 10, 0}), false);
  s.Steps(60);
  // Semi-implicit Euler: v after n steps is n g dt, the drop g dt² n(n+1)/2.
  EXPECT_NEAR(falling->Velocity().y, -9.81f, 1e-3f);
  EXPECT_NEAR(falling->Position().y, 10.0f - 9.81f * kStep * kStep * 60 * 61 / 2, 1e-3f);
  EXPECT_TRUE(floating->Position().Equals({5, 10, 0}));
  EXPECT_TRUE(floating->Velocity().Equals({0, 0, 0}));

  Physics::SetGravity({0, 0, 0});
  const Vector3 before = falling->Position();
  s.Steps(10);
  EXPECT_NEAR(falling->Position().y, before.y - 9.81f * kStep * 10, 1e-3f);  // keeps its speed
}

TEST(Dynamics, ForceModesScaleByMassAndStep) {
  struct ModeCase {
    ForceMode mode;
    float expectedSpeed;  // after one step, mass 4, push 8 along x
  };
  for (const ModeCase& c : {ModeCase{ForceMode::Force, 8.0f / 4.0f * kStep},
                            ModeCase{ForceMode::Acceleration, 8.0f * kStep},
                            ModeCase{ForceMode::Impulse, 8.0f / 4.0f},
                            ModeCase{ForceMode::VelocityChange, 8.0f}}) {
    PhysicsScene s;
    Rigidbody* b = s.Body(s.Object("Box", {0, 0, 0}));
    b->SetMass(4.0f);
    b->AddForce({8, 0, 0}, c.mode);
    s.Steps(1);
    EXPECT_NEAR(b->Velocity().x, c.expectedSpeed, 1e-5f) << static_cast<int>(c.mode);
    EXPECT_NEAR(b->Position().x, c.expectedSpeed * kStep, 1e-6f);
    // A force lasts one step only.
    s.Steps(1);
    EXPECT_NEAR(b->Velocity().x, c.expectedSpeed, 1e-5f);
  }
}

TEST(Dynamics, TorqueTurnsByTheInertiaOfThatAxis) {
  PhysicsScene s;
  GameObject* go = s.Object("Car", {0, 0, 0});
  Rigidbody* b = s.Body(go);
  b->SetAngularDrag(0.0f);
  b->SetInertiaTensor({2, 4, 8});
  b->AddTorque({0, 40, 0});  // about y: 40 / 4 = 10 rad/s² for one step
  s.Steps(1);
  EXPECT_NEAR(b->AngularVelocity().y, 10.0f * kStep, 1e-5f);
  s.Steps(59);
  const float turned = 10.0f * kStep * kStep * 60;  // radians after 60 steps
  EXPECT_NEAR(go->GetTransform()->EulerAngles().y, turned * 180.0f / 3.14159265f, 1e-2f);
}

TEST(Dynamics, TorqueIsInWorldSpace) {
  // Torque is in world space: on a body turned 90 degrees about y, world x
  // is the body's -z axis, with inertia 8.
  PhysicsScene t;
  GameObject* turnedCar = t.Object("Turned", {0, 0, 0});
  turnedCar->GetTransform()->SetRotation(Quaternion::Euler(0, 90, 0));
  Rigidbody* tb = t.Body(turnedCar);
  tb->SetInertiaTensor({2, 4, 8});
  tb->SetAngularDrag(0.0f);
  tb->AddTorque({16, 0, 0});
  t.Steps(1);
  EXPECT_NEAR(tb->AngularVelocity().x, 16.0f / 8.0f * kStep, 1e-5f);
}

TEST(Dynamics, DefaultInertiaIsASolidBoxAroundTheColliders) {
  PhysicsScene s;
  GameObject* go = s.Object("Car", {3, 0, 0});
  go->GetTransform()->SetRotation(Quaternion::Euler(0, 90, 0));
  Rigidbody* b = s.Body(go);
  b->SetMass(12.0f);
  s.Box(go, {2, 1, 4});
  const Vector3 i = b->InertiaTensor();
  EXPECT_NEAR(i.x, 1 + 16, 1e-3f);
  EXPECT_NEAR(i.y, 4 + 16, 1e-3f);
  EXPECT_NEAR(i.z, 4 + 1, 1e-3f);
}

TEST(Dynamics, RotationLocksHoldTheBodysOwnAxes) {
  PhysicsScene s;
  GameObject* go = s.Object("Car", {0, 0, 0});
  go->GetTransform()->SetRotation(Quaternion::Euler(0, 90, 0));
  Rigidbody* b = s.Body(go, true);
  // Falling off the road: only the pitch about the car's own right axis is free.
  b->SetConstraints(RigidbodyConstraints::FreezeRotationY | RigidbodyConstraints::FreezeRotationZ);
  b->SetAngularVelocity({1, 2, 3});  // world: the car's right axis is world -z
  s.Steps(1);
  EXPECT_NEAR(b->AngularVelocity().x, 0.0f, 1e-5f);
  EXPECT_NEAR(b->AngularVelocity().y, 0.0f, 1e-5f);
  EXPECT_NEAR(b->AngularVelocity().z, 3.0f * (1 - 0.05f * kStep), 1e-4f);
  const Vector3 rightBefore = go->GetTransform()->Right();
  s.Steps(30);
  EXPECT_TRUE(go->GetTransform()->Right() == rightBefore);  // pitch keeps the right axis
  EXPECT_LT(b->Velocity().y, 0.0f);                         // gravity still pulls

  b->SetConstraints(RigidbodyConstraints::FreezeRotation | RigidbodyConstraints::FreezePositionY);
  b->AddTorque({100, 100, 100}, ForceMode::VelocityChange);
  const Quaternion held = go->GetTransform()->Rotation();
  const float height = b->Position().y;
  s.Steps(5);
  EXPECT_TRUE(go->GetTransform()->Rotation() == held);
  EXPECT_EQ(b->Position().y, height);
}

TEST(Dynamics, KinematicBodiesIgnoreVelocityAndForces) {
  PhysicsScene s;
  Rigidbody* b = s.Body(s.Object("Kinematic", {0, 0, 0}), true);
  b->SetIsKinematic(true);
  b->SetVelocity({1, 0, 0});
  b->AddForce({100, 0, 0}, ForceMode::Impulse);
  s.Steps(10);
  EXPECT_TRUE(b->Position().Equals({0, 0, 0}));
}

TEST(Dynamics, AKnockedCarTumblesAndComesToRestOnTheGroundPlane) {
  PhysicsScene s;
  Physics::SetGroundPlane(0.0f);
  GameObject* go = s.Object("Traffic", {0, 3.52f, 0});
  Rigidbody* b = s.Body(go, true);
  b->SetMass(1500.0f);
  s.Box(go, {2, 1.6f, 4.6f});
  b->AddForce({330000, 1000, 0});
  b->AddTorque({0, -6000000, 3000000});
  s.Steps(600);
  EXPECT_GT(std::fabs(b->Position().x), 3.0f);  // thrown sideways
  const Bounds bounds = go->GetComponent<Collider>()->GetBounds();
  EXPECT_NEAR(bounds.Min().y, 0.0f, 0.05f);  // resting on the plane, not through it
  EXPECT_LT(b->Velocity().Magnitude(), 0.5f);
}

TEST(Dynamics, ManualSimulationStepsWithoutTheEngine) {
  PhysicsScene s;
  Physics::SetAutoSimulation(false);
  Rigidbody* b = s.Body(s.Object("Box", {0, 0, 0}));
  b->SetVelocity({2, 0, 0});
  s.Steps(5);
  EXPECT_TRUE(b->Position().Equals({0, 0, 0}));
  Physics::Simulate(0.5f);
  EXPECT_NEAR(b->Position().x, 1.0f, 1e-6f);
  Physics::Simulate(0.0f);
  EXPECT_NEAR(b->Position().x, 1.0f, 1e-6f);
}

}  // namespace
}  // namespace physics_test
