#pragma once

#include "platform/engine/component.h"
#include "platform/engine/object.h"
#include "platform/sdk/log_viewer.h"

namespace core {

// The test/live switch and the static debug switches of the race and menus.
//
// The mode is one value for the whole process: a soft restart destroys this
// component and the "Start" scene brings a new one, and settings, room names
// and the server configuration must keep agreeing about the mode across it.
// So InTestMode() is static, safe from any thread, starts false (live) with
// the process and is only changed by SetInTestMode().
class DebugMode : public platform::engine::Component {
 public:
  enum class DebugLineType { distanceOffset = 0, distanceToPlayer = 1, newDistanceToPlayer = 2, powerVector = 3 };

  // The component among the loaded objects, cached; looked up again once the
  // cached one is gone. nullptr when there is none.
  static DebugMode* Instance();

  static bool InTestMode();
  static void SetInTestMode(bool inTestMode);
  // Back to the state of a fresh process (live, no component started yet).
  static void ResetProcessMode();

  // Scene values.
  bool trafficTest = false;
  bool carDebug = false;
  bool progressScale = false;
  float physSpeed = 1.0f;
  float physAccel = 1.0f;
  float physHandling = 1.0f;
  bool testTrack = false;
  bool editorFocusLossRestart = false;
  bool raceDebugLines = false;
  DebugLineType raceDebugLinesType = DebugLineType::distanceOffset;
  bool debugCamera = false;

  // The mode when this component started; the analytics hub sends it as "dev".
  bool devField = false;
  platform::engine::WeakRef<platform::sdk::LogViewer> reporter;

  // Static switches, set when the component starts.
  static inline bool TrafficTest = false;
  static inline float PhysSpeed = 1.0f;
  static inline float PhysAccel = 1.0f;
  static inline float PhysHandling = 1.0f;
  static inline bool CarDebug = false;
  static inline bool ProgressScale = false;
  static inline bool TestTrack = false;
  static inline bool EditorFocusLossRestart = false;
  static inline bool RaceDebugLines = false;
  static inline DebugLineType RaceDebugLinesType = DebugLineType::distanceOffset;
  static inline bool DebugCamera = false;
  // Unused here: the live values are AppConfig's.
  static inline bool tutorialFinishWindow = false;
  static inline bool tutorialOpponents = false;
  static inline bool tutorialAutotap = false;
  static inline bool carGlow = false;

  // The log viewer among the loaded objects, or a new one.
  static platform::sdk::LogViewer* FindOrCreateLogViewer();

 protected:
  void Start() override;
};

}  // namespace core
