#pragma once

#include <string>
#include <vector>

#include "platform/engine/component.h"
#include "platform/engine/game_object.h"
#include "platform/engine/object.h"
#include "platform/engine/routine.h"
#include "platform/engine/sprite.h"
#include "platform/engine/subscriptions.h"
#include "platform/ui/button.h"
#include "platform/ui/image.h"
#include "platform/ui/label.h"
#include "platform/ui/toggle.h"
#include "ui/menus/menu_context.h"

namespace ui::menus {

// The profile tab: name, avatar, level, experience and race statistics, with
// the change-avatar and change-name popups.
class UiProfileBehaviour : public platform::engine::Component, public WithMenuContext {
 public:
  static constexpr const char* CHANGE_AVATAR = "ChangeAvatar";
  static constexpr const char* CHANGE_NAME = "ChangeName";
  static constexpr const char* OPTIONS = "OptionsPopup";
  static constexpr int kMaxNameLength = 20;

  template <class T>
  using Ref = platform::engine::WeakRef<T>;
  Ref<platform::ui::UIButton> _nameButton, _avatarButton;
  // Opens the options popup (sound, social network, terms).
  Ref<platform::ui::UIButton> _optionsButton;
  Ref<platform::ui::Image> _avatarImage;
  Ref<platform::ui::Label> _nameText;
  Ref<platform::engine::GameObject> _avatarMark;
  Ref<platform::ui::Label> _levelText, _experienceText, _raceCount, _victoryCount, _winrate, _recordTime, _boostCount,
      _fallCount, _reaction;

  void EnableAvatarMark();
  void SetPlayerName();
  void OnUpdateUserInfo();
  void OnSceneLoaded(int index);
  void OnSaveChangedAvatar(int id);
  void OnAvatarClick();
  void OnNameClick();
  void OnOptionsClick();
  // False (and nothing sent) when disconnected or the name is blank or too long.
  bool SaveName(const std::string& name);

  // R of the statistics: single precision, halves to even, shortest text.
  static std::string Percent(float value);

 protected:
  void Awake() override;
  void OnEnable() override;
  void OnDestroy() override;

 private:
  platform::engine::Subscriptions subscriptions_;
};

// One cell of the change-avatar popup.
class UiAvatarListItemView : public platform::engine::Component {
 public:
  template <class T>
  using Ref = platform::engine::WeakRef<T>;
  Ref<platform::ui::UIButton> _button;
  Ref<platform::ui::Image> _image;
  Ref<platform::engine::GameObject> _checkmark, _unlockAnim, _unavaliable;
  bool isAvaliable = false;
  bool IsChosen = false;
  int ID = 0;

  void SetData(int id, platform::engine::SpritePtr sprite, std::function<void(int)> action, bool available,
               bool openedNow, platform::engine::Component* animator);
  void SetChosen(bool value);
};

// The change-avatar popup's content.
class UiChangeAvatarPopupBehaviour : public platform::engine::Component, public WithMenuContext {
 public:
  template <class T>
  using Ref = platform::engine::WeakRef<T>;
  Ref<platform::ui::UIButton> _saveButton;
  Ref<platform::engine::GameObject> _avatarListParent, _note;
  std::vector<Ref<UiAvatarListItemView>> _avatarItems;
  // The social photo's placeholder or the login cell (never a choice).
  std::vector<Ref<platform::engine::GameObject>> _extraCells;

  void BuildList();
  void SetActiveAva(int id);
  // False when nothing was saved.
  bool Save();

 protected:
  void Start() override;
};

// The options popup's content: the locked sound switches, the social switch
// and the terms link.
class UiOptionsPopup : public platform::engine::Component, public WithMenuContext {
 public:
  template <class T>
  using Ref = platform::engine::WeakRef<T>;
  Ref<platform::ui::Toggle> musicToggle, soundToggle, gpgToggle, socialToggle;
  Ref<platform::ui::UIButton> policyBt, saveBt;
  // The terms page (the terms consent's), opened in the system's browser.
  std::string policyUrl = "https://blockdrift.example/terms";

 protected:
  void Start() override;
};

// The change-avatar, change-name and options popups in the popup database.
void RegisterProfilePopups();

}  // namespace ui::menus
