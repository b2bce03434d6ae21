#pragma once

#include "platform/engine/component.h"
#include "platform/engine/subscriptions.h"
#include "platform/sdk/performance_telemetry.h"

namespace core {

// Loading-time telemetry: one record from the load of "Start" (build index 0)
// to the load of "Main" (build index 1), marked first run, cold or hot start.
class AndroidPerformanceController : public platform::engine::Component {
 public:
  platform::sdk::PerformanceTelemetry& Plugin() { return plugin_; }
  int Handle() const { return _handle; }

  void OnSceneLoaded(int buildIndex);

  // A fresh process: the next record is a cold start again.
  static void ResetProcessState() { _coldStart = true; }

 protected:
  void Start() override;
  void OnEnable() override;
  void OnDisable() override;

 private:
  void StartRecord();
  void StopRecord();

  platform::sdk::PerformanceTelemetry plugin_;
  int _handle = 0;
  bool _inited = false;
  bool started_ = false;
  static inline bool _coldStart = true;
  platform::engine::Subscriptions subscriptions_;
};

}  // namespace core
