/*
 * Shows the player's profile and runs the popups opened from it. Events and each showing of the
 * screen lead to OnUpdateUserInfo, which rewrites the labels from the player's attributes. The
 * click handlers fetch a popup, hand it the menu context or a callback, and show it. Saving a name
 * or an avatar needs a connection; a local avatar choice comes back to the profile as a
 * SaveChangedAvatar event. Callbacks left on popups hold weak references, since they can outlive
 * the object that set them.
 */
#include "ui/menus/profile.h"

#include <cmath>
#include <cstdio>

#include "core/event_controller.h"
#include "core/event_message.h"
#include "core/main_controller.h"
#include "core/localization_controller.h"
#include "core/player_prefs_helper.h"
#include "interfaces/ui/popups/disconnect_popup_data.h"
#include "platform/engine/log.h"
#include "platform/sdk/open_url.h"
#include "platform/sdk/social_login_sdk.h"
#include "platform/ui/canvas.h"
#include "platform/ui/input_field.h"
#include "platform/ui/popup.h"
#include "platform/ui/rect_transform.h"
#include "server_api/trelk_api.h"
#include "server_api/trelk_api_module_action.h"
#include "server_api/trelk_api_module_user_attr.h"
#include "server_api/user_attributes.h"
#include "server_client/social_user_profile.h"
#include "server_client/text_utf8.h"
#include "services/velkor_player.h"
#include "ui/menus/avatar_manager.h"
#include "ui/menus/layouts/menu_layouts.h"
#include "ui/menus/main_scene_logic.h"

namespace ui::menus {

namespace pe = platform::engine;
namespace pu = platform::ui;
using core::EventController;
using core::EventMessage;
using core::PlayerPrefsHelper;

namespace {
constexpr const char* kTag = "<color=cyan>[UiProfileBehaviour]: </color>";

// Does nothing when no popup caster is present, so callers still have to report the failure
// through their return value.
void ConnectionLost() {
  auto* caster = ui::popups::IDisconnectPopupCaster::Current();
  if (!caster) return;
  ui::popups::DisconnectPopupData data;
  data.btCallback = [] {};
  caster->CastDisconnectPopup(data, 0.0f);
}

void SetText(const pe::WeakRef<pu::Label>& label, const std::string& text) {
  if (label) label->SetText(text);
}
}  // namespace

std::string UiProfileBehaviour::Percent(float value) {
  // Rounding happens before printing, so the format has no fraction left to round: 5 wins in 8
  // races give 62.5 and print as 62%, while 3 in 8 give 37.5 and print as 38%.
  const float rounded = std::nearbyint(value);  // the default rounding: halves to even
  char text[32];
  std::snprintf(text, sizeof text, "%.0f%%", rounded);
  return text;
}

void UiProfileBehaviour::Awake() {
  // The listeners are bound to this object, so the subscriptions must be kept until OnDestroy
  // clears them; otherwise an event could reach a destroyed component.
  subscriptions_ += EventController::Listen<&UiProfileBehaviour::OnUpdateUserInfo>(EventMessage::OnUpdateUserInfo, this);
  subscriptions_ += EventController::Listen<&UiProfileBehaviour::OnSceneLoaded>(EventMessage::OnSceneLoaded, this);
  subscriptions_ += EventController::Listen<&UiProfileBehaviour::OnSaveChangedAvatar>(EventMessage::SaveChangedAvatar, this);
  if (_avatarButton) _avatarButton->OnClick.Action = [this] { OnAvatarClick(); };
  if (_nameButton) _nameButton->OnClick.Action = [this] { OnNameClick(); };
  if (_optionsButton) _optionsButton->OnClick.Action = [this] { OnOptionsClick(); };
}

void UiProfileBehaviour::OnEnable() {
  // The screen is built hidden, and a hidden screen hears nothing (it wakes
  // at its first showing): it reads the player whenever it comes on screen.
  OnUpdateUserInfo();
}

void UiProfileBehaviour::OnDestroy() {
  subscriptions_.Clear();
}

void UiProfileBehaviour::EnableAvatarMark() {
  if (_avatarMark) _avatarMark->SetActive(true);
}

void UiProfileBehaviour::SetPlayerName() { SetText(_nameText, services::Velkor::Player::Name()); }

void UiProfileBehaviour::OnSceneLoaded(int index) {
  if (index == 1 || index == 5) OnUpdateUserInfo();
}

void UiProfileBehaviour::OnUpdateUserInfo() {
  auto* main = core::MainController::Instance();
  // Until the attributes have all arrived the labels keep their previous text.
  if (!main || !main->HasAllAttrs()) return;
  auto a = main->AllAttrs();
  using core::LocalizationController;
  SetText(_levelText, LocalizationController::GetString("LEVEL") + " " + std::to_string(a->level()));
  SetText(_experienceText, LocalizationController::GetString("EXPERIENCE") + " " + std::to_string(a->exp()) + " / " +
                               std::to_string(main->ExperienceForLevel()));
  SetText(_raceCount, std::to_string(a->raceCount()));
  SetText(_victoryCount, std::to_string(a->raceVictory()));
  const float races = static_cast<float>(a->raceCount());
  // The test for no races avoids dividing zero by zero.
  SetText(_winrate, a->raceCount() <= 0 ? "0%" : Percent(static_cast<float>(a->raceVictory()) / races * 100.0f));
  SetText(_recordTime, std::to_string(a->bestExp()));
  SetText(_boostCount, std::to_string(a->boostCount()));
  SetText(_fallCount, std::to_string(a->fallCount()));
  // The share of races in races plus falls: 30 races with 10 falls give 75%, and no falls give
  // 100%. With no races it shows 0%, which also avoids a zero divisor when there are no falls
  // either.
  SetText(_reaction, a->raceCount() <= 0
                         ? "0%"
                         : Percent(races / (races + static_cast<float>(a->fallCount())) * 100.0f));
  SetPlayerName();
}

void UiProfileBehaviour::OnSaveChangedAvatar(int id) {
  if (_avatarImage) _avatarImage->SetSprite(AvatarManager::Instance()->GetSprite(id));
}

void UiProfileBehaviour::OnAvatarClick() {
  if (_avatarMark) _avatarMark->SetActive(false);
  pu::Popup* popup = pu::Popup::GetPopup(CHANGE_AVATAR);
  if (!popup) return;
  if (auto* content = popup->GetGameObject()->GetComponentInChildren<UiChangeAvatarPopupBehaviour>(true)) {
    // The context goes in before the list is built, because the popup uses it to reach the login
    // popup and, in Save, to test the connection.
    content->SetMenuContext(MenuContextPtr());
    content->BuildList();
  }
  popup->HideOnClickOverlay = true;
  popup->Show();
}

void UiProfileBehaviour::OnNameClick() {
  pu::Popup* popup = pu::Popup::GetPopup(CHANGE_NAME);
  if (!popup) return;
  auto* input = popup->GetGameObject()->GetComponentInChildren<pu::InputField>(true);
  if (input) input->SetText(services::Velkor::Player::Name());
  // The handler stays on the popup's button after this call, so both the field and the profile are
  // held weakly and tested at the click.
  pe::WeakRef<pu::InputField> field(input);
  pe::WeakRef<UiProfileBehaviour> self(this);
  // Takes the first button found under the popup, hidden ones included, so the button that saves
  // must come before any other in the hierarchy.
  if (auto* button = popup->GetGameObject()->GetComponentInChildren<pu::UIButton>(true))
    button->OnClick.Action = [self, field] {
      if (self && field) self->SaveName(field->Text());
    };
  popup->HideOnClickOverlay = true;
  popup->Show();
}

void UiProfileBehaviour::OnOptionsClick() {
  pu::Popup* popup = pu::Popup::GetPopup(OPTIONS);
  if (!popup) return;
  HandInMenuContext(popup->GetGameObject(), MenuContextPtr());
  pe::WeakRef<pu::Popup> weak(popup);
  // Overlay clicks are allowed to close this popup only once it has finished appearing, unlike the
  // two popups above, which allow it before they are shown.
  popup->OnShowFinished = [weak] {
    if (weak) weak->HideOnClickOverlay = true;
  };
  popup->Show();
}

bool UiProfileBehaviour::SaveName(const std::string& name) {
  if (!Context().Connected()) {
    ConnectionLost();
    return false;
  }
  // An empty name has no such character either, so it counts as blank. Spaces around other text
  // are kept and count towards the length.
  const bool blank = name.find_first_not_of(" \t\r\n") == std::string::npos;
  // The server renames longer names at the next login; refuse them here.
  if (blank || server_client::utf8::Utf16Length(name, name.size()) > kMaxNameLength) {
    pe::Log::Warning(std::string(kTag) + "name refused (blank or over " + std::to_string(kMaxNameLength) +
                     " characters)");
    return false;
  }
  services::Velkor::Player::SetName(name);
  // The label is read back from the player rather than from the argument, so it shows what the
  // player object now holds.
  SetPlayerName();
  return true;
}

// --- change-avatar popup

void UiAvatarListItemView::SetData(int id, pe::SpritePtr sprite, std::function<void(int)> action, bool available,
                                   bool openedNow, pe::Component* animator) {
  ID = id;
  isAvaliable = available;
  if (_image) _image->SetSprite(std::move(sprite));
  if (_button) {
    _button->OnClick.Action = [action, id] {
      if (action) action(id);
    };
    _button->SetInteractable(available);
  }
  if (_unavaliable) _unavaliable->SetActive(!available);
  // A newly opened avatar first looks locked even though it is available; the coroutine then plays
  // the unlock after half a second of real time.
  if (openedNow && animator) {
    if (_button) _button->SetInteractable(false);
    if (_unavaliable) _unavaliable->SetActive(true);
    pe::WeakRef<UiAvatarListItemView> self(this);
    // The cell is passed as a parameter because the coroutine frame copies parameters. A capture
    // would live in the temporary lambda, which is gone after this statement while the coroutine
    // still waits.
    animator->StartCoroutine([](pe::WeakRef<UiAvatarListItemView> cell) -> pe::Routine {
      co_await pe::WaitForSecondsRealtime{0.5f};
      // The list may have been rebuilt during the wait, destroying this cell.
      if (!cell) co_return;
      if (cell->_unlockAnim) cell->_unlockAnim->SetActive(true);
      if (cell->_unavaliable) cell->_unavaliable->SetActive(false);
      if (cell->_button) cell->_button->SetInteractable(true);
    }(self));
  }
}

void UiAvatarListItemView::SetChosen(bool value) {
  IsChosen = value;
  if (_checkmark) _checkmark->SetActive(value);
}

void UiChangeAvatarPopupBehaviour::Start() {
  if (_saveButton) _saveButton->OnClick.Action = [this] { Save(); };
}

void UiChangeAvatarPopupBehaviour::BuildList() {
  // Rebuilds from nothing at each opening: old cells go first, then come the collection's avatars
  // in order, then one social cell, either the photo's holder or a login button.
  for (auto& cell : _avatarItems)
    if (cell) pe::Object::Destroy(cell->GetGameObject());
  _avatarItems.clear();
  for (auto& go : _extraCells)
    if (go) pe::Object::Destroy(go.Get());
  _extraCells.clear();
  if (!_avatarListParent) return;
  auto* manager = AvatarManager::Instance();
  const AvatarCollection* collection = manager->GetAvatarCollection();
  pe::WeakRef<UiChangeAvatarPopupBehaviour> self(this);
  auto choose = [self](int id) {
    if (self) self->SetActiveAva(id);
  };
  if (collection) {
    int c = 0;
    for (const auto& pair : collection->List) {
      UiAvatarListItemView* cell = layouts::BuildAvatarCell(_avatarListParent.Get(), c);
      // The avatar's state is looked up by position, not by id. Where the manager has none for it,
      // only the first cell is available.
      const Avatar* avatar = manager->GetAvatarByInd(c);
      cell->SetData(pair.Id, pair.sprite, choose, avatar ? avatar->avaliable : c == 0, avatar && avatar->openedNow,
                    this);
      if (cell->_image) cell->_image->SetSprite(pair.sprite, pair.spriteName);
      cell->SetChosen(false);
      _avatarItems.emplace_back(cell);
      ++c;
    }
  }
  auto* main = core::MainController::Instance();
  auto profile = main ? main->FacebookProfile() : nullptr;
  const bool social = profile && platform::sdk::SocialLoginSdk::Instance().IsLoggedIn();
  if (_note) _note->SetActive(!social);
  // Fixed before the photo is requested, so that the photo's cell is later built with the same
  // index as its holder. With 6 avatars, numbered 0 to 5, it is 6.
  const int socialAt = static_cast<int>(_avatarItems.size());
  if (social) {
    // Holds the photo's place while it loads: unseen, untouchable, not a choice.
    UiAvatarListItemView* holder = layouts::BuildAvatarCell(_avatarListParent.Get(), socialAt);
    holder->GetGameObject()->SetName("AvatarSocialHolder");
    auto* group = holder->GetGameObject()->AddComponent<pu::CanvasGroup>();
    group->alpha = 0;
    group->interactable = false;
    group->blocksRaycasts = false;
    _extraCells.emplace_back(holder->GetGameObject());
    // The photo may arrive after the popup is gone, or not at all; then no social choice is added.
    profile->LoadPhotoMedium([self, choose, socialAt](const pe::TexturePtr& texture) {
      if (!self || !texture || !self->_avatarListParent) return;
      auto photo = pe::Sprite::Create(
          texture, pe::Rect{0, 0, static_cast<float>(texture->Width()), static_cast<float>(texture->Height())},
          {0.5f, 0.5f});
      UiAvatarListItemView* cell = layouts::BuildAvatarCell(self->_avatarListParent.Get(), socialAt);
      cell->GetGameObject()->SetName("AvatarSocial");
      cell->SetData(AvatarManager::kSocialAvatarId, photo, choose, true, false, self.Get());
      if (cell->_image) cell->_image->SetSprite(photo, "social");
      // The preference is 0 when the social photo is in use and 1, also the default, for a local
      // avatar. The photo marks itself here because it can arrive after the local marking below
      // has run.
      cell->SetChosen(PlayerPrefsHelper::GetInt("IsUseLocalAvatarImage", 1) == 0);
      self->_avatarItems.emplace_back(cell);
    });
  } else {
    UiAvatarListItemView* login = layouts::BuildAvatarCell(_avatarListParent.Get(), socialAt);
    login->GetGameObject()->SetName("AvatarSocialLogin");
    // Kept out of the avatar items, so neither SetActiveAva nor Save can pick it.
    _extraCells.emplace_back(login->GetGameObject());
    if (login->_button)
      login->_button->OnClick.Action = [self] {
        if (!self) return;
        // This popup is hidden before the login popup is cast.
        if (auto* popup = self->GetGameObject()->GetComponentInParent<pu::Popup>(true)) popup->Hide();
        if (auto logic = self->Context().scene.logic) logic->CastFacebookPopup();
      };
  }
  if (PlayerPrefsHelper::GetInt("IsUseLocalAvatarImage", 1) == 1) {
    const int chosen = manager->GetUserAvatarId();
    for (auto& cell : _avatarItems)
      if (cell && cell->ID == chosen) cell->SetChosen(true);
  }
  manager->DisableRewardLogic();
}

// Clears every mark before setting the new one, so at most the cells with this id stay chosen. An
// unknown id leaves nothing chosen, and Save then returns false.
void UiChangeAvatarPopupBehaviour::SetActiveAva(int id) {
  for (auto& cell : _avatarItems)
    if (cell) cell->SetChosen(false);
  for (auto& cell : _avatarItems)
    if (cell && cell->ID == id) cell->SetChosen(true);
}

bool UiChangeAvatarPopupBehaviour::Save() {
  if (!Context().Connected()) {
    ConnectionLost();
    return false;
  }
  // Stays -1 when no cell is chosen; ids below zero are treated as no choice.
  int id = -1;
  for (auto& cell : _avatarItems)
    if (cell && cell->IsChosen) {
      id = cell->ID;
      break;
    }
  if (id < 0) return false;
  auto logged = [](const std::string& code) { pe::Log::Info("Автатар установлен = " + code); };
  auto action = server_api::TrelkApi::Action();
  if (id == AvatarManager::kSocialAvatarId) {
    AvatarManager::Instance()->SetSocialAvatar();
    PlayerPrefsHelper::SetInt("IsUseLocalAvatarImage", 0);
    auto* main = core::MainController::Instance();
    if (auto profile = main ? main->FacebookProfile() : nullptr)
      if (auto attr = server_api::TrelkApi::UserAttr()) attr->Set("avatarURL", profile->PhotoMediumURL);
    // The number sent is the stored local picture id plus the social offset: with AvaImageId at 3
    // it is 3 + kSocialIdOffset. This branch returns without raising SaveChangedAvatar itself.
    if (action) action->UserSetAvatar(PlayerPrefsHelper::GetInt("AvaImageId", 1) + AvatarManager::kSocialIdOffset, logged);
    return true;
  }
  PlayerPrefsHelper::SetInt("IsUseLocalAvatarImage", 1);
  if (action) action->UserSetAvatar(id, logged);
  // Raised after the preference is written, so a listener that reads it already finds a local
  // avatar in use. The profile's OnSaveChangedAvatar swaps its picture on this event.
  EventController::Invoke(EventMessage::SaveChangedAvatar, id);
  return true;
}

// --- options

void UiOptionsPopup::Start() {
  for (auto* t : {&musicToggle, &soundToggle, &gpgToggle})
    if (*t) {
      (*t)->SetIsOn(false, false);
      (*t)->SetInteractable(false);
    }
  if (policyBt) policyBt->OnClick.Action = [this] { platform::sdk::OpenUrl::Open(policyUrl); };
  // Logged in: the SDK is up and reports a player (as the menu asks it).
  auto loggedIn = [this] { return Context().SocialLoggedIn().value_or(false); };
  if (socialToggle) socialToggle->SetIsOn(loggedIn(), false);
  if (saveBt) saveBt->OnClick.Action = [this, loggedIn] {
    const bool on = socialToggle && socialToggle->IsOn();
    auto logic = Context().scene.logic;
    // The login state is asked again at the click, and only a difference from the switch acts:
    // logged in with the switch off logs out, logged out with it on offers the login. An SDK that
    // is not up counts as logged out.
    if (logic && loggedIn() && !on) logic->FbLogout();
    else if (logic && !loggedIn() && on) logic->CastFacebookPopup();
    if (auto* popup = GetGameObject()->GetComponentInParent<pu::Popup>(true)) popup->Hide();
  };
}

}  // namespace ui::menus
