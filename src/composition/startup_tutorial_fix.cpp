/*
 * Marks its object to survive scene loads while the tutorial setting is 1, and later times that
 * object's removal.
 */
#include "composition/startup_tutorial_fix.h"

#include "core/player_prefs_helper.h"
#include "platform/engine/game_object.h"

namespace composition {

namespace engine = platform::engine;

void StartupTutorialFix::Start() { initScene_ = engine::WeakRef<InitScene>(FindObjectOfType<InitScene>()); }

void StartupTutorialFix::Init() {
  // A missing setting reads as 1, so a fresh install counts as pending.
  if (core::PlayerPrefsHelper::GetInt("tutor", 1) == 1) DontDestroyOnLoad(GetGameObject());
}

void StartupTutorialFix::HideView() {
  StartCoroutine(HideLater());
  Destroy(GetGameObject(), 10.0f);
}

engine::Routine StartupTutorialFix::HideLater() {
  co_await engine::WaitForSeconds{0.5f};
  Hide();
}

}  // namespace composition
