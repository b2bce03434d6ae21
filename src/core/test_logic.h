#pragma once

#include "platform/engine/component.h"
#include "platform/engine/object.h"
#include "platform/sdk/log_viewer.h"

namespace core {

// An alternative test switch for development scenes. Outside its own test
// mode it quiets the log to warnings and errors.
class TestLogic : public platform::engine::Component {
 public:
  static TestLogic* Instance();

  // Scene values.
  bool InTestMode = false;
  bool allCarsUnlocked = false;
  bool trafficTest = false;

  bool devField = false;
  platform::engine::WeakRef<platform::sdk::LogViewer> reporter;

  static inline bool AllCarsUnlocked = false;
  static inline bool TrafficTest = false;

 protected:
  void Start() override;
};

}  // namespace core
