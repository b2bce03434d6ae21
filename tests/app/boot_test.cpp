/*
 * Boots the game from scene 0, checks what came up, loads the same scene again, then ends the
 * engine and checks what went away. The event bus and the coroutine controller are reached through
 * static calls and outlast a single test, so both are emptied at the start and at the end. The
 * engine driver lives in an inner block, while the log and the scene tap sit outside it and can
 * still be read once the engine is gone.
 */
#include <gtest/gtest.h>

#include "core/base_event_message.h"
#include "core/common_controller.h"
#include "composition/composition_root.h"
#include "composition/start_scene.h"
#include "core/coroutine_controller.h"
#include "core/event_controller.h"
#include "core/game_controller.h"
#include "core/main_controller.h"
#include "platform/engine/engine.h"
#include "support/engine_driver.h"

namespace {

namespace engine = platform::engine;
using engine::LogCapture;
using engine::LogLevel;

struct SceneTap {
  // -1 stands for "no scene announced"; 0 would not do, as it is the index the test expects.
  int loaded = -1;
  void OnSceneLoaded(int index) { loaded = index; }
};

// The game boots as the executable does: "Start" carries the composition
// root, which brings the core up and tells the bus of the scene.
TEST(BootTest, StartSceneBootsThroughTheCompositionRoot) {
  core::EventController::RemoveAll();
  core::CoroutineController::Reset();
  SceneTap tap;
  // The bus is handed the address of a local, so the RemoveAll at the end must come before tap
  // goes out of scope.
  core::EventController::AddListener<&SceneTap::OnSceneLoaded>(core::BaseEventMessage::ON_SCENE_LOADED, &tap);
  LogCapture log;
  {
    test_support::EngineDriver driver;
    composition::RegisterStartScene();
    ASSERT_TRUE(engine::SceneManager::LoadScene(0));
    driver.Frame();

    auto* root = engine::Object::FindObjectOfType<composition::CompositionRoot>();
    // Stops the test here on null, since the next line dereferences root.
    ASSERT_NE(root, nullptr);
    EXPECT_TRUE(root->GetGameObject()->IsPersistent());
    EXPECT_NE(core::CommonController::Instance(), nullptr);
    EXPECT_NE(core::GameController::Instance(), nullptr);
    EXPECT_NE(core::MainController::Instance(), nullptr);
    EXPECT_EQ(tap.loaded, 0);
    EXPECT_TRUE(log.Contains(LogLevel::Info, "OnPreLoadedScene 0 (Start)"));

    // Loading "Start" again keeps the one root and its core.
    auto* common = core::CommonController::Instance();
    engine::SceneManager::LoadScene(0);
    driver.Frames(2);
    EXPECT_EQ(engine::Object::FindObjectsOfType<composition::CompositionRoot>().size(), 1u);
    EXPECT_EQ(core::CommonController::Instance(), common);
  }
  EXPECT_EQ(core::CommonController::Instance(), nullptr) << "the engine's end tears the core down";
  EXPECT_TRUE(log.Contains(LogLevel::Error, "MainController is disposed"));
  core::EventController::RemoveAll();
  core::CoroutineController::Reset();
}

}  // namespace
