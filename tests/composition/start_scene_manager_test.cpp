/*
 * Drives the start scene's manager through its tutorial and normal paths, and checks the loading
 * bar, the disconnect indicator and the difficulty decay. Stored preferences choose the path, bus
 * events stand for the server and the menu, and a settable clock and a scripted analytics double
 * replace the outside world. Most tests set the preferences first, then wake the manager, raise
 * events or let time pass, and read its state.
 */
#include "composition/start_scene_manager.h"

#include <gtest/gtest.h>

#include "core/coroutine_controller.h"
#include "core/event_controller.h"
#include "core/event_message.h"
#include "core/player_prefs_helper.h"
#include "core/wall_clock.h"
#include "platform/engine/game_object.h"
#include "platform/engine/log.h"
#include "platform/engine/scene_manager.h"
#include "platform/sdk/analytics_sdk.h"
#include "services/analytic_core.h"
#include "support/engine_driver.h"

namespace composition {
namespace {

namespace engine = platform::engine;
using engine::LogCapture;

class StartSceneManagerTest : public ::testing::Test {
 protected:
  // The configuration reads the path of the temporary folder, so that member must be declared
  // before the driver. The reverse order of destruction also keeps the folder in place until the
  // engine has ended.
  StartSceneManagerTest() : driver(Config()) {}
  engine::EngineConfig Config() {
    engine::EngineConfig c;
    c.persistentDataPath = folder.Path();
    return c;
  }
  void SetUp() override {
    core::EventController::RemoveAll();
    core::CoroutineController::Reset();
    StartSceneManager::ResetProcessState();
    services::AnalyticCore::ResetProcessState();
    services::AnalyticCore::SetSdk(analytics);
    // The clock calls back into the fixture, so a test sees a fixed time. TearDown has to remove
    // it, or it would refer to a fixture that no longer exists.
    core::WallClock::Set([this] { return now; });
    engine::SceneManager::RegisterScene("Main", 1, [](const engine::Scene&) {});
  }
  void TearDown() override {
    core::WallClock::Set(nullptr);
    core::EventController::RemoveAll();
    core::CoroutineController::Reset();
    services::AnalyticCore::ResetProcessState();
  }
  StartSceneManager* Wake() {
    auto* manager = engine::GameObject::Create("StartSceneManager")->AddComponent<StartSceneManager>();
    // A frame of zero length lets the new component start without moving the bar, so later times
    // count from waking.
    driver.Frame(0.0);
    return manager;
  }

  test_support::TempFolder folder;
  test_support::EngineDriver driver;
  std::shared_ptr<platform::sdk::ScriptedAnalyticsSdk> analytics =
      std::make_shared<platform::sdk::ScriptedAnalyticsSdk>();
  core::WallClock::TimePoint now = core::WallClock::FromIso8601("2026-12-26T20:00:00Z").value();
};

TEST_F(StartSceneManagerTest, FreshInstallTakesTheTutorialPath) {
  // No "tutor" key has been stored yet, and that absence selects the tutorial. A stored 0 selects
  // the normal path, as the next test shows.
  StartSceneManager* manager = Wake();
  EXPECT_TRUE(manager->InTutorial());
  EXPECT_EQ(core::PlayerPrefsHelper::GetInt("tutor", 0), 1) << "the key now exists";
  EXPECT_TRUE(engine::SceneManager::IsSceneLoaded("Main")) << "the menu loads at once";
  EXPECT_TRUE(manager->GetGameObject()->IsPersistent());
  EXPECT_TRUE(manager->PreloaderCanvas()->IsPersistent());
  // ReduceDifficulty stores the start time in every case tested below, so a key without a time
  // shows that it was not called.
  EXPECT_EQ(core::PlayerPrefsHelper::GetString("LastStartTime", ""), "") << "no decay on the tutorial path";
  EXPECT_EQ(analytics->Named("Preloader shown").size(), 1u);
  EXPECT_EQ(analytics->Named("Tutorial prepare").size(), 1u);

  // The bar fills in 1.5 s whatever the server does, and never shows the loss.
  driver.RunFor(0.75);
  // Half of the 1.5 seconds has passed, hence 0.5. The tolerance allows for time advancing in
  // whole frames.
  EXPECT_NEAR(manager->Progress(), 0.5f, 0.05f);
  core::EventController::Invoke(core::EventMessage::OnUpdateUserInfo);
  core::EventController::Invoke(core::EventMessage::OnDisconnect);
  EXPECT_FALSE(manager->DisconnectIndicatorShown());
  // Brings the total to 1.55 seconds, just past the end, where the bar must stop at exactly 1.
  driver.RunFor(0.8);
  EXPECT_FLOAT_EQ(manager->Progress(), 1.0f);
}

TEST_F(StartSceneManagerTest, NormalPathGrowsWithTheDataAndHidesWhenTheMenuIsReady) {
  core::PlayerPrefsHelper::SetInt("tutor", 0);
  StartSceneManager* manager = Wake();
  EXPECT_FALSE(manager->InTutorial());
  EXPECT_TRUE(manager->PreLoadBarPulsing());
  core::EventController::Invoke(core::EventMessage::OnDisconnect);
  EXPECT_TRUE(manager->DisconnectIndicatorShown());
  core::EventController::Invoke(core::EventMessage::OnTrelkConnected);
  EXPECT_FALSE(manager->DisconnectIndicatorShown());
  EXPECT_FALSE(manager->PreLoadBarPulsing());
  core::EventController::Invoke(core::EventMessage::OnTablesLoaded);
  core::EventController::Invoke(core::EventMessage::OnTablesLoaded);  // the same event twice counts twice
  // Three events have counted at 0.2 each: the connection and the tables twice. The disconnect
  // adds nothing.
  EXPECT_NEAR(manager->Progress(), 0.6f, 1e-5f);

  // A weak reference, because the canvas is destroyed while the test still wants to ask about it.
  engine::WeakRef<engine::GameObject> canvas(manager->PreloaderCanvas());
  core::EventController::Invoke(core::EventMessage::OnMainSceneLoaded);
  EXPECT_FLOAT_EQ(manager->Progress(), 1.0f);
  EXPECT_FALSE(manager->PreloaderVisible());
  driver.RunFor(0.5);
  EXPECT_FALSE(canvas.IsAlive()) << "the end of the hide animation removes the canvas";
}

TEST_F(StartSceneManagerTest, DisabledThePreloaderHearsNoDataAndEnabledAgainEachEventCountsOnce) {
  using core::EventMessage;
  core::PlayerPrefsHelper::SetInt("tutor", 0);
  StartSceneManager* manager = Wake();
  struct Case {
    std::string_view event;
    float step;      // the bar's growth
    bool indicator;  // the disconnect indicator after it
  };
  // The indicator keeps its state between events, so the order matters: only OnTrelkConnected
  // clears it, and the failed connection sets it again. The five data events add up to exactly
  // 1.0, so no step is cut off at the end of the bar.
  const Case cases[] = {
      {EventMessage::OnDisconnect, 0.0f, true},         {EventMessage::OnUpdateUserInfo, 0.2f, true},
      {EventMessage::OnTrelkConnected, 0.2f, false},    {EventMessage::OnGameConnectionFailed, 0.0f, true},
      {EventMessage::OnUpdateCarInfo, 0.2f, true},      {EventMessage::OnUpdateChestInfo, 0.2f, true},
      {EventMessage::OnTablesLoaded, 0.2f, true},
  };
  const float start = manager->Progress();
  manager->SetEnabled(false);
  for (const Case& c : cases) core::EventController::Invoke(c.event);
  EXPECT_FLOAT_EQ(manager->Progress(), start);
  EXPECT_FALSE(manager->DisconnectIndicatorShown());

  manager->SetEnabled(true);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.event);
    const float before = manager->Progress();
    core::EventController::Invoke(c.event);
    // A second subscription left by disabling and enabling would show here as a growth of 0.4.
    EXPECT_NEAR(manager->Progress() - before, c.step, 1e-5f);
    EXPECT_EQ(manager->DisconnectIndicatorShown(), c.indicator);
  }

  // The menu's arrival is heard from waking to the end, enabled or not.
  manager->SetEnabled(false);
  core::EventController::Invoke(EventMessage::OnMainSceneLoaded);
  EXPECT_FALSE(manager->PreloaderVisible());
  engine::Object::DestroyImmediate(manager->GetGameObject());
  EXPECT_EQ(core::EventController::ListenerCount(EventMessage::OnMainSceneLoaded), 0u);
}

TEST_F(StartSceneManagerTest, DifficultyDecaysOnlyAfterALongAbsence) {
  struct Case {
    const char* name;
    const char* lastStart;  // nullptr: none stored
    float level;
    float expected;
    const char* logged;
  };
  // The stored times are relative to the fixed clock at 20:00. A reduction multiplies by 0.65, so
  // 9 becomes 5.85 and 8 becomes 5.2, while 4 would become 2.6 and is held at 3. Exactly 60
  // minutes is still too short, and a start time in the future counts as no absence.
  const Case cases[] = {
      {"first start", nullptr, 9.0f, 9.0f, "do not reduce, minutes < 60"},
      {"60 minutes", "2026-12-26T19:00:00Z", 9.0f, 9.0f, "do not reduce, minutes < 60"},
      {"61 minutes", "2026-12-26T18:59:00Z", 9.0f, 5.85f, "successfully reduced, difficultyLevel = 5.85"},
      {"two hours, level 8", "2026-12-26T18:00:00Z", 8.0f, 5.2f, "successfully reduced"},
      {"level 4 floors at 3", "2026-12-26T18:00:00Z", 4.0f, 3.0f, "successfully reduced, difficultyLevel = 3"},
      {"level 3 stays", "2026-12-26T18:00:00Z", 3.0f, 3.0f, "do not reduce, difficultyLevel < 3"},
      {"clock set back", "2026-12-27T20:00:00Z", 9.0f, 9.0f, "do not reduce, minutes < 60"},
      {"unreadable text", "26.12.2026 18:00", 9.0f, 9.0f, "do not reduce, minutes < 60"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Written anew for each case, because the call under test replaces the stored time.
    core::PlayerPrefsHelper::SetString("LastStartTime", c.lastStart ? c.lastStart : "");
    core::PlayerPrefsHelper::SetFloat("difficultyLevel", c.level);
    LogCapture log;
    StartSceneManager::ReduceDifficulty();
    EXPECT_NEAR(core::PlayerPrefsHelper::GetFloat("difficultyLevel", 0.0f), c.expected, 1e-4f);
    EXPECT_TRUE(log.Contains(c.logged));
    // The current start is stored even when nothing was reduced, so the next absence is measured
    // from here.
    EXPECT_EQ(core::PlayerPrefsHelper::GetString("LastStartTime", ""), "2026-12-26T20:00:00Z");
  }
}

}  // namespace
}  // namespace composition
