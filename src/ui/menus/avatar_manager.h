/*
 * Holds the declarations for choosing a player picture: a list of avatar records, each tied to an
 * opening level, and a singleton that keeps them beside weak references to the two images showing
 * the result. Both the collection pointer and the image references start empty, so code using them
 * has to allow for that.
 */
#pragma once

#include <vector>

#include "core/mono_singleton.h"
#include "interfaces/ui/menus/avatar_collection.h"
#include "platform/engine/object.h"
#include "platform/engine/routine.h"
#include "platform/engine/sprite.h"
#include "platform/engine/subscriptions.h"
#include "platform/ui/image.h"
#include "ui/menus/menu_context.h"

namespace ui::menus {

struct Avatar {
  // The index comes first here although the level is declared first: Avatar(3, 10) gives avatarInd
  // 3 and openingLevel 10, locked unless the third argument says otherwise.
  Avatar(int ind, int level, bool available = false) : openingLevel(level), avatarInd(ind), avaliable(available) {}
  int openingLevel = -1;
  int avatarInd = 0;
  bool avaliable = false;
  bool openedNow = false;
};

// The built-in avatars, which of them the player has, and the picture shown
// in the top bar and on the profile.
class AvatarManager : public core::MonoSingleton<AvatarManager>, public WithMenuContext {
 public:
  static constexpr int kAvatars = 6;
  // Lies above kAvatars, so it cannot equal an index into six avatars, whether they are counted
  // from 0 or from 1.
  static constexpr int kSocialAvatarId = 7;
  static constexpr int kSocialIdOffset = 100;
  static constexpr const char* SOCIAL_ROUTINE = "SetSocialAvatar";

  platform::engine::WeakRef<platform::ui::Image> MainTopAvatarImage, ProfileAvatarImage;
  std::vector<Avatar> avatars;
  bool hasConstructed = false;
  bool hasUnlocked = false;

  void Init();
  void CreateAvatarList();
  void CalculateAvatarsAvaliability();
  void UnlockAvatar();
  platform::engine::SpritePtr GetSprite(int id);
  int GetUserAvatarId();
  const Avatar* GetAvatarByInd(int i) const;
  const AvatarCollection* GetAvatarCollection();
  void SetLocalAvatar();
  void SetSocialAvatar();
  void ReturnToLocalAvatar();
  void SaveChosenAvatar(int id);
  void DisableRewardLogic();

  void OnUpdateUserInfo();
  void OnSaveChangedAvatar(int id);

 protected:
  void OnEnable() override;
  void OnDisable() override;
  void Start() override;

 private:
  platform::engine::Routine StartRoutine();
  void ShowPicture(const platform::engine::SpritePtr& sprite, const std::string& name);
  const AvatarCollection* collection_ = nullptr;
  platform::engine::Subscriptions subscriptions_;
};

}  // namespace ui::menus
