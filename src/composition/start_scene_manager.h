#pragma once

#include <string>

#include "platform/engine/component.h"
#include "platform/engine/game_object.h"
#include "platform/engine/object.h"
#include "platform/engine/routine.h"
#include "platform/engine/subscriptions.h"

namespace composition {

// The preloader of the start scene. On a first run (setting "tutor" 1) it
// loads the menu at once, fills its bar on a timer and stays alive into the
// tutorial; otherwise it decays the bot difficulty after a long absence and
// grows its bar as the server data arrives. Main thread only.
class StartSceneManager : public platform::engine::Component {
 public:
  static constexpr const char* kPreloaderAnimEnded = "OnPreloaderAnimEnded";
  // How long the preloader view takes to hide (real seconds).
  static constexpr float kHideSeconds = 0.3f;

  // The first manager that woke; nullptr once it is destroyed.
  static StartSceneManager* Instance();
  // The shader warm-up ran in this process.
  static bool ShaderWarmedUp();
  // Back to a fresh process (tests).
  static void ResetProcessState();

  float Progress() const { return progress_; }
  bool InTutorial() const { return _inTutorial; }
  bool DisconnectIndicatorShown() const;
  bool PreloaderVisible() const { return viewVisible_; }
  bool PreLoadBarPulsing() const { return pulsing_; }
  float PreLoadBarFill() const { return preLoadBarFill_; }
  platform::engine::GameObject* PreloaderCanvas() const { return preloaderCanvas_.Get(); }

  // The UI framework's game events; only the end of the hide animation counts.
  void OnGameEvent(const std::string& eventName);

  // The decay of the stored bot difficulty after a long absence.
  static void ReduceDifficulty();

 protected:
  void Awake() override;
  void OnEnable() override;
  void OnDisable() override;
  void OnDestroy() override;

 private:
  void UpSlider();
  void ShowDisconnectIndicator();
  void HideDisconnectIndicator();
  void OnMainSceneLoaded();
  void PreLoadBarTweener();
  void DeactivatePreLoadBar();
  void WarmupShader();
  platform::engine::Routine FakeProgressor();
  platform::engine::Routine HideView();

  bool _inTutorial = false;
  float progress_ = 0.0f;
  bool viewVisible_ = true;
  bool pulsing_ = false;
  float preLoadBarFill_ = 0.0f;
  platform::engine::WeakRef<platform::engine::GameObject> preloaderCanvas_;
  platform::engine::WeakRef<platform::engine::GameObject> disconnectIndicator_;
  // From waking to destruction, and while enabled.
  platform::engine::Subscriptions subscriptions_;
  platform::engine::Subscriptions enabledSubscriptions_;
};

}  // namespace composition
