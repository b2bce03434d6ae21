/*
 * Builds the level-prize track and, separately, the single prizes that go on one. BuildLevelTrack
 * makes the slider under the parent and hides it, then makes the controller under the root and
 * links it to the slider; the level-up handler points at that same controller. BuildPrizeItem
 * returns a prize with its parts already assigned.
 */
#include "platform/ui/button.h"
#include "platform/ui/image.h"
#include "platform/ui/label.h"
#include "platform/ui/progress_bar.h"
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
  // Both roots are the same node, so whatever moves the content moves the prizes with it.
  slider->prizesRoot = pu::RectTransform::Of(prizes);
  slider->contentRoot = pu::RectTransform::Of(prizes);
  slider->starParticles = Node("Stars", trackHolder, {10, 10})->AddComponent<pu::ParticleSystem>();
  trackHolder->SetActive(false);
  // The controller has a node of its own outside the track, so switching the track off does not
  // switch the controller off too.
  pe::GameObject* controllerGo = Node("LevelProgress", root, {10, 10});
  auto* controller = controllerGo->AddComponent<LevelProgressController>();
  controller->uiController = slider;
  controllerGo->AddComponent<LevelUpHandler>()->controller = controller;
}

UiPrizeItem* BuildPrizeItem(pu::RectTransform* track, const char* name, float width) {
  pe::GameObject* go = Picture(name, track, {width, 108})->GetGameObject();
  auto* item = go->AddComponent<UiPrizeItem>();
  // The bar is as wide as the prize itself, so prizes laid edge to edge show one unbroken bar.
  item->slider = Node("Bar", go, {width, 20})->AddComponent<pu::ProgressBar>();
  item->levelText = Text("Level", go, {80, 40});
  item->prizeSprite = Picture("Prize", go, {80, 80});
  item->particleForceField = pu::RectTransform::Of(Node("Field", go, {10, 10}));
  go->AddComponent<pu::UIButton>();
  return item;
}

}  // namespace ui::menus::layouts
