/*
 * Fills the matchmaking screen's slots as events arrive. A click on start opens or closes the
 * third and fourth slots by the player's victories, then draws the player in slot 0. When the race
 * is ready, the line-up without the player goes through SetData into the following slots. Pictures
 * may arrive later through callbacks, which hold weak references because the screen or slot can be
 * gone by then. The three std::function hooks, where set, replace the global facades as data
 * sources.
 */
#include "race/ui_match_making.h"

#include <string>

#include "core/event_controller.h"
#include "core/event_message.h"
#include "core/game_controller.h"
#include "core/main_controller.h"
#include "core/player_prefs_helper.h"
#include "interfaces/ui/menus/avatar_collection.h"
#include "platform/engine/log.h"
#include "race/screen_support.h"
#include "server_api/user_attributes.h"
#include "server_client/simple_image_loader.h"
#include "server_client/social_user_profile.h"
#include "services/velkor_player.h"

namespace race {

namespace pe = platform::engine;
using core::EventController;
using core::EventMessage;
using server_client::SimpleImageLoader;

namespace {

// Covers the full texture. It dereferences the pointer, so callers test for a null texture first.
pe::SpritePtr WholeSprite(const pe::TexturePtr& texture) {
  return pe::Sprite::Create(
      texture, pe::Rect{0, 0, static_cast<float>(texture->Width()), static_cast<float>(texture->Height())},
      SimpleImageLoader::SPRITE_PIVOT);
}

struct Avatar {
  pe::SpritePtr sprite;
  std::string id;
};

// An unknown id or a missing collection gives an empty Avatar with a null sprite. A sprite without
// a name is labelled by its id, for example "avatar 7".
Avatar BuiltInAvatar(int avatarId) {
  const auto* collection = ui::menus::AvatarCollection::Load();
  const auto* pair = collection ? collection->Find(avatarId) : nullptr;
  if (!pair) return {};
  return {pair->sprite, pair->spriteName.empty() ? "avatar " + std::to_string(avatarId) : pair->spriteName};
}

// The player's chosen built-in avatar, the first one by default.
int UserAvatarId() {
  const auto* collection = ui::menus::AvatarCollection::Load();
  // With no collection, or an empty one, the fallback id is 0.
  const int first = collection && !collection->List.empty() ? collection->List.front().Id : 0;
  return core::PlayerPrefsHelper::GetInt("AvaImageId", first);
}

}  // namespace

void UiMatchMaking::Awake() {
  core::MonoSingleton<UiMatchMaking>::Awake();
  // Leaving before the subscriptions keeps a disabled duplicate from handling each event a second
  // time.
  if (!Enabled()) return;  // a second screen
  subscriptions_ += EventController::Listen<&UiMatchMaking::StartMatchmakingClick>(EventMessage::StartMatchmakingClick,
                                                                                   this);
  subscriptions_ += EventController::Listen<&UiMatchMaking::OnRaceMatchmakingAdded>(EventMessage::OnRaceMatchmakingAdded,
                                                                                    this);
  subscriptions_ += EventController::Listen<&UiMatchMaking::OnUsersInRoomGot>(EventMessage::OnRaceReady, this);
}

void UiMatchMaking::OnDestroy() {
  subscriptions_.Clear();
  core::MonoSingleton<UiMatchMaking>::OnDestroy();
}

// Gives null both for an index outside the list and for a slot object that no longer exists, so
// callers need just one check.
UiMatchmakingItem* UiMatchMaking::Slot(int index) const {
  if (index < 0 || index >= static_cast<int>(items.size())) return nullptr;
  return items[static_cast<std::size_t>(index)].Get();
}

// The hook wins over the facade. Without a main controller the count is 0, which
// StartMatchmakingClick treats as a new player.
int UiMatchMaking::RaceVictories() const {
  if (raceVictories) return raceVictories();
  core::MainController* main = core::MainController::Instance();
  return main ? main->AllAttrs()->raceVictory() : 0;
}

int UiMatchMaking::SignedInUserId() const {
  return signedInUserId ? signedInUserId() : race::SignedInUserId();
}

void UiMatchMaking::StartMatchmakingClick() {
  // The tutorial's line-up is fixed: its spinners are left alone.
  if (core::PlayerPrefsHelper::GetInt("tutor", 0) == 0) {
    // Slot indices are zero-based, so Slot(2) is the third racer. No victories leave two racers'
    // slots in play, one victory adds the third, and any other count opens all four. Slot(1) is
    // not touched here, as the first opponent's place does not depend on victories.
    const int victories = RaceVictories();
    UiMatchmakingItem* third = Slot(2);
    UiMatchmakingItem* fourth = Slot(3);
    if (victories == 1) {
      if (fourth) fourth->Disable();
      if (third) third->Enable();
    } else if (victories == 0) {
      if (fourth) fourth->Disable();
      if (third) third->Disable();
    } else {
      if (third) third->Enable();
      if (fourth) fourth->Enable();
    }
  }
  SetUserData();
  ActivateBackBt();
}

void UiMatchMaking::OnRaceMatchmakingAdded(const server_client::TrelkObjectPtr&) { SetUserData(); }

void UiMatchMaking::ShowLocalAvatar(const std::string& name) {
  if (UiMatchmakingItem* own = Slot(0)) {
    Avatar a = BuiltInAvatar(UserAvatarId());
    own->ActivateItem(a.sprite, a.id, name);
  }
}

void UiMatchMaking::SetUserData() {
  const std::string name = services::Velkor::Player::Name();
  // The preference defaults to 1, so the built-in avatar is used until the value is set to 0.
  if (core::PlayerPrefsHelper::GetInt("IsUseLocalAvatarImage", 1) != 0) {
    ShowLocalAvatar(name);
    return;
  }
  core::MainController* main = core::MainController::Instance();
  auto profile = main ? main->FacebookProfile() : nullptr;
  if (!profile) {
    pe::Log::Warning(std::string(kScreensTag) + "no social profile for the player's photo; built-in avatar shown");
    ShowLocalAvatar(name);
    return;
  }
  pe::WeakRef<UiMatchMaking> self(this);
  profile->LoadPhotoMedium([self, name](const pe::TexturePtr& texture) {
    UiMatchMaking* screen = self.Get();
    // The slot is written only once a texture is there; a failed load leaves it as it was.
    if (!screen || !texture) return;
    if (UiMatchmakingItem* own = screen->Slot(0)) own->ActivateItem(WholeSprite(texture), "photo", name);
  });
}

// Removes the player by id and keeps the others in order. With users 7, 3, 9 and the player being
// 3, racer 7 goes to slot 1 and racer 9 to slot 2.
void UiMatchMaking::OnUsersInRoomGot() {
  std::shared_ptr<services::MatchmakingStartData> data;
  if (lineUp) {
    data = lineUp();
  } else if (core::GameController* game = core::GameController::Instance()) {
    data = game->MatchmakingUsersData();
  }
  // Without a line-up the slots stay as they are and "RoomComplete" is not triggered.
  if (!data) return;
  const int me = SignedInUserId();
  std::vector<services::MatchmakingUser> opponents;
  for (const auto& user : data->users)
    if (user.id != me) opponents.push_back(user);
  SetData(opponents);
}

void UiMatchMaking::SetData(const std::vector<services::MatchmakingUser>& users) {
  for (std::size_t i = 0; i < users.size(); ++i) {
    const auto& user = users[i];
    // Shifted by one because slot 0 belongs to the player. The fourth opponent, i = 3, would get
    // slot 4, which equals SLOTS, so it is logged and skipped.
    const int slot = static_cast<int>(i) + 1;
    UiMatchmakingItem* item = slot < SLOTS ? Slot(slot) : nullptr;
    if (!item) {
      pe::Log::Warning(std::string(kScreensTag) + "no matchmaking slot " + std::to_string(slot) + " for racer " +
                       std::to_string(user.id) + "; ignored");
      continue;
    }
    // The built-in avatar first: a cached photo answers inside the load
    // call and must replace it, as a downloaded one does later.
    Avatar a = BuiltInAvatar(user.avatarID);
    item->ActivateItem(a.sprite, a.id, user.name);
    if (user.avatarURL.empty()) continue;
    // The slot already shows the built-in picture here, so a refused address costs the racer
    // nothing but the photo.
    if (!SimpleImageLoader::IsFetchableUrl(user.avatarURL)) {
      pe::Log::Warning(std::string(kScreensTag) + "avatar address of racer " + std::to_string(user.id) +
                       " refused; built-in avatar shown");
      continue;
    }
    // The download can finish after the slot is destroyed, hence the weak reference. A null
    // texture keeps the built-in avatar.
    pe::WeakRef<UiMatchmakingItem> target(item);
    SimpleImageLoader::Load(
        user.avatarURL,
        [target, url = user.avatarURL](const pe::TexturePtr& texture) {
          if (UiMatchmakingItem* it = target.Get(); it && texture) it->SetSocialAvatar(WholeSprite(texture), url);
        },
        true);
  }
  // Triggered once after the whole list, also when it is empty or racers were skipped. It does not
  // wait for downloads still running.
  if (auto* anim = animator.Get()) anim->SetTrigger("RoomComplete");
}

void UiMatchMaking::ActivateBackBt() {
  if (pe::GameObject* bt = backBt.Get()) bt->SetActive(true);
}

void UiMatchMaking::DeactivateBackBt() {
  if (pe::GameObject* bt = backBt.Get()) bt->SetActive(false);
}

}  // namespace race
