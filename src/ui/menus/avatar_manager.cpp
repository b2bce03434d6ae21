/*
 * Shows the player's picture, local or social, and tracks which avatars the player's level has
 * opened. Start waits for the tables, shows the picture and builds the avatar list if the
 * attributes are there; otherwise a later OnUpdateUserInfo builds it. The choice lives in two
 * preferences: "AvaImageId" is the current picture and "LocalAvatarId" the one to return to from a
 * social picture.
 */
#include "ui/menus/avatar_manager.h"

#include "core/coroutine_controller.h"
#include "core/event_controller.h"
#include "core/event_message.h"
#include "core/main_controller.h"
#include "core/player_prefs_helper.h"
#include "platform/engine/log.h"
#include "server_api/trelk_api.h"
#include "server_api/trelk_api_module_action.h"
#include "server_api/user_attributes.h"
#include "server_client/social_user_profile.h"

namespace ui::menus {

namespace pe = platform::engine;
using core::EventController;
using core::EventMessage;
using core::PlayerPrefsHelper;

void AvatarManager::OnEnable() {
  subscriptions_ += EventController::Listen<&AvatarManager::OnUpdateUserInfo>(EventMessage::OnUpdateUserInfo, this);
  subscriptions_ += EventController::Listen<&AvatarManager::OnSaveChangedAvatar>(EventMessage::SaveChangedAvatar, this);
}

// Undoes OnEnable, so that enabling the object again does not register each listener twice.
void AvatarManager::OnDisable() {
  subscriptions_.Clear();
}

void AvatarManager::Start() { StartCoroutine(StartRoutine()); }

pe::Routine AvatarManager::StartRoutine() {
  GetAvatarCollection();
  DontDestroyOnLoad(GetGameObject());
  // The avatar list is built from the experience rows, so nothing below may run before the tables
  // are loaded.
  co_await pe::WaitUntil([this] { return Context().TablesLoaded(); });
  if (PlayerPrefsHelper::GetInt("IsUseLocalAvatarImage", 1) != 0) SetLocalAvatar();
  else SetSocialAvatar();
  auto* main = core::MainController::Instance();
  if (main && main->HasAllAttrs()) Init();
}

const AvatarCollection* AvatarManager::GetAvatarCollection() {
  // A failed load leaves the pointer null, so the next call tries again.
  if (!collection_) collection_ = AvatarCollection::Load();
  return collection_;
}

// Builds the list once; later calls return at once, which lets every user info update call it. The
// list must exist before availability is worked out on it.
void AvatarManager::Init() {
  if (hasConstructed) return;
  CreateAvatarList();
  CalculateAvatarsAvaliability();
  hasConstructed = true;
}

void AvatarManager::CreateAvatarList() {
  avatars.clear();
  // Avatar 0 is open from the start. The others begin with -1, meaning that no row has opened them
  // yet.
  avatars.emplace_back(0, 0, true);
  for (int i = 1; i < kAvatars; ++i) avatars.emplace_back(i, -1, false);
  std::vector<ExperienceRow> rows = Context().ExperienceRows();
  const int count = static_cast<int>(rows.size());
  // The last row is not examined.
  for (int k = 0; k < count - 1; ++k) {
    if (rows[k].rewardType != "avatar") continue;
    // A reward opens all still unassigned avatars up to its number, and the first matching row
    // wins. If row 5 has reward1ID 4, indexes 1 to 3 get level 5; a later row with 6 then gives
    // its own id to indexes 4 and 5 only.
    for (Avatar& a : avatars)
      if (a.avatarInd + 1 <= rows[k].reward1ID && a.openingLevel == -1) a.openingLevel = rows[k].id;
  }
}

// Only opens avatars and never closes one, even if the level drops. An avatar still at -1 passes
// the level test at once.
void AvatarManager::CalculateAvatarsAvaliability() {
  auto* main = core::MainController::Instance();
  if (!Context().TablesLoaded() || !main || !main->HasAllAttrs()) return;
  const int level = main->AllAttrs()->level();
  for (std::size_t i = 1; i < avatars.size(); ++i) {
    Avatar& a = avatars[i];
    if (level >= a.openingLevel && !a.avaliable) {
      a.avaliable = true;
      // The pass made while building the list runs before UnlockAvatar has set hasUnlocked, so
      // avatars the player already had are not marked as newly opened.
      if (hasUnlocked) a.openedNow = true;
    }
  }
}

void AvatarManager::UnlockAvatar() {
  hasUnlocked = true;
  CalculateAvatarsAvaliability();
}

pe::SpritePtr AvatarManager::GetSprite(int id) {
  const AvatarCollection* c = GetAvatarCollection();
  return c ? c->GetSprite(id) : nullptr;
}

int AvatarManager::GetUserAvatarId() {
  const AvatarCollection* c = GetAvatarCollection();
  // Used only when no choice is saved: the collection's first id, or 1 without a collection.
  const int first = c && !c->List.empty() ? c->List.front().Id : 1;
  return PlayerPrefsHelper::GetInt("AvaImageId", first);
}

const Avatar* AvatarManager::GetAvatarByInd(int i) const {
  return i >= 0 && i < static_cast<int>(avatars.size()) ? &avatars[i] : nullptr;
}

void AvatarManager::ShowPicture(const pe::SpritePtr& sprite, const std::string& name) {
  // Either image may be unset; the other is still updated.
  for (auto* image : {&MainTopAvatarImage, &ProfileAvatarImage})
    if (*image) (*image)->SetSprite(sprite, name);
}

void AvatarManager::SetLocalAvatar() {
  const int id = GetUserAvatarId();
  const AvatarCollection* c = GetAvatarCollection();
  const AvatarCollection::Pair* pair = c ? c->Find(id) : nullptr;
  // An id missing from the collection clears the picture by passing a null sprite and an empty
  // name.
  ShowPicture(pair ? pair->sprite : nullptr, pair ? pair->spriteName : "");
}

// Goes back to the last local choice, which OnSaveChangedAvatar keeps, and makes it the current
// one again.
void AvatarManager::ReturnToLocalAvatar() {
  const int id = PlayerPrefsHelper::GetInt("LocalAvatarId", 1);
  const AvatarCollection* c = GetAvatarCollection();
  const AvatarCollection::Pair* pair = c ? c->Find(id) : nullptr;
  ShowPicture(pair ? pair->sprite : nullptr, pair ? pair->spriteName : "");
  PlayerPrefsHelper::SetInt("AvaImageId", id);
}

void AvatarManager::SetSocialAvatar() {
  pe::WeakRef<AvatarManager> self(this);
  // One waiting task: a new call replaces the one before, so the avatar goes out once.
  core::CoroutineController::StartCoroutine(
      [](pe::WeakRef<AvatarManager> weak) -> pe::Routine {
        // Waits for the profile and both images, and tests the manager first because it may be
        // destroyed during the wait.
        auto ready = [weak] {
          auto* main = core::MainController::Instance();
          return weak && main && main->FacebookProfile() && weak->MainTopAvatarImage && weak->ProfileAvatarImage;
        };
        co_await pe::WaitUntil(ready);
        auto profile = core::MainController::Instance()->FacebookProfile();
        profile->LoadPhotoMedium([weak](const pe::TexturePtr& texture) {
          pe::Log::Info("[TopPanel] UpdateAvatar player_profile.LoadPhotoSmall callback");
          // The photo arrives later still, so the manager is checked once more.
          if (!weak || !texture) return;
          auto sprite = pe::Sprite::Create(texture, pe::Rect{0, 0, static_cast<float>(texture->Width()),
                                                               static_cast<float>(texture->Height())},
                                           {0.5f, 0.5f});
          weak->ShowPicture(sprite, "social");
          // The offset marks the id sent to the server as a social picture while keeping the local
          // choice readable in it.
          if (auto action = server_api::TrelkApi::Action())
            action->UserSetAvatar(PlayerPrefsHelper::GetInt("AvaImageId", 1) + kSocialIdOffset);
        });
      }(self),
      SOCIAL_ROUTINE);
}

void AvatarManager::SaveChosenAvatar(int id) { PlayerPrefsHelper::SetInt("AvaImageId", id); }

// Clears the newly opened marks; the avatars stay available.
void AvatarManager::DisableRewardLogic() {
  for (Avatar& a : avatars) a.openedNow = false;
}

void AvatarManager::OnUpdateUserInfo() {
  if (Context().TablesLoaded()) Init();
}

void AvatarManager::OnSaveChangedAvatar(int id) {
  // A social choice is not stored, so "LocalAvatarId" keeps naming a local picture for
  // ReturnToLocalAvatar.
  if (id == kSocialAvatarId) return;
  PlayerPrefsHelper::SetInt("LocalAvatarId", id);
  PlayerPrefsHelper::SetInt("AvaImageId", id);
}

}  // namespace ui::menus
