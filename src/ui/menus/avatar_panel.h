#pragma once

#include "platform/engine/component.h"
#include "platform/engine/object.h"
#include "platform/ui/image.h"

namespace ui::menus {

// An older avatar panel: shows the player's social photo.
class AvatarPanel : public platform::engine::Component {
 public:
  platform::engine::WeakRef<platform::ui::Image> _avatarImage;

  static AvatarPanel* Instance() { return InstanceRef().Get(); }
  // Loads the social profile's medium photo into the player's record and the image.
  void UpdateAvatar();
  // Whether the built-in avatar is shown rather than the social photo.
  static bool IsUseLocalAvatarImage();

 protected:
  void Awake() override;
  void OnDestroy() override;

 private:
  static platform::engine::WeakRef<AvatarPanel>& InstanceRef();
};

}  // namespace ui::menus
