#pragma once

#include <memory>
#include <string>
#include <string_view>

#include "platform/engine/component.h"
#include "platform/ui/animator.h"

namespace ui::menus {

// Answers an animation's events: "SendEvent" (argument: a UI game event
// name, sent only while `eventEnabled`), "DisableAnimator", "DisableObject"
// and "DestroyObject".
class AnimationEventActions : public platform::engine::Component, public platform::ui::IAnimationEventReceiver {
 public:
  bool eventEnabled = true;

  void SendEvent(std::string_view eventName);
  void DisableAnimator();
  void DisableObject();
  void DestroyObject();

  void OnAnimationEvent(std::string_view function, std::string_view argument) override;

 protected:
  std::unique_ptr<platform::engine::Component> Clone() const override;
};

}  // namespace ui::menus
