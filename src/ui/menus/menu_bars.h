/*
 * Declares the menu's bottom tab bar and top player bar. Both hold their widgets through weak
 * references, so a destroyed widget reads as empty instead of dangling. The bottom bar is also a
 * services::IUiMainBottom, which lets other code switch the garage mark without knowing this
 * class, and it reaches the rest of the menu through its MenuContext. Each bar has its own
 * Subscriptions member and overrides OnDestroy.
 */
#pragma once

#include <string>
#include <vector>

#include "platform/engine/component.h"
#include "platform/engine/object.h"
#include "platform/engine/routine.h"
#include "platform/engine/sprite.h"
#include "platform/engine/subscriptions.h"
#include "platform/engine/vector2.h"
#include "platform/ui/animator.h"
#include "platform/ui/button.h"
#include "platform/ui/image.h"
#include "platform/ui/label.h"
#include "platform/ui/rect_transform.h"
#include "platform/ui/toggle.h"
#include "services/main_scene_menu.h"
#include "ui/menus/menu_context.h"

namespace ui::menus {

// A forward declaration is enough for the weak reference below; code that follows it needs the
// full class.
class LevelProgressController;

// The bottom bar: tabs garage 0, leaderboard 1, lobby 2 and profile 3, their
// badges and icon animations, the garage's open and close events and the
// showroom's objects switched by tab.
class UiMainBottom : public platform::engine::Component, public services::IUiMainBottom, public WithMenuContext {
 public:
  static constexpr int GARAGE = 0, LEADERBOARD = 1, LOBBY = 2, PROFILE = 3;
  static constexpr int kLeaderboardMarkExp = 1800;

  platform::engine::WeakRef<platform::ui::Toggle> locked1, leadreboard, lobby, profile, locked2;
  std::vector<platform::engine::WeakRef<platform::ui::Image>> warningIcons;
  std::vector<platform::engine::WeakRef<platform::ui::Animator>> iconsAnimations;
  std::vector<platform::engine::WeakRef<platform::ui::RectTransform>> iconsRects;
  std::vector<platform::engine::Vector2> iconsStartPos;
  int state = PROFILE;
  platform::engine::WeakRef<LevelProgressController> levelProgressController;

  void OnMenuBtClick(int btInd);
  void EnableGarageMark() override;
  void DisableGarageMark() override;
  void EnableProfileMark();
  void EnableLeaderboardMark();
  void SetFocusOnLobby();
  void ClickOnLobby();
  void FixIconPos(int ind);

  bool MarkShown(int ind) const;

 protected:
  void Start() override;
  void OnDestroy() override;

 private:
  void SetMark(int ind, bool on);
  void Trigger(int ind, const char* trigger);
  // The coroutine frame keeps its own copy of ind across suspensions but only a pointer to the
  // component, so it must not resume once the component is gone.
  platform::engine::Routine FixIconPosRoutine(int ind);
  platform::engine::Subscriptions subscriptions_;
};

// The top bar: the player's level and avatar.
class UiMainTopBehaviour : public platform::engine::Component {
 public:
  static constexpr int kSocialAvatarId = 7;

  platform::engine::WeakRef<platform::ui::UIButton> _facebookButton;
  platform::engine::WeakRef<platform::ui::Image> _avatarImage;
  platform::engine::WeakRef<platform::ui::Label> _levelText;

  void OnUpdateUserInfo();
  void OnSceneLoaded(int index);
  // Takes an avatar id, the value UiChangeAvatarPopupBehaviour::Save sends with SaveChangedAvatar.
  void OnSaveChangedAvatar(int obj);
  void OnFacebookInitialized(const std::string& name, platform::engine::SpritePtr sprite);

 protected:
  void Awake() override;
  void OnDestroy() override;

 private:
  platform::engine::Subscriptions subscriptions_;
};

}  // namespace ui::menus
