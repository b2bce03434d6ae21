#pragma once

// A fake-clock engine over a fresh data folder, with the process-wide state
// the services touch reset before and after each test, and the analytics
// and ads services replaced by recording stand-ins.

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "core/app_config.h"
#include "core/coroutine_controller.h"
#include "core/debug_mode.h"
#include "core/event_controller.h"
#include "core/restarter.h"
#include "core/wall_clock.h"
#include "platform/engine/engine.h"
#include "platform/engine/log.h"
#include "platform/sdk/ads_sdk.h"
#include "platform/sdk/analytics_sdk.h"
#include "platform/sdk/local_notifications.h"
#include "platform/sdk/push_notifications.h"
#include "platform/sdk/remote_config_analytics.h"
#include "server_api/trelk_api.h"
#include "server_client/trelk_auth_communicator.h"
#include "server_client/trelk_communicator.h"
#include "server_client/trelk_config.h"
#include "services/ad_service.h"
#include "services/analytic_core.h"
#include "interfaces/ui/menus/i_main_scene_logic.h"
#include "services/character_service.h"
#include "services/login_service.h"
#include "services/matchmaking_service.h"
#include "services/server_service.h"
#include "services/velkor_player.h"
#include "support/engine_driver.h"
#include "interfaces/ui/popups/disconnect_popup_data.h"

namespace services::testing {

// Records every cast of the connection-lost popup.
class RecordingDisconnectPopup : public ui::popups::IDisconnectPopupCaster {
 public:
  // Reports success to the caller and keeps a copy of the data, so a test can press the button
  // later through its callback.
  ui::popups::ErrorType CastDisconnectPopup(const ui::popups::DisconnectPopupData& data, float) override {
    casts.push_back(data);
    return ui::popups::ErrorType::OK;
  }
  std::vector<ui::popups::DisconnectPopupData> casts;
};

// Counts raises of bus events without arguments.
class BusCounter {
 public:
  explicit BusCounter(std::vector<std::string> names) {
    for (auto& name : names) {
      // Each slot has its own allocation because the bus is given its address, which must not
      // change when the vector grows.
      slots_.push_back(std::make_unique<Slot>(Slot{name, 0}));
      core::EventController::AddListener<&Slot::On>(name, slots_.back().get());
    }
  }
  // Unregisters each slot before its memory goes, so a counter may live for just one loop round.
  ~BusCounter() {
    for (auto& slot : slots_) core::EventController::RemoveListener<&Slot::On>(slot->name, slot.get());
  }
  // An event that was never registered gives -1, so a mistyped name fails even a check for zero.
  int operator[](const std::string& name) const {
    for (const auto& slot : slots_)
      if (slot->name == name) return slot->count;
    return -1;
  }

 private:
  struct Slot {
    std::string name;
    int count;
    void On() { ++count; }
  };
  std::vector<std::unique_ptr<Slot>> slots_;
};

inline platform::engine::EngineConfig ConfigIn(const std::filesystem::path& folder) {
  platform::engine::EngineConfig config;
  config.persistentDataPath = folder;
  return config;
}

class ServicesTest : public ::testing::Test {
 public:
  // Back to a fresh process for everything the services touch.
  static void ResetProcess();

 protected:
  // The reset runs in the constructor and destructor, so a derived fixture that overrides SetUp or
  // TearDown can't skip it.
  ServicesTest() : driver(ConfigIn(data.Path())) { ResetProcess(); }
  ~ServicesTest() override {
    // The server classes go first, then one frame without elapsed time runs while the listeners
    // are still there, and the globals are cleared last.
    server_api::TrelkApi::Dispose();
    server_client::TrelkCommunicator::DestroyInstance();
    driver.Frame(0.0);
    ResetProcess();
  }

  void SetUp() override {
    analytics = std::make_shared<platform::sdk::ScriptedAnalyticsSdk>();
    // Has to follow the constructor's reset, which clears the analytics state.
    AnalyticCore::SetSdk(analytics);
    // The global points at a member of the fixture; the destructor's reset clears it before that
    // member is destroyed.
    ui::popups::IDisconnectPopupCaster::Current() = &popup;
  }

  // Declared before the driver, whose constructor needs the path. Destruction runs in reverse, so
  // the engine is gone before the folder object.
  test_support::TempFolder data;
  test_support::EngineDriver driver;
  std::shared_ptr<platform::sdk::ScriptedAnalyticsSdk> analytics;
  RecordingDisconnectPopup popup;
};

// Static and without access to a fixture, so it only touches process-wide state. New services with
// global state need a line here, or one test's leftovers can change the next.
inline void ServicesTest::ResetProcess() {
    core::EventController::RemoveAll();
    core::CoroutineController::Reset();
    core::DebugMode::ResetProcessMode();
    core::Restarter::ResetProcessState();
    // Drops a clock set by a test, which may refer to the fixture that is going away.
    core::WallClock::Set(nullptr);
    AnalyticCore::ResetProcessState();
    AdService::ResetProcessState();
    ServerService::SetRemoteConfig(std::nullopt);
    platform::sdk::IPushNotifications::Current().reset();
    LoginService::ResetProcessState();
    ui::menus::IMainSceneLogic::Current() = nullptr;
    server_client::TrelkConfig::Reset();
    server_client::TrelkAuthCommunicator::ResetProviders();
    ui::popups::IDisconnectPopupCaster::Current() = nullptr;
}

}  // namespace services::testing
