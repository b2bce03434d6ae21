/*
 * Times the stretch between two scene loads with a telemetry plugin. While the component is
 * enabled, bus events reach OnSceneLoaded(), which opens a record at build index 0, keeps its
 * handle, and closes the record with it at build index 1. A stored setting and a process-wide flag
 * decide the kind of start.
 */
#include "core/android_performance_controller.h"

#include <string>

#include "core/event_controller.h"
#include "core/event_message.h"
#include "platform/engine/log.h"
#include "platform/engine/settings_store.h"

namespace core {

namespace pe = platform::engine;
using platform::sdk::NetworkReachability;
using platform::sdk::PerformanceTelemetry;

namespace {

const char* StateName(PerformanceTelemetry::NetworkState state) {
  switch (state) {
    case PerformanceTelemetry::NetworkState::NoInformation: return "NoInformation";
    case PerformanceTelemetry::NetworkState::Cellular: return "Cellular";
    case PerformanceTelemetry::NetworkState::Wifi: return "Wifi";
  }
  // Reached only by a value outside the enumerators above.
  return "NoInformation";
}

const char* StateName(PerformanceTelemetry::LoadingState state) {
  switch (state) {
    case PerformanceTelemetry::LoadingState::FirstRun: return "FirstRun";
    case PerformanceTelemetry::LoadingState::ColdStart: return "ColdStart";
    case PerformanceTelemetry::LoadingState::HotStart: return "HotStart";
  }
  return "ColdStart";
}

}  // namespace

// The object must outlive the change from scene 0 to scene 1, because it holds the handle of the
// open record.
void AndroidPerformanceController::Start() { pe::Object::DontDestroyOnLoad(this); }

void AndroidPerformanceController::OnEnable() {
  subscriptions_ += EventController::Listen<&AndroidPerformanceController::OnSceneLoaded>(EventMessage::OnSceneLoaded,
                                                                                         this);
}

void AndroidPerformanceController::OnDisable() { subscriptions_.Clear(); }

void AndroidPerformanceController::OnSceneLoaded(int buildIndex) {
  // Without started_, a menu loaded with no earlier scene 0 would stop a record that was never
  // opened.
  if (buildIndex == 0) StartRecord();
  else if (buildIndex == 1 && started_) StopRecord();
}

void AndroidPerformanceController::StartRecord() {
  // The plugin is started once for this component; later records reuse it.
  if (!_inited) {
    _inited = true;
    const int code = plugin_.Start();
    pe::Log::Info("Telemetry started, code = " + std::to_string(code));
    plugin_.SetUploadHandler([](const std::string& requestName) {
      pe::Log::Info("Telemetry uploaded with request name: " + requestName);
    });
  }

  pe::SettingsStore& store = pe::SettingsStore::Current();
  PerformanceTelemetry::Metadata metadata;
  // The very first launch finds 0 and counts as a first run. The next process finds 1 with
  // _coldStart still true: a cold start. Another load of scene 0 in that process is a hot start.
  if (store.GetInt("first_start", 0) == 0) metadata.state = PerformanceTelemetry::LoadingState::FirstRun;
  else if (_coldStart) metadata.state = PerformanceTelemetry::LoadingState::ColdStart;
  else metadata.state = PerformanceTelemetry::LoadingState::HotStart;
  // Written only after the test above, which would otherwise never see a first run, and saved at
  // once so that it survives a kill during loading.
  store.SetInt("first_start", 1);
  store.Save();

  switch (PerformanceTelemetry::InternetReachability()) {
    case NetworkReachability::NotReachable: metadata.network = PerformanceTelemetry::NetworkState::NoInformation; break;
    case NetworkReachability::ReachableViaCarrierDataNetwork:
      metadata.network = PerformanceTelemetry::NetworkState::Cellular;
      break;
    case NetworkReachability::ReachableViaLocalAreaNetwork:
      metadata.network = PerformanceTelemetry::NetworkState::Wifi;
      break;
  }
  metadata.source = PerformanceTelemetry::LoadingSource::ApplicationPackage;

  _handle = plugin_.StartRecordingLoadingTime(metadata, "Start");
  started_ = true;
  // Static, so a new component in the same process still reports a hot start.
  _coldStart = false;
  pe::Log::Error(std::string("================StartRecord: network = ") + StateName(metadata.network) + ", " +
                 StateName(metadata.state));
}

void AndroidPerformanceController::StopRecord() {
  const int code = plugin_.StopRecordingLoadingTime(_handle);
  pe::Log::Error("================StopRecord: " + std::to_string(_handle) + ", code = " + std::to_string(code));
}

}  // namespace core
