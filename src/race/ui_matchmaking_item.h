#pragma once

#include <string>
#include <string_view>

#include "platform/engine/component.h"
#include "platform/engine/game_object.h"
#include "platform/engine/object.h"
#include "platform/engine/sprite.h"
#include "platform/ui/image.h"
#include "platform/ui/label.h"
#include "platform/ui/ui_element.h"

namespace race {

// One racer's slot on the matchmaking screen: a normal and a locked look,
// and a searching spinner with its label.
class UiMatchmakingItem : public platform::engine::Component, public platform::ui::UiElement {
 public:
  platform::engine::WeakRef<platform::ui::Image> _avatar;
  platform::engine::WeakRef<platform::ui::Label> _name;
  platform::engine::WeakRef<platform::engine::GameObject> _shadowGO, _bgGO, _avatarGO;
  platform::engine::WeakRef<platform::engine::GameObject> _shadowLockedGO, _bgLockedGO, _avatarLockedGO;
  platform::engine::WeakRef<platform::engine::GameObject> _preloader;
  platform::engine::WeakRef<platform::engine::GameObject> _text;

  // Searching: spinner on, normal look.
  void Enable();
  // Spinner off; the look stays.
  void Disable();
  void ActivateItem(const platform::engine::SpritePtr& avatar, std::string spriteId, std::string_view name);
  void SetSocialAvatar(const platform::engine::SpritePtr& sprite, std::string spriteId = {});

  bool IsSearching() const;

  const char* Kind() const override { return "MatchmakingSlot"; }
  void DescribeState(std::string& out) const override;

 private:
  void SetLocked(bool locked);
};

// The matchmaking screen's top bar: the remaining search time.
class UiMatchMakingTop : public platform::engine::Component {
 public:
  platform::engine::WeakRef<platform::ui::Label> timeRemaining;
  void SetTimeText(std::string_view text) {
    if (auto* label = timeRemaining.Get()) label->SetText(text);
  }
};

}  // namespace race
