/*
 * Registers the builder of the popup in which a chest flies to its slot. The root carries the
 * view, an animator with one flight state for each of four slots, a listener for game events and
 * the component for animation events.
 */
#include <string>

#include "platform/ui/animator.h"
#include "platform/ui/popup.h"
#include "platform/ui/ui_events.h"
#include "ui/menus/animation_event_actions.h"
#include "ui/popups/layouts/popup_layouts.h"
#include "ui/popups/popup_level_up.h"

namespace ui::popups::layouts {

namespace pe = platform::engine;
namespace pu = platform::ui;
using namespace pu::layout;

void RegisterGetChest() {
  pu::PopupDatabase::Register(PopupGetChestService::kPopupName, [](pe::GameObject& root) {
    auto* view = root.AddComponent<PopupGetChest>();
    view->chestSlot = Ref(Node("ChestSlot", Content(root), {400, 400}));
    view->slotAnimator = Ref(root.AddComponent<pu::Animator>());
    auto* listener = root.AddComponent<pu::GameEventListener>();
    listener->ListenForAllGameEvents = true;
    view->gameEvents = Ref(listener);
    // Each slot's flight ends on the slot it reached: "ShakeChestSlot<n>".
    root.AddComponent<ui::menus::AnimationEventActions>();
    // Slots count from 1 in the state and event names: playing "ChestFlight3" raises
    // "ShakeChestSlot3". The event time of 0.8 equals the clip length, so it falls at the very end
    // of the flight.
    for (int slot = 1; slot <= 4; ++slot) {
      const std::string shake = "ShakeChestSlot" + std::to_string(slot);
      pu::AnimationClip flight;
      flight.length = 0.8f;
      flight.events.push_back({0.8f, "SendEvent", shake});
      view->slotAnimator->AddState("ChestFlight" + std::to_string(slot), std::move(flight));
    }
  });
}

}  // namespace ui::popups::layouts
