/*
 * Checks the two singleton bases against a live engine, followed by two small data types. The
 * scene-bound base looks for an existing component, creates an object when there is none, and
 * recovers after its instance is destroyed. The persistent base instead stays empty once its
 * object is gone. Log captures are opened just before the step under test, so the messages they
 * hold come from that step.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>

#include "core/base_response_model.h"
#include "core/mono_singleton.h"
#include "core/multi_key_dictionary.h"
#include "core/singleton.h"
#include "platform/engine/engine.h"
#include "support/engine_driver.h"

namespace core {
namespace {

namespace engine = platform::engine;
using engine::LogCapture;
using engine::LogLevel;
using test_support::EngineDriver;

class LevelProgressController : public MonoSingleton<LevelProgressController> {};

// Declares its own destroy hook, so the base never clears the instance.
class CarGarage : public MonoSingleton<CarGarage> {
 protected:
  void OnDestroy() override {}
};

class SingletonTest : public ::testing::Test {
 protected:
  EngineDriver driver;
};

TEST_F(SingletonTest, InstanceCreatesAnObjectNamedAfterTheType) {
  auto* first = LevelProgressController::Instance();
  ASSERT_NE(first, nullptr);
  EXPECT_EQ(first->GetGameObject()->Name(), "LevelProgressController");
  EXPECT_EQ(LevelProgressController::Instance(), first);
  EXPECT_EQ(engine::Object::FindObjectsOfType<LevelProgressController>().size(), 1u);
}

// A component placed by hand is adopted as the instance; finding no object named after the type
// proves that no extra one was created.
TEST_F(SingletonTest, InstanceFindsALoadedComponent) {
  auto* placed = engine::GameObject::Create("Menu")->AddComponent<LevelProgressController>();
  EXPECT_EQ(LevelProgressController::Instance(), placed);
  EXPECT_EQ(engine::GameObject::Find("LevelProgressController"), nullptr);
}

// The duplicate is disabled but not destroyed, and the first component stays the instance.
TEST_F(SingletonTest, SecondComponentLogsAndDisablesItself) {
  auto* first = engine::GameObject::Create("A")->AddComponent<LevelProgressController>();
  LogCapture log;
  auto* second = engine::GameObject::Create("B")->AddComponent<LevelProgressController>();
  EXPECT_TRUE(log.Contains(LogLevel::Error,
                           "There is more than one objects of singletone type 'LevelProgressController on the scene'"));
  EXPECT_FALSE(second->Enabled());
  EXPECT_TRUE(first->Enabled());
  EXPECT_EQ(LevelProgressController::Instance(), first);
}

TEST_F(SingletonTest, DestroyedInstanceReadsAsAbsent) {
  // The first pass uses a type whose base hook clears the stored instance. The second uses one
  // that leaves the stored pointer behind, so Instance() has to notice by itself that the object
  // is dead.
  for (bool ownDestroyHook : {false, true}) {
    SCOPED_TRACE(ownDestroyHook ? "own destroy hook" : "base destroy hook");
    LogCapture log;  // the second component wakes as a duplicate
    // The two singleton types are unrelated, so one branch is cast to the common base to give the
    // conditional expression a single type.
    engine::Component* first = ownDestroyHook ? static_cast<engine::Component*>(CarGarage::Instance())
                                              : LevelProgressController::Instance();
    engine::Component* other = ownDestroyHook
                                   ? static_cast<engine::Component*>(
                                         engine::GameObject::Create("Other")->AddComponent<CarGarage>())
                                   : engine::GameObject::Create("Other")->AddComponent<LevelProgressController>();
    // Immediate destruction matters here, because the next Instance() call comes without a frame
    // in between.
    engine::Object::DestroyImmediate(first->GetGameObject());
    engine::Component* next = ownDestroyHook ? static_cast<engine::Component*>(CarGarage::Instance())
                                             : LevelProgressController::Instance();
    EXPECT_EQ(next, other) << "another loaded component is found";
    // Now no component of the type is left, so the next call has to create one.
    engine::Object::DestroyImmediate(other->GetGameObject());
    engine::Component* created = ownDestroyHook ? static_cast<engine::Component*>(CarGarage::Instance())
                                                : LevelProgressController::Instance();
    ASSERT_NE(created, nullptr);
    EXPECT_TRUE(created->IsAlive());
    engine::Object::DestroyImmediate(created->GetGameObject());
  }
}

class PersistentThing : public Singleton<PersistentThing> {};

// Unlike the scene-bound base, this one does not build a replacement: after destruction Instance()
// logs a warning and returns null. That makes the order of the steps matter, since the type cannot
// be used again later in this test.
TEST_F(SingletonTest, SingletonIsPersistentUntilDestroyed) {
  auto* thing = PersistentThing::Instance();
  ASSERT_NE(thing, nullptr);
  EXPECT_EQ(thing->GetGameObject()->Name(), "PersistentThing (Singleton)");
  EXPECT_TRUE(thing->GetGameObject()->IsPersistent());
  EXPECT_EQ(PersistentThing::Instance(), thing);

  engine::Object::DestroyImmediate(thing->GetGameObject());
  LogCapture log;
  EXPECT_EQ(PersistentThing::Instance(), nullptr);
  EXPECT_TRUE(log.Contains(LogLevel::Warning,
                           "[Singleton] Instance 'PersistentThing' already destroyed. Returning null."));
}

TEST(MultiKeyDictionaryTest, IndexerStoresANewInnerMap) {
  MultiKeyDictionary<std::string, int, std::string> map;
  EXPECT_FALSE(map.ContainsKey("a", 1));
  // The outer index inserts an empty inner map and returns a reference to it, so the assignment
  // lands in the stored map and not in a copy.
  map["a"][1] = "one";
  EXPECT_TRUE(map.ContainsKey("a", 1));
  EXPECT_FALSE(map.ContainsKey("a", 2));
  EXPECT_FALSE(map.ContainsKey("b", 1));
  // Merely reading a missing outer key adds it, which is why the size below is 2: "a" with one
  // entry and "b" with none.
  EXPECT_TRUE(map["b"].empty());
  EXPECT_EQ(map.size(), 2u);
}

TEST(BaseResponseModelTest, FieldsStartEmpty) {
  BaseResponseModel model;
  EXPECT_TRUE(model.type.empty());
  EXPECT_TRUE(model.actionID.empty());
}

}  // namespace
}  // namespace core
