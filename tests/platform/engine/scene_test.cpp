/*
 * Drives scene loading and unloading one frame at a time and checks what becomes visible. The
 * fixture registers three scenes whose builders each create one object, and turns the loaded and
 * unloaded callbacks into strings, so a test can compare which notifications came and in what
 * order. Tests ask for a load or unload, call Frame() to let it happen, then look at the objects,
 * the active scene and the recorded list.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "platform/engine/engine.h"
#include "support/engine_driver.h"

namespace platform::engine {
namespace {

using ::testing::ElementsAre;
using test_support::EngineDriver;

class SceneTest : public ::testing::Test {
 protected:
  SceneTest() {
    SceneManager::RegisterScene("Start", 0, [](const Scene&) { GameObject::Create("StartObject"); });
    SceneManager::RegisterScene("Main", 1, [](const Scene&) { GameObject::Create("MainObject"); });
    SceneManager::RegisterScene("Race", 2, [](const Scene&) { GameObject::Create("RaceObject"); });
    SceneManager::SceneLoaded().Add([this](Scene s, LoadSceneMode m) {
      events.push_back("loaded " + s.Name() + " " + std::to_string(s.BuildIndex()) +
                       (m == LoadSceneMode::Additive ? " additive" : " single"));
    });
    SceneManager::SceneUnloaded().Add([this](Scene s) {
      // Scenes with a negative build index are left out of the list; index 0 still counts, so
      // "Start" is recorded.
      if (s.BuildIndex() >= 0) events.push_back("unloaded " + s.Name() + " " + std::to_string(s.BuildIndex()));
    });
  }
  // Members are built before the constructor body runs, so the engine is already up when the
  // scenes are registered.
  EngineDriver driver;
  std::vector<std::string> events;
};

TEST_F(SceneTest, LoadCompletesInALaterFrame) {
  auto op = SceneManager::LoadScene("Start");
  ASSERT_NE(op, nullptr);
  EXPECT_FALSE(op->IsDone());
  EXPECT_EQ(GameObject::Find("StartObject"), nullptr);
  driver.Frame();
  EXPECT_TRUE(op->IsDone());
  EXPECT_NE(GameObject::Find("StartObject"), nullptr);
  EXPECT_EQ(SceneManager::GetActiveScene().Name(), "Start");
  EXPECT_EQ(SceneManager::GetActiveScene().BuildIndex(), 0);
  EXPECT_THAT(events, ElementsAre("loaded Start 0 single"));
}

TEST_F(SceneTest, SingleLoadKeepsOnlyPersistentObjects) {
  SceneManager::LoadScene("Start");
  driver.Frame();
  GameObject* keeper = GameObject::Create("Keeper");
  GameObject* child = GameObject::Create("KeeperChild", keeper->GetTransform());
  Object::DontDestroyOnLoad(child->AddComponent<Component>());  // a component marks its root
  // A weak reference can still be asked once its object is destroyed; a plain pointer could not.
  WeakRef<GameObject> startObject(GameObject::Find("StartObject"));

  SceneManager::LoadScene(1);
  driver.Frame();
  EXPECT_FALSE(startObject.IsAlive());
  EXPECT_TRUE(keeper->IsAlive());
  EXPECT_TRUE(keeper->IsPersistent());
  EXPECT_EQ(keeper->GetScene().Name(), "DontDestroyOnLoad");
  EXPECT_NE(GameObject::Find("KeeperChild"), nullptr);
  EXPECT_NE(GameObject::Find("MainObject"), nullptr);
  // The order matters: the old scene is reported as unloaded before its replacement is reported as
  // loaded.
  EXPECT_THAT(events, ElementsAre("loaded Start 0 single", "unloaded Start 0", "loaded Main 1 single"));
}

TEST_F(SceneTest, AdditiveLoadAndUnloadNotifyWithBuildIndices) {
  SceneManager::LoadScene("Main");
  driver.Frame();
  auto op = SceneManager::LoadSceneAsync("Race", LoadSceneMode::Additive);
  driver.Frame();
  ASSERT_TRUE(op->IsDone());
  EXPECT_TRUE(SceneManager::IsSceneLoaded("Main"));
  EXPECT_TRUE(SceneManager::IsSceneLoaded("Race"));
  EXPECT_EQ(SceneManager::SceneCount(), 2);
  EXPECT_EQ(SceneManager::GetActiveScene().Name(), "Main") << "additive loads leave the active scene";
  EXPECT_EQ(GameObject::Find("RaceObject")->GetScene().Name(), "Race");

  WeakRef<GameObject> race(GameObject::Find("RaceObject"));
  auto unload = SceneManager::UnloadSceneAsync("Race");
  ASSERT_NE(unload, nullptr);
  driver.Frame();
  EXPECT_TRUE(unload->IsDone());
  EXPECT_FALSE(race.IsAlive());
  EXPECT_FALSE(SceneManager::IsSceneLoaded("Race"));
  EXPECT_NE(GameObject::Find("MainObject"), nullptr);
  EXPECT_THAT(events, ElementsAre("loaded Main 1 single", "loaded Race 2 additive", "unloaded Race 2"));
  EXPECT_EQ(SceneManager::UnloadSceneAsync("Race"), nullptr) << "not loaded";
}

TEST_F(SceneTest, ObjectsMadeInABuilderBelongToThatScene) {
  SceneManager::RegisterScene("Nested", 3, [](const Scene& scene) {
    GameObject* go = GameObject::Create("Built");
    // Checked while the builder is still running, so the object must join the scene on creation
    // and not when the load ends.
    EXPECT_EQ(go->GetScene(), scene);
  });
  SceneManager::LoadScene("Main");
  driver.Frame();
  SceneManager::LoadScene("Nested", LoadSceneMode::Additive);
  driver.Frame();
  EXPECT_EQ(GameObject::Find("Built")->GetScene().Name(), "Nested");
  // "MainObject" is loaded too but belongs to "Main", so "Built" is the one root here.
  EXPECT_EQ(SceneManager::GetSceneByName("Nested").GetRootGameObjects().size(), 1u);
}

TEST_F(SceneTest, UnknownSceneIsRefusedWithALog) {
  LogCapture capture;
  EXPECT_EQ(SceneManager::LoadScene("Nowhere"), nullptr);
  EXPECT_EQ(SceneManager::LoadScene(42), nullptr);
  // One error for the unknown name and one for the unknown index, logged at the call itself: no
  // frame has run.
  EXPECT_EQ(capture.Count(LogLevel::Error), 2u);
}

TEST_F(SceneTest, SceneObjectsWakeDuringLoadAndStartBeforeTheirFirstUpdate) {
  // Writes into the fixture's own list, so the component callbacks and the scene notifications
  // fall into one sequence.
  struct Probe : Component {
    std::vector<std::string>* out;
    explicit Probe(std::vector<std::string>* o) : out(o) {}

   protected:
    void Awake() override { out->push_back("awake"); }
    void Start() override { out->push_back("start"); }
  };
  SceneManager::RegisterScene("Probe", 4, [this](const Scene&) {
    GameObject::Create("P")->AddComponent<Probe>(&events);
  });
  SceneManager::LoadScene("Probe");
  driver.Frame();
  // Awake has run by the time the loaded callback fires, while Start comes after it, yet still
  // within the same Frame() call.
  EXPECT_THAT(events, ElementsAre("awake", "loaded Probe 4 single", "start"));
}

}  // namespace
}  // namespace platform::engine
