/*
 * Checks the debug and tester tools by building their components in a test engine, stepping frames
 * and reading back what they changed. The first DebugMode start in a process clears the test mode,
 * so a test that wants it on starts that component, sets the flag, and then builds the tools and
 * steps a frame. Calls to the server are replaced by lambdas that write to a list, while scene
 * loads and the finish button travel over the event bus. Mode, process state, calls and listeners
 * are static and outlive an engine, so the fixture resets them around each test.
 */
#include "core/debug_mode.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/android_performance_controller.h"
#include "core/block_test_view.h"
#include "core/development_info_optimized.h"
#include "core/disconnecter.h"
#include "core/event_controller.h"
#include "core/event_message.h"
#include "core/test_logic.h"
#include "platform/engine/game_object.h"
#include "platform/engine/log.h"
#include "platform/engine/settings_store.h"
#include "platform/sdk/log_viewer.h"
#include "platform/ui/label.h"
#include "support/engine_driver.h"

namespace {

namespace pe = platform::engine;
using core::DebugMode;
using platform::sdk::PerformanceTelemetry;

class DebugToolsTest : public ::testing::Test {
 protected:
  // Config() reads folder_, which works here because folder_ is declared before driver_ and is
  // therefore already constructed. Swapping the two members would read an object that does not
  // exist yet.
  DebugToolsTest() : driver_(Config()) {}

  void SetUp() override {
    // Makes the next DebugMode start count as the first of the process, the one that clears the
    // mode.
    DebugMode::ResetProcessMode();
    core::AndroidPerformanceController::ResetProcessState();
    PerformanceTelemetry::SetInternetReachability(platform::sdk::NetworkReachability::ReachableViaLocalAreaNetwork);
  }
  void TearDown() override {
    // Listeners here are keyed to the fixture and capture locals of a test body, so none may stay
    // on the static bus once the test is over.
    core::EventController::RemoveAll();
    // The installed calls hold references to locals of the test that set them; empty ones take
    // their place.
    core::Disconnecter::SetCalls({});
    DebugMode::ResetProcessMode();
  }

  pe::EngineConfig Config() {
    pe::EngineConfig config;
    config.persistentDataPath = folder_.Path();
    return config;
  }

  // Steps one frame after adding the component, so its start has run when the pointer is returned.
  // Set the test mode after this call, since a first start clears it.
  DebugMode* StartDebugMode() {
    auto* mode = pe::GameObject::Create("DebugMode")->AddComponent<DebugMode>();
    driver_.Frame();
    return mode;
  }

  // The tools of a scene: tester buttons placed hidden, tester labels placed
  // shown, the frame-rate label.
  struct Scene {
    pe::WeakRef<pe::GameObject> button, label, fpsLabel;
    core::DevelopmentInfoOptimized* fps = nullptr;
  };
  // Builds the tools without stepping a frame, so the caller decides the mode first and then lets
  // the components start. The weak references let a test look at the objects without owning them.
  Scene BuildToolScene() {
    Scene s;
    s.button = pe::WeakRef<pe::GameObject>(pe::GameObject::Create("TestButton"));
    // The button starts hidden and the label shown, so each mode has one visible change to make:
    // live mode must hide the label, test mode must show the button.
    s.button->SetActive(false);
    s.label = pe::WeakRef<pe::GameObject>(pe::GameObject::Create("TesterLabel"));
    auto* fpsObject = pe::GameObject::Create("Fps");
    s.fpsLabel = pe::WeakRef<pe::GameObject>(fpsObject);
    auto* label = fpsObject->AddComponent<platform::ui::Label>();
    auto* tools = pe::GameObject::Create("Tools");
    tools->AddComponent<core::Disconnecter>()->_buttons = {s.button};
    tools->AddComponent<core::BlockTestView>()->texts = {s.label};
    s.fps = tools->AddComponent<core::DevelopmentInfoOptimized>();
    s.fps->textFPS = pe::WeakRef<platform::ui::Label>(label);
    return s;
  }

  test_support::TempFolder folder_;
  test_support::EngineDriver driver_;
};

TEST_F(DebugToolsTest, StartSetsTheSwitchesAndClearsTheModeOnlyOncePerProcess) {
  // All four switches begin as true, so finding them false after the frame proves that the start
  // wrote them.
  DebugMode::TrafficTest = DebugMode::CarDebug = DebugMode::TestTrack = DebugMode::RaceDebugLines = true;
  DebugMode::SetInTestMode(true);  // a value left from before the first start
  auto* go = pe::GameObject::Create("DebugMode");
  auto* mode = go->AddComponent<DebugMode>();
  mode->physSpeed = 1.5f;
  mode->physAccel = 0.5f;
  mode->physHandling = 2.0f;
  driver_.Frame();

  EXPECT_FALSE(DebugMode::InTestMode());
  EXPECT_FALSE(DebugMode::TrafficTest || DebugMode::CarDebug || DebugMode::TestTrack || DebugMode::RaceDebugLines);
  // The three physics values are set on the component and read back from the static members, which
  // the start fills from the instance.
  EXPECT_EQ(DebugMode::PhysSpeed, 1.5f);
  EXPECT_EQ(DebugMode::PhysAccel, 0.5f);
  EXPECT_EQ(DebugMode::PhysHandling, 2.0f);
  EXPECT_FALSE(mode->devField);
  EXPECT_TRUE(go->IsPersistent());
  ASSERT_TRUE(mode->reporter.IsAlive());
  // The viewer asks for 8 circles in live mode; the second half of the test sees 1 in test mode.
  EXPECT_EQ(mode->reporter->NumOfCircleToShow(), 8);
  EXPECT_EQ(DebugMode::Instance(), mode);

  // After a soft restart a new component keeps the process's mode and the
  // existing log viewer.
  DebugMode::SetInTestMode(true);
  // The plain pointer is kept past the destruction of its creator, because the viewer has to
  // outlive the component and be found again by the next one.
  platform::sdk::LogViewer* viewer = mode->reporter.Get();
  pe::Object::Destroy(go);
  // The frame completes the destruction, so the old component is gone before a new one starts.
  driver_.Frame();
  DebugMode* fresh = StartDebugMode();
  EXPECT_TRUE(DebugMode::InTestMode());
  EXPECT_TRUE(fresh->devField);
  EXPECT_EQ(fresh->reporter.Get(), viewer);
  EXPECT_EQ(viewer->NumOfCircleToShow(), 1);
  EXPECT_EQ(pe::Object::FindObjectsOfType<platform::sdk::LogViewer>().size(), 1u);
}

TEST_F(DebugToolsTest, LiveModeHidesTheTesterViews) {
  StartDebugMode();
  Scene scene = BuildToolScene();
  driver_.Frames(3);
  EXPECT_FALSE(scene.button->ActiveSelf());  // left as placed
  EXPECT_FALSE(scene.label->ActiveSelf());
  EXPECT_FALSE(scene.fpsLabel->ActiveSelf());
  // In live mode the refresh coroutine is not left running behind the hidden label.
  EXPECT_EQ(scene.fps->RunningCoroutineCount(), 0);
}

TEST_F(DebugToolsTest, TestModeShowsTheButtonsAndTheFrameRate) {
  StartDebugMode();
  DebugMode::SetInTestMode(true);
  Scene scene = BuildToolScene();
  // The mode is already on when the tools get their first frame. A frame of 0.02 s gives 1 / 0.02
  // = 50 frames per second.
  driver_.Frame(0.02);
  EXPECT_TRUE(scene.button->ActiveSelf());
  EXPECT_TRUE(scene.label->ActiveSelf());
  EXPECT_TRUE(scene.fpsLabel->ActiveSelf());
  EXPECT_FLOAT_EQ(scene.fps->fps, 50.0f);
  EXPECT_EQ(scene.fps->textFPS->Text(), "50");
  // Refreshed once a second of game time, not every frame.
  driver_.Frames(10, 0.04);
  EXPECT_FLOAT_EQ(scene.fps->fps, 50.0f);
  driver_.Frames(20, 0.04);
  EXPECT_FLOAT_EQ(scene.fps->fps, 25.0f);
  EXPECT_EQ(scene.fps->textFPS->Text(), "25");
}

TEST_F(DebugToolsTest, TestButtonsCallTheServerAndTheBus) {
  std::vector<std::string> calls;
  std::function<void(const std::string&)> answer;
  core::Disconnecter::SetCalls({
      [&](bool isShort, std::function<void(const std::string&)> callback) {
        calls.push_back(isShort ? "giveStuff short" : "giveStuff");
        // The callback is kept rather than run, so the test can look at the calls made before the
        // server answers.
        answer = std::move(callback);
        return true;
      },
      [&](bool flag) { calls.push_back(flag ? "attrs true" : "attrs false"); },
  });
  int finishes = 0;
  auto onFinish = [&] { ++finishes; };
  core::EventController::AddListener(core::EventMessage::InstaFninsh, this, onFinish);

  auto* buttons = pe::GameObject::Create("Tools")->AddComponent<core::Disconnecter>();
  buttons->TrelkDisconnect();
  buttons->NorvanDisconnect();
  // Both buttons have been pressed, yet one server call is recorded; the attribute call has to
  // wait for the answer.
  EXPECT_EQ(calls, (std::vector<std::string>{"giveStuff short"}));
  answer("notEnoughMoney");  // whatever the answer
  EXPECT_EQ(calls, (std::vector<std::string>{"giveStuff short", "attrs false"}));
  buttons->InstaFinish();
  EXPECT_EQ(finishes, 1);
}

TEST_F(DebugToolsTest, LoadingTimeIsRecordedFromStartToMain) {
  pe::LogCapture log;
  auto* go = pe::GameObject::Create("Telemetry");
  auto* telemetry = go->AddComponent<core::AndroidPerformanceController>();
  driver_.Frame();
  EXPECT_TRUE(go->IsPersistent());

  // "Main" before any record: nothing.
  core::EventController::Invoke(core::EventMessage::OnSceneLoaded, 1);
  // Scene 1 closes a record and scene 0 opens one, so a leading 1 has nothing to close and does
  // not start the plugin.
  EXPECT_FALSE(telemetry->Plugin().Started());
  EXPECT_TRUE(telemetry->Plugin().Records().empty());

  // First run of the install, then a soft restart in the same process, then
  // a new process.
  core::EventController::Invoke(core::EventMessage::OnSceneLoaded, 0);
  EXPECT_EQ(pe::SettingsStore::Current().GetInt("first_start"), 1);
  core::EventController::Invoke(core::EventMessage::OnSceneLoaded, 1);
  core::EventController::Invoke(core::EventMessage::OnSceneLoaded, 0);
  core::EventController::Invoke(core::EventMessage::OnSceneLoaded, 2);
  core::EventController::Invoke(core::EventMessage::OnSceneLoaded, 1);
  // Clears what the process remembers but leaves the stored first_start, so the next start is cold
  // rather than a first run.
  core::AndroidPerformanceController::ResetProcessState();
  // The network is read when a record starts: the third record is cellular while the first keeps
  // Wifi.
  PerformanceTelemetry::SetInternetReachability(platform::sdk::NetworkReachability::ReachableViaCarrierDataNetwork);
  core::EventController::Invoke(core::EventMessage::OnSceneLoaded, 0);

  const auto records = telemetry->Plugin().Records();
  ASSERT_EQ(records.size(), 3u);
  EXPECT_EQ(records[0].metadata.state, PerformanceTelemetry::LoadingState::FirstRun);
  EXPECT_EQ(records[1].metadata.state, PerformanceTelemetry::LoadingState::HotStart);
  EXPECT_EQ(records[2].metadata.state, PerformanceTelemetry::LoadingState::ColdStart);
  EXPECT_TRUE(records[0].stopped && records[1].stopped);
  // No scene 1 follows the third start, so its record stays open and its handle is the current
  // one.
  EXPECT_FALSE(records[2].stopped);
  EXPECT_EQ(records[0].metadata.network, PerformanceTelemetry::NetworkState::Wifi);
  EXPECT_EQ(records[2].metadata.network, PerformanceTelemetry::NetworkState::Cellular);
  EXPECT_EQ(records[0].metadata.source, PerformanceTelemetry::LoadingSource::ApplicationPackage);
  EXPECT_EQ(records[0].annotation, "Start");
  EXPECT_EQ(telemetry->Handle(), records[2].handle);
  // These progress lines are written at error level, so the search has to use that level.
  EXPECT_TRUE(log.Contains(pe::LogLevel::Error, "================StartRecord: network = Wifi, FirstRun"));
  EXPECT_TRUE(log.Contains(pe::LogLevel::Error, "================StopRecord: 1, code = 0"));

  // Disabled, it no longer listens.
  telemetry->SetEnabled(false);
  core::EventController::Invoke(core::EventMessage::OnSceneLoaded, 0);
  EXPECT_EQ(telemetry->Plugin().Records().size(), 3u);
}

TEST_F(DebugToolsTest, NoNetworkIsReportedAsNoInformation) {
  pe::LogCapture log;
  PerformanceTelemetry::SetInternetReachability(platform::sdk::NetworkReachability::NotReachable);
  auto* telemetry = pe::GameObject::Create("Telemetry")->AddComponent<core::AndroidPerformanceController>();
  driver_.Frame();
  // Calls the handler directly, without going through the bus.
  telemetry->OnSceneLoaded(0);
  ASSERT_EQ(telemetry->Plugin().Records().size(), 1u);
  EXPECT_EQ(telemetry->Plugin().Records()[0].metadata.network, PerformanceTelemetry::NetworkState::NoInformation);
}

TEST_F(DebugToolsTest, TheAlternativeSwitchQuietsTheLogOutsideItsTestMode) {
  // Each pass has its own log capture and its own component, which is destroyed at the end so that
  // the next pass starts afresh.
  for (bool testMode : {true, false}) {
    SCOPED_TRACE(testMode);
    pe::LogCapture log;
    auto* logic = pe::GameObject::Create("TestLogic")->AddComponent<core::TestLogic>();
    logic->InTestMode = testMode;
    logic->allCarsUnlocked = true;
    driver_.Frame();
    // The static flag follows the component's field in both modes; the test mode does not gate it.
    EXPECT_TRUE(core::TestLogic::AllCarsUnlocked);
    EXPECT_EQ(logic->devField, testMode);
    ASSERT_TRUE(logic->reporter.IsAlive());
    EXPECT_EQ(logic->reporter->NumOfCircleToShow(), testMode ? 1 : 8);
    pe::Log::Info("plain line");
    pe::Log::Warning("warning line");
    // Outside test mode information lines are dropped while warnings still get through.
    EXPECT_EQ(log.Contains(pe::LogLevel::Info, "plain line"), testMode);
    EXPECT_TRUE(log.Contains(pe::LogLevel::Warning, "warning line"));
    pe::Object::Destroy(logic->GetGameObject());
    driver_.Frame();
  }
}

}  // namespace
