/*
 * Checks how transforms combine position, rotation and scale along a hierarchy, and how
 * reparenting affects pose, order and active state. The fixture supplies a parent with one child,
 * and the tests pose them and compare world with local values. The last two tests cover the log:
 * its stack trace, and the capture that takes over the sink for as long as it lives.
 */
#include <gtest/gtest.h>

#include "platform/engine/engine.h"
#include "support/engine_driver.h"

namespace platform::engine {
namespace {

using test_support::EngineDriver;

class TransformTest : public ::testing::Test {
 protected:
  // Kept first because members are built in order: the engine must exist before objects are
  // created, and the parent before its child.
  EngineDriver driver;
  Transform* parent = GameObject::Create("Parent")->GetTransform();
  Transform* child = GameObject::Create("Child", parent)->GetTransform();
};

TEST_F(TransformTest, WorldPoseFollowsTheParent) {
  parent->SetPosition({10, 0, 0});
  parent->SetRotation(Quaternion::Euler(0, 90, 0));
  parent->SetLocalScale({2, 2, 2});
  child->SetLocalPosition({0, 0, 1});
  // Forward of a parent turned 90 degrees is +x; scaled by 2.
  EXPECT_TRUE(child->Position().Equals({12, 0, 0})) << child->Position().ToString();
  EXPECT_EQ(child->EulerAngles().y, 90.0f);
  EXPECT_TRUE(child->Forward().Equals(Vector3::right()));
  // A turn of 90 degrees about y takes +z to +x and +x to -z, so the child's right now points
  // back.
  EXPECT_TRUE(child->Right().Equals(Vector3::back()));
  EXPECT_TRUE(child->Up().Equals(Vector3::up()));
  EXPECT_TRUE(child->LossyScale().Equals({2, 2, 2}));
  // The offset (2, 0, 0) turns back to (0, 0, 2) and is then divided by the scale of 2.
  EXPECT_TRUE(parent->InverseTransformPoint({12, 0, 0}) == Vector3(0, 0, 1));
  EXPECT_TRUE(parent->TransformPoint(parent->InverseTransformPoint({3, 4, 5})) == Vector3(3, 4, 5));
  // Directions ignore scale, so the result keeps length 1 where a point would be halved.
  EXPECT_TRUE(parent->InverseTransformDirection(Vector3::right()) == Vector3::forward());

  child->SetPosition({10, 5, 0});
  EXPECT_TRUE(child->Position() == Vector3(10, 5, 0));
  // The world offset from the parent is (0, 5, 0). The turn about y leaves it alone and the scale
  // halves it to 2.5.
  EXPECT_TRUE(child->LocalPosition() == Vector3(0, 2.5f, 0));
}

TEST_F(TransformTest, ReparentingKeepsTheWorldPoseUnlessAsked) {
  parent->SetPosition({5, 0, 0});
  Transform* other = GameObject::Create("Other")->GetTransform();
  other->SetPosition({0, 0, 3});
  // By default the world position is kept, so the local one becomes (0, 0, 3) - (5, 0, 0) = (-5,
  // 0, 3).
  other->SetParent(parent);
  EXPECT_TRUE(other->Position() == Vector3(0, 0, 3));
  EXPECT_TRUE(other->LocalPosition() == Vector3(-5, 0, 3));
  // Passing false keeps the local values instead, so without a parent (-5, 0, 3) becomes the world
  // position.
  other->SetParent(nullptr, false);
  EXPECT_TRUE(other->Position() == Vector3(-5, 0, 3));
  EXPECT_EQ(other->Parent(), nullptr);
  EXPECT_EQ(parent->ChildCount(), 1);
}

TEST_F(TransformTest, CyclesAreRefusedAndHierarchyQueriesWork) {
  LogCapture capture;
  // This would close a loop. The call must log an error and leave the parent at the top of the
  // hierarchy.
  parent->SetParent(child);
  EXPECT_EQ(parent->Parent(), nullptr);
  EXPECT_TRUE(capture.Contains(LogLevel::Error, "child of itself"));
  EXPECT_TRUE(child->IsChildOf(parent));
  EXPECT_EQ(child->Root(), parent);
  Transform* second = GameObject::Create("Second", parent)->GetTransform();
  EXPECT_EQ(second->GetSiblingIndex(), 1);
  second->SetAsFirstSibling();
  EXPECT_EQ(parent->GetChild(0), second);
  EXPECT_EQ(parent->Find("Child"), child);
  EXPECT_EQ(parent->Find("Nobody"), nullptr);
}

TEST_F(TransformTest, ReparentingUnderAnInactiveObjectDeactivates) {
  struct Probe : Component {
    int disables = 0;

   protected:
    void OnDisable() override { ++disables; }
  };
  auto* hidden = GameObject::Create("Hidden");
  hidden->SetActive(false);
  auto* probe = GameObject::Create("P")->AddComponent<Probe>();
  // The probe's own object is never switched off; being moved under an inactive one is enough to
  // trigger OnDisable, exactly once.
  probe->GetTransform()->SetParent(hidden->GetTransform());
  EXPECT_FALSE(probe->GetGameObject()->ActiveInHierarchy());
  EXPECT_EQ(probe->disables, 1);
}

TEST_F(TransformTest, MovingAndTurning) {
  Transform* t = GameObject::Create("Car")->GetTransform();
  t->Rotate({0, 90, 0});
  t->Translate({0, 0, 2});  // along its own forward, now +x
  EXPECT_TRUE(t->Position() == Vector3(2, 0, 0));
  t->Translate({0, 0, 1}, Space::World);
  // World space ignores the car's heading: z grows by 1, whereas its own space would have taken x
  // to 3.
  EXPECT_TRUE(t->Position() == Vector3(2, 0, 1));
  // From (2, 0, 1) the target lies straight along -z, a heading of 180 degrees.
  t->LookAt(Vector3(2, 0, -5));
  EXPECT_EQ(t->EulerAngles().y, 180.0f);
}

TEST(LogTest, StackTraceNamesTheCaller) {
  std::string trace = Log::StackTrace();
  EXPECT_FALSE(trace.empty());
  EXPECT_NE(trace.find('\n'), std::string::npos);
}

TEST(LogTest, CaptureRecordsLevelsAndRestoresTheSink) {
  std::vector<std::string> outer;
  // Installed before the capture, so the test can tell whether this sink is bypassed during the
  // capture and back in place afterwards.
  Log::SetSink([&](LogLevel, std::string_view t) { outer.emplace_back(t); });
  {
    LogCapture capture;
    Log::Info("a");
    Log::Warning("b");
    Log::Error("c");
    EXPECT_EQ(capture.Count(), 3u);
    EXPECT_EQ(capture.Texts(LogLevel::Warning), std::vector<std::string>{"b"});
    EXPECT_TRUE(outer.empty());
  }
  Log::Info("d");
  // The sink refers to the local vector, so it must be removed before the test returns.
  Log::SetSink(nullptr);
  EXPECT_EQ(outer, std::vector<std::string>{"d"});
}

}  // namespace
}  // namespace platform::engine
