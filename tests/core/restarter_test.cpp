/*
 * Exercises the soft restart and the removal of a leftover race scene by stepping a simulated
 * engine frame by frame. The restart fixture clears the shared static state before and after a
 * test, then writes hook calls and the restart event into one journal, so a single comparison
 * checks both what ran and in which order. A counter in the loader registered for "Start" shows
 * how often that scene was loaded. The race scene test stacks a second scene on top and checks
 * that the outcome depends on which of the two is active.
 */
#include "core/restarter.h"
#include "core/race_scene_destroyer.h"

#include <gtest/gtest.h>

#include "core/coroutine_controller.h"
#include "core/event_controller.h"
#include "core/event_message.h"
#include "core/player_prefs_helper.h"
#include "platform/engine/game_object.h"
#include "platform/engine/scene_manager.h"
#include "platform/engine/time.h"
#include "support/engine_driver.h"

namespace core {
namespace {

namespace engine = platform::engine;

class Kept : public engine::Component {};
class Other : public engine::Component {};

struct Journal {
  std::vector<std::string> lines;
  void OnSoftRestart() { lines.push_back("OnSoftRestart"); }
};

class RestarterTest : public ::testing::Test {
 protected:
  void SetUp() override {
    EventController::RemoveAll();
    CoroutineController::Reset();
    Restarter::ResetProcessState();
    Restarter::KeepType<Kept>();
    engine::SceneManager::RegisterScene("Start", 0, [this](const engine::Scene&) { ++startLoads; });
    // The second hook answers false, and the expected journal then lacks "leave realtime room"
    // while "disconnect realtime" is still there.
    Restarter::SetHooks({[this] { journal.lines.push_back("leave server room"); },
                         [] { return false; },
                         [this] { journal.lines.push_back("leave realtime room"); },
                         [this] { journal.lines.push_back("disconnect realtime"); },
                         [this] { journal.lines.push_back("analytics"); }});
    // The listener points at a fixture member, so TearDown has to drop it before the fixture is
    // destroyed.
    EventController::AddListener<&Journal::OnSoftRestart>(EventMessage::OnSoftRestart, &journal);
  }
  void TearDown() override {
    EventController::RemoveAll();
    CoroutineController::Reset();
    Restarter::ResetProcessState();
    // The test sets the scale to zero, which would otherwise stay in force for whatever runs next.
    engine::Time::SetTimeScale(1.0f);
  }

  test_support::EngineDriver driver;
  Journal journal;
  int startLoads = 0;
};

TEST_F(RestarterTest, KeepsLongLivedObjectsAndLoadsStartOnceHalfASecondLater) {
  auto* keptObject = engine::GameObject::Create("kept");
  keptObject->AddComponent<Other>();
  // Kept is added after Other, so a check of just the first added component would wrongly destroy
  // this object.
  keptObject->AddComponent<Kept>();
  auto* child = engine::GameObject::Create("child", keptObject->GetTransform());
  child->AddComponent<Other>();
  // Weak references can still be asked about an object after its destruction, where the raw
  // pointers would dangle.
  engine::WeakRef<engine::GameObject> kept(keptObject), other(engine::GameObject::Create("menu")),
      childRef(child);
  engine::Object::DontDestroyOnLoad(other.Get());

  engine::Time::SetTimeScale(0.0f);  // the delay is real time
  Restarter::GoToStartScene();
  Restarter::GoToStartScene();  // a second call while pending is ignored
  EXPECT_EQ(journal.lines, (std::vector<std::string>{"leave server room", "disconnect realtime", "analytics",
                                                     "OnSoftRestart"}));
  CoroutineController::StopAllCoroutines();  // what the server service does on "OnSoftRestart"
  driver.Frame();
  EXPECT_TRUE(kept.IsAlive());
  EXPECT_FALSE(other.IsAlive()) << "persistent objects go too";
  EXPECT_FALSE(childRef.IsAlive()) << "a child is judged on its own components";
  EXPECT_TRUE(Restarter::Pending());
  // One frame plus 0.4 s is still short of the half second; the next 0.2 s carries the total past
  // it.
  driver.RunFor(0.4);
  EXPECT_EQ(startLoads, 0);
  driver.RunFor(0.2);
  EXPECT_EQ(startLoads, 1);
  driver.Frames(3);
  EXPECT_EQ(startLoads, 1) << "one load for two calls";
  EXPECT_FALSE(Restarter::Pending());

  Restarter::GoToStartScene();
  driver.RunFor(0.6);
  EXPECT_EQ(startLoads, 2) << "a later restart runs again";
}

}  // namespace
}  // namespace core

namespace core {
namespace {

TEST(RaceSceneDestroyerTest, RemovesAStillActiveRaceSceneAndItself) {
  EventController::RemoveAll();
  CoroutineController::Reset();
  test_support::EngineDriver driver;
  engine::SceneManager::RegisterScene("RaceScene", 6, [](const engine::Scene&) {});
  engine::SceneManager::RegisterScene("TempScene", 2, [](const engine::Scene&) {});
  struct Case {
    bool raceActive;
    bool raceLeft;
  };
  for (const Case& c : {Case{true, false}, Case{false, true}}) {
    engine::SceneManager::LoadScene("RaceScene");
    driver.Frame();
    // Additive loading keeps RaceScene loaded and active, which the first case relies on.
    engine::SceneManager::LoadScene("TempScene", engine::LoadSceneMode::Additive);
    driver.Frame();
    // With TempScene active, RaceScene must stay loaded; the holder object goes in both cases.
    if (!c.raceActive) engine::SceneManager::SetActiveScene(engine::SceneManager::GetSceneByName("TempScene"));
    engine::WeakRef<engine::GameObject> holder(engine::GameObject::Create("destroyer"));
    holder.Get()->AddComponent<RaceSceneDestroyer>();
    driver.Frames(3);
    EXPECT_FALSE(holder.IsAlive());
    EXPECT_EQ(engine::SceneManager::IsSceneLoaded("RaceScene"), c.raceLeft) << c.raceActive;
  }
  EventController::RemoveAll();
  CoroutineController::Reset();
}

}  // namespace
}  // namespace core
