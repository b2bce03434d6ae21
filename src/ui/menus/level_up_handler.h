#pragma once

#include <string>

#include "platform/engine/component.h"
#include "platform/engine/object.h"
#include "platform/engine/subscriptions.h"
#include "platform/ui/button.h"
#include "platform/ui/label.h"

namespace ui::menus {

class LevelProgressController;

// Keeps the last player level seen in the setting "level".
class LevelUpHandler : public platform::engine::Component {
 public:
  platform::engine::WeakRef<LevelProgressController> controller;

  void CheckLvlUp();

 protected:
  void Start() override;
  void OnDestroy() override;

 private:
  platform::engine::Subscriptions subscriptions_;
};

// A level-up popup view of its own: the close button hides the popup it sits on.
class UiLevelUpPopup : public platform::engine::Component {
 public:
  platform::engine::WeakRef<platform::ui::UIButton> closeButton;
  platform::engine::WeakRef<platform::ui::Label> levelText;

  void SetLevelText(const std::string& text);

 protected:
  void Start() override;
};

}  // namespace ui::menus
