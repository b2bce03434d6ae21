#pragma once

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "platform/engine/component.h"
#include "platform/engine/event.h"
#include "platform/ui/event_system.h"

namespace platform::ui::detail {

struct TweenState;


// The layer's per-engine state, on a hidden persistent object created on
// first use: the tweens, the UI game event listeners and the pointer. It
// hooks the engine's frame: pointer events before the updates, tweens after.
class UiSystem final : public engine::Component {
 public:
  // The current engine's system (created when missing); nullptr without an engine.
  static UiSystem* Get();
  // The system if it exists, without creating it.
  static UiSystem* Peek();

  std::vector<std::shared_ptr<TweenState>> tweens;
  using GameEvent = engine::Event<const std::string&>;
  GameEvent allGameEvents;
  std::map<std::string, std::unique_ptr<GameEvent>, std::less<>> namedGameEvents;

  PointerEventData pointer;
  bool pressed = false;
  engine::Vector2 lastPosition;
  bool hasLastPosition = false;

 protected:
  void Awake() override;
  void OnDestroy() override;

 private:
  int phaseInput_ = 0;
  int phaseTweens_ = 0;
};

}  // namespace platform::ui::detail
