/*
 * Checks what a Transform reports to the watcher set on it: a change for each listed way of
 * writing its pose or parent, nothing for reads or for a child's write, and a last call once its
 * object is destroyed. Recorder keeps the tags it is handed, and the tests compare them with the
 * tag given to SetWatcher. The watcher is a pointer to a Recorder on the stack, so it has to be
 * taken off, or the transform destroyed, before the Recorder goes.
 */
#include <gtest/gtest.h>

#include <vector>

#include "platform/engine/engine.h"
#include "support/engine_driver.h"

namespace platform::engine {
namespace {

using test_support::EngineDriver;

struct Recorder : TransformWatcher {
  std::vector<int> changed, gone;
  void OnTransformChanged(int tag) override { changed.push_back(tag); }
  void OnTransformGone(int tag) override { gone.push_back(tag); }
};

// The lambdas in the table capture nothing, so they convert to this plain function pointer; that
// is why the possible new parent is passed in as `other`.
struct WriteCase {
  const char* name;
  void (*write)(Transform& t, Transform& other);
};

// Every way of writing a pose or a parent tells the watcher once or more.
TEST(TransformWatcher, EveryWriteOfPoseOrParentIsTold) {
  const WriteCase cases[] = {
      {"SetLocalPosition", [](Transform& t, Transform&) { t.SetLocalPosition({1, 0, 0}); }},
      {"SetLocalRotation", [](Transform& t, Transform&) { t.SetLocalRotation(Quaternion::Euler(0, 90, 0)); }},
      {"SetLocalScale", [](Transform& t, Transform&) { t.SetLocalScale({2, 2, 2}); }},
      {"SetLocalEulerAngles", [](Transform& t, Transform&) { t.SetLocalEulerAngles({0, 45, 0}); }},
      {"SetLocalPositionAndRotation",
       [](Transform& t, Transform&) { t.SetLocalPositionAndRotation({1, 2, 3}, Quaternion::identity()); }},
      {"SetPosition", [](Transform& t, Transform&) { t.SetPosition({0, 5, 0}); }},
      {"SetRotation", [](Transform& t, Transform&) { t.SetRotation(Quaternion::Euler(10, 0, 0)); }},
      {"SetEulerAngles", [](Transform& t, Transform&) { t.SetEulerAngles({0, 180, 0}); }},
      {"SetPositionAndRotation",
       [](Transform& t, Transform&) { t.SetPositionAndRotation({1, 1, 1}, Quaternion::Euler(0, 90, 0)); }},
      {"SetForward", [](Transform& t, Transform&) { t.SetForward({1, 0, 0}); }},
      {"TranslateSelf", [](Transform& t, Transform&) { t.Translate({0, 0, 1}); }},
      {"TranslateWorld", [](Transform& t, Transform&) { t.Translate({0, 0, 1}, Space::World); }},
      {"RotateSelf", [](Transform& t, Transform&) { t.Rotate({0, 10, 0}); }},
      {"RotateWorld", [](Transform& t, Transform&) { t.Rotate({0, 10, 0}, Space::World); }},
      {"RotateAxisSelf", [](Transform& t, Transform&) { t.Rotate(Vector3::up(), 10); }},
      {"RotateAxisWorld", [](Transform& t, Transform&) { t.Rotate(Vector3::up(), 10, Space::World); }},
      {"LookAt", [](Transform& t, Transform&) { t.LookAt(Vector3{3, 0, 3}); }},
      {"SetParent", [](Transform& t, Transform& other) { t.SetParent(&other); }},
      {"SetParentKeepLocal", [](Transform& t, Transform& other) { t.SetParent(&other, false); }},
  };
  for (const WriteCase& c : cases) {
    EngineDriver driver;
    Transform* t = GameObject::Create("Watched")->GetTransform();
    Transform* other = GameObject::Create("Other")->GetTransform();
    Recorder rec;
    t->SetWatcher(&rec, 7);
    c.write(*t, *other);
    // One write may report more than once, so {7} and {7, 7} both pass, while an empty list or {7,
    // 0} fails.
    EXPECT_FALSE(rec.changed.empty()) << c.name;
    for (int tag : rec.changed) EXPECT_EQ(tag, 7) << c.name;
    // `rec` was declared after `driver` and so is destroyed first; a watcher left in place would
    // dangle while the driver is torn down.
    t->SetWatcher(nullptr);
  }
}

TEST(TransformWatcher, ReadsAndOtherTransformsTellNothing) {
  EngineDriver driver;
  Transform* t = GameObject::Create("Watched")->GetTransform();
  // The child is attached before the watcher is set, so a report caused by the attaching cannot
  // end up in `rec`.
  Transform* child = GameObject::Create("Child", t)->GetTransform();
  Recorder rec;
  t->SetWatcher(&rec, 1);
  (void)t->Position();
  (void)t->Rotation();
  child->SetLocalPosition({1, 0, 0});  // a child's write is its own
  EXPECT_TRUE(rec.changed.empty());
  t->SetWatcher(nullptr);
}

TEST(TransformWatcher, ADestroyedTransformSaysItIsGone) {
  EngineDriver driver;
  GameObject* go = GameObject::Create("Watched");
  Recorder rec;
  go->GetTransform()->SetWatcher(&rec, 3);
  Object::DestroyImmediate(go);
  driver.Frame();  // freed by the end of the frame at the latest
  // Comparing the whole list asks for exactly one report with the right tag: {3, 3} would fail
  // just as an empty list does.
  EXPECT_EQ(rec.gone, std::vector<int>{3});
}

}  // namespace
}  // namespace platform::engine
