/*
 * Maps the function names carried by animation events onto actions on this component's object.
 * OnAnimationEvent is the entry point; only SendEvent uses the argument, and names it does not
 * know are ignored.
 */
#include "ui/menus/animation_event_actions.h"

#include "platform/engine/game_object.h"
#include "platform/engine/log.h"
#include "platform/ui/ui_events.h"

namespace ui::menus {

void AnimationEventActions::SendEvent(std::string_view eventName) {
  if (eventEnabled) platform::ui::GameEvents::Send(eventName);
}

void AnimationEventActions::DisableAnimator() {
  // An object without an animator is left as it is.
  if (auto* a = GetComponent<platform::ui::Animator>()) a->SetEnabled(false);
}

void AnimationEventActions::DisableObject() { GetGameObject()->SetActive(false); }

void AnimationEventActions::DestroyObject() { platform::engine::Object::Destroy(GetGameObject()); }

void AnimationEventActions::OnAnimationEvent(std::string_view function, std::string_view argument) {
  if (function == "SendEvent") SendEvent(argument);
  else if (function == "DisableAnimator") DisableAnimator();
  else if (function == "DisableObject") DisableObject();
  else if (function == "DestroyObject") DestroyObject();
}

std::unique_ptr<platform::engine::Component> AnimationEventActions::Clone() const {
  auto c = std::make_unique<AnimationEventActions>();
  // The new component starts with eventEnabled true, so the flag must be copied or a silenced
  // object would send events again once cloned.
  c->eventEnabled = eventEnabled;
  return c;
}

}  // namespace ui::menus
