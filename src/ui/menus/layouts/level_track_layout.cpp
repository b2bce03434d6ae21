#include "platform/ui/ui_events.h"
#include "ui/menus/layouts/menu_layouts.h"
#include "ui/menus/level_progress_controller.h"
#include "ui/menus/level_up_handler.h"

namespace ui::menus::layouts {

namespace pe = platform::engine;
namespace pu = platform::ui;
using namespace pu::layout;

void BuildLevelTrack(pe::GameObject* parent, pe::GameObject* root) {
  // The track itself stays hidden in play; its popups and unlocks are what the player sees.
  pe::GameObject* trackHolder = Node("LevelTrack", parent, {1080, 160}, {0, -500});
  auto* slider = trackHolder->AddComponent<UiProgressSlider>();
  pe::GameObject* prizes = Node("Prizes", trackHolder, {1080, 108});
  slider->prizesRoot = pu::RectTransform::Of(prizes);
  slider->contentRoot = pu::RectTransform::Of(prizes);
  slider->starParticles = Node("Stars", trackHolder, {10, 10})->AddComponent<pu::ParticleSystem>();
  trackHolder->SetActive(false);
  pe::GameObject* controllerGo = Node("LevelProgress", root, {10, 10});
  auto* controller = controllerGo->AddComponent<LevelProgressController>();
  controller->uiController = slider;
  controllerGo->AddComponent<LevelUpHandler>()->controller = controller;
}

}  // namespace ui::menus::layouts
