/*
 * Tracks the current panel through a weak reference and, when asked, requests the social photo;
 * the callback makes a sprite of it, gives that to the player's record and then to the panel's
 * image.
 */
#include "ui/menus/avatar_panel.h"

#include "core/main_controller.h"
#include "core/player_prefs_helper.h"
#include "platform/engine/sprite.h"
#include "server_client/social_user_profile.h"
#include "services/velkor_player.h"

namespace ui::menus {

namespace pe = platform::engine;

pe::WeakRef<AvatarPanel>& AvatarPanel::InstanceRef() {
  static pe::WeakRef<AvatarPanel> instance;
  return instance;
}

void AvatarPanel::Awake() { InstanceRef() = this; }

void AvatarPanel::OnDestroy() {
  // A newer panel may have taken the reference in Awake, so an older one being destroyed clears it
  // only if it is still its own.
  if (InstanceRef().Get() == this) InstanceRef() = nullptr;
}

bool AvatarPanel::IsUseLocalAvatarImage() { return core::PlayerPrefsHelper::GetInt("IsUseLocalAvatarImage", 0) == 1; }

void AvatarPanel::UpdateAvatar() {
  auto* main = core::MainController::Instance();
  auto profile = main ? main->FacebookProfile() : nullptr;
  if (!profile) return;  // not signed in to the social network
  pe::WeakRef<AvatarPanel> self(this);
  profile->LoadPhotoMedium([self](const pe::TexturePtr& texture) {
    if (!texture) return;
    auto sprite = pe::Sprite::Create(
        texture, pe::Rect{0, 0, static_cast<float>(texture->Width()), static_cast<float>(texture->Height())},
        {0.5f, 0.5f});
    services::Velkor::Player::SetAvatarSprite(sprite);
    // The panel may be gone when the photo arrives; the player's record already has the sprite by
    // then.
    if (!self || !self->_avatarImage) return;
    self->_avatarImage->SetSprite(sprite, "social");
    self->_avatarImage->color = pe::Color::white();
  });
}

}  // namespace ui::menus
