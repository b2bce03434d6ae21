/*
 * Declares the component that runs the menu's flow. Outside code reaches it as a singleton or
 * through the IMainSceneLogic interface. Its work spans many frames: the private methods returning
 * Routine are coroutines and Invoke delays a plain call, so progress is kept in fields instead of
 * locals. Scene objects are held by weak reference, while the flags and counters belong to the
 * component itself.
 */
#pragma once

#include <functional>
#include <memory>
#include <string>

#include "core/coroutine_task.h"
#include "core/mono_singleton.h"
#include "interfaces/ui/menus/i_main_scene_logic.h"
#include "platform/engine/game_object.h"
#include "platform/engine/object.h"
#include "platform/engine/routine.h"
#include "platform/engine/scene_manager.h"
#include "platform/engine/subscriptions.h"
#include "platform/ui/animator.h"
#include "platform/ui/button.h"
#include "platform/ui/label.h"
#include "ui/menus/menu_context.h"

namespace race {
// A forward declaration is enough because this header only keeps a weak reference to the type;
// code that uses uiMatchMakingTop's members needs the full definition.
class UiMatchMakingTop;
}

namespace ui::menus {

// The menu's flow: the first run straight into the tutorial race, the start
// button with its connection and energy checks, the search screen with its
// countdown and failures, the way back to the menu after a race, the energy
// counter and the connection-lost indicator. Main thread only.
class MainSceneLogic : public core::MonoSingleton<MainSceneLogic>, public IMainSceneLogic, public WithMenuContext {
 public:
  static constexpr const char* CATEGORY = "Vireka";
  static constexpr const char* TEMP_SCENE = "TempScene";
  static constexpr int kFailsBeforePopup = 5;

  // These references do not keep their targets alive, so a scene change can empty them. Test one
  // before each use, also after a wait.
  platform::engine::WeakRef<platform::ui::UIButton> startButton;
  platform::engine::WeakRef<platform::ui::Animator> startButtonAnimator;
  platform::engine::WeakRef<platform::ui::UIButton> fbLoginButton;
  platform::engine::WeakRef<platform::ui::Label> energyText;
  platform::engine::WeakRef<platform::engine::GameObject> _disconnectIndicator;
  float _btShowDelay = 0.5f;
  platform::engine::WeakRef<race::UiMatchMakingTop> uiMatchMakingTop;
  platform::engine::WeakRef<platform::engine::GameObject> facebookPopup;

  // These values last as long as the component, not as long as one search, so a value left by one
  // attempt is still there for the next until something resets it.
  int countDown = 0;
  bool discCanvasBlocker = false;
  int _failCount = 0;
  bool waitForLoad = false;
  int exp = 0;
  bool adEnergy = false;
  bool fromTutor = false;
  // Null until a countdown is stored here, so check it before using the task.
  std::shared_ptr<core::CoroutineTask> _countdownRoutine;

  void StartMatchmaking();
  void OnRaceMatchmakingAdded() override;
  void OnRoomCreated() override;
  void HideBottomBts() override;
  void ActivateMainMenu() override;
  void DeactivateBackBt() override;
  void SetFromTutor() override { fromTutor = true; }
  void OnMMCancelClick(bool activateMenu);
  void CastFacebookPopup();
  void FbLogout();
  void CloseFBPopup();
  void OnClearDataBtClick();
  void ShowStartBt();
  void OnStartBtShowned();
  int GetTutorTrackState() const { return 0; }

  void OnRaceExitReceive();
  void FbLoggedInReceive();
  void UpdateUserInfoReceive();
  void OnRaceMatchmakingAddFailed(const std::string& code);
  void OnConnectionFailed();
  void OnConnected();
  void OnAdEnergy();
  void OnSceneLoaded(const platform::engine::Scene& scene);
  void TryToAddTutorExp();

 protected:
  void InitSingleton() override;
  void OnEnable() override;
  void OnDisable() override;
  void Start() override;
  void OnDestroySingleton() override;

 private:
  // A coroutine can suspend and continue in a later frame, so a field or scene reference read
  // before a wait must be read again after it.
  platform::engine::Routine SceneFix();
  platform::engine::Routine Countdown();
  platform::engine::Routine FbLogoutRoutine();
  // The engine's delayed call in game time, hosted by this component.
  void Invoke(float seconds, std::function<void()> call);
  void TryDeactivateFbBt();
  void ShowDisconnectIcon();
  void ApplySocialPromptRule(int experience);
  void CastPolicyPopup();
  void ShowConnectionLost(std::function<void()> onButton);
  static int Tutor();

  // Declared last and therefore destroyed first, while the fields that the handlers may touch
  // still exist.
  platform::engine::Subscriptions subscriptions_;
};

}  // namespace ui::menus
