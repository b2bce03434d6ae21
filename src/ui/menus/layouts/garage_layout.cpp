/*
 * Builds the garage view in code and stores references to its widgets in GarageMenu's fields,
 * through which the menu reaches them later. The component is therefore added first and the rest
 * of the function fills it in. Most widgets have fixed positions, but the tile grid and the action
 * row carry layout groups that arrange their children. The car tiles are not made here, and the
 * menu goes to the manager only once its fields are set.
 */
#include <string>

#include "platform/ui/button.h"
#include "platform/ui/canvas.h"
#include "platform/ui/image.h"
#include "platform/ui/label.h"
#include "platform/ui/layout_group.h"
#include "platform/ui/progress_bar.h"
#include "platform/ui/ui_events.h"
#include "platform/ui/view.h"
#include "ui/menus/garage_menu.h"
#include "ui/menus/layouts/menu_layouts.h"
#include "ui/menus/main_scene_logic.h"
#include "ui/menus/main_scene_manager.h"
#include "ui/menus/rp_stars.h"

namespace ui::menus::layouts {

namespace pe = platform::engine;
namespace pu = platform::ui;
using namespace pu::layout;
using pe::Vector2;

namespace {

// A button's caption above its price, or alone in the middle.
void Caption(pu::UIButton* button, const char* term, bool overPrice) {
  // The caption's box follows from the button's size, which must be set already. A 180 by 110
  // button with a price gets a caption 49 high, raised by 27.5, in size 30; a 100 by 46 button
  // without one gets a centred caption 26 high in size 24.
  const Vector2 size = pu::RectTransform::Of(button)->SizeDelta();
  Term("Label", button, {size.x - 16, overPrice ? size.y / 2 - 6 : size.y - 20}, {0, overPrice ? size.y / 4 : 0}, term)
      ->SetFontSize(size.y < 80 ? 24.0f : 30.0f);
}

}  // namespace

// The garage from the top down: the car's name and rating over the showroom's
// car, its figures and part grades, the blueprints and the upgrade's state,
// the car's actions, the three part slots, and the car tiles in a clipped
// list at the bottom.
void BuildGarage(pe::GameObject* body, MainSceneManager* manager) {
  pe::GameObject* view = ViewNode(MainSceneLogic::CATEGORY, "Garage", body, {1080, 1520}, {0, 0}, true)->GetGameObject();
  auto* garage = view->AddComponent<GarageMenu>();
  // Four rows of tiles show; choosing a car further down scrolls its row in.
  pe::GameObject* list = Node("CarList", view, {1000, 590}, {0, -465});
  // Clips the grid, so tiles scrolled out of the list do not cover the widgets above it.
  list->AddComponent<pu::RectMask2D>();
  pe::GameObject* grid = Node("CarGrid", list, {980, 590});
  auto* layout = grid->AddComponent<pu::GridLayoutGroup>();
  // Three columns and two gaps, 3 * 320 + 2 * 10, make the grid's width of 980; four rows and
  // three gaps, 4 * 140 + 3 * 10, make the list's height of 590. Change the sizes together.
  layout->cellSize = {320, 140};
  // Set before the next line reads it, so the menu and the grid share one row spacing.
  garage->gridSpacing = 10;
  layout->spacing2 = {10, garage->gridSpacing};
  layout->constraintCount = 3;
  garage->_carItemRootScroll = pu::RectTransform::Of(grid);
  garage->carItemRootScroll = pu::RectTransform::Of(grid);

  garage->_carNameText = Text("CarName", view, {600, 80}, {0, 710});
  garage->_rpText = Text("GarageRating", view, {160, 60}, {-300, 640});
  pe::GameObject* starsGo = Node("Stars", view, {400, 60}, {60, 640});
  auto* stars = starsGo->AddComponent<RpStars>();
  // The stars start hidden and are added from left to right, at x = -160 to 160 in steps of 80.
  for (int i = 0; i < 5; ++i)
    stars->_starFills.emplace_back(HiddenNode("Star" + std::to_string(i + 1), starsGo, {60, 60}, {-160.0f + 80.0f * i, 0}));
  garage->_rpStars = stars;
  garage->_maxSpeedText = Text("MaxSpeed", view, {200, 60}, {-300, 410}, "0");
  garage->_accelerationText = Text("Acceleration", view, {200, 60}, {0, 410}, "0");
  garage->_steeringText = Text("Steering", view, {200, 60}, {300, 410}, "0");
  garage->_engineIcon = Picture("EngineIcon", view, {90, 90}, {-300, 325});
  garage->_transmissionIcon = Picture("TransmissionIcon", view, {90, 90}, {0, 325});
  garage->_wheelIcon = Picture("WheelIcon", view, {90, 90}, {300, 325});
  garage->_blueprintCountText = Text("Blueprints", view, {260, 50}, {-150, 250});
  garage->_blueprintCountAddText = Text("BlueprintsNeeded", view, {260, 50}, {150, 250});
  auto* state = Node("StateBar", view, {900, 24}, {0, 205})->AddComponent<pu::ProgressBar>();
  state->MaxValue = 9;
  garage->_stateProgressor = state;
  garage->_upgradingPopupText = Text("TimerCaption", view, {440, 50}, {0, 165});
  garage->_partInstallingTimeText = Text("InstallTime", view, {200, 50}, {-350, 165});
  garage->_upgradeTimeText = Text("UpgradeTime", view, {200, 50}, {350, 165});

  // The car's actions in a centred row: only those its state allows are shown.
  pe::GameObject* buttons = Node("Buttons", view, {1000, 120}, {0, 75});
  // With all five buttons shown the row needs 5 * 180 + 4 * 20 = 980 of its 1000 units; a wider
  // button or gap would overflow it.
  auto* row = buttons->AddComponent<pu::HorizontalLayoutGroup>();
  row->spacing = 20;
  row->centre = true;
  garage->_buttonsRect = pu::RectTransform::Of(buttons);
  // The price argument decides the button's form: with a field to fill, the caption moves up and a
  // price label goes below it; with null, the caption stands alone in the middle.
  auto action = [&](const char* name, float x, const char* term, pe::WeakRef<pu::Label>* price) {
    pu::UIButton* b = Button(name, buttons, {180, 110}, {x, 0});
    Caption(b, term, price != nullptr);
    if (price) *price = Text("Price", b, {164, 44}, {0, -27});
    return pe::WeakRef<pu::UIButton>(b);
  };
  garage->_assembleButton = action("AssembleButton", -400, "GARAGE_ASSEMBLE", &garage->_assemblyPriceText);
  garage->_upgradeButton = action("UpgradeButton", -200, "GARAGE_UPGRADE", &garage->_upgradePriceText);
  garage->_upgradeBoostHardButton = action("UpgradeBoostHardButton", 0, "GARAGE_SPEED_UP", &garage->_speedUpPriceText);
  garage->_upgradeBoostAdButton = action("UpgradeBoostAdButton", 200, "GARAGE_WATCH_AD", nullptr);
  garage->_paintButton = action("PaintButton", 400, "GARAGE_PAINT", nullptr);
  // A child of the view and not of the button row, so the row's layout does not move it and hiding
  // the row does not hide it.
  garage->_upgradePriceAddText = Text("UpgradePriceAdd", view, {300, 36}, {0, 0});

  pe::GameObject* parts = Node("Parts", view, {1000, 150}, {0, -95});
  // The slots, their install animations and the parts bar are children of this node, so switching
  // it off hides them together. The upgrade panel below is a child of the view and stays
  // independent.
  garage->_scrollViewParts = parts;
  garage->_partsProgressor = Node("PartsBar", parts, {900, 10}, {0, 70})->AddComponent<pu::ProgressBar>();
  for (int i = 0; i < 3; ++i) {
    // Slots 320 wide at x = -330, 0 and 330 leave gaps of 10.
    pe::GameObject* node = Node("PartSlot" + std::to_string(i + 1), parts, {320, 142}, {-330.0f + 330.0f * i, -5});
    auto* slot = node->AddComponent<PartSlot>();
    // The slot's three buttons are 100 wide and 105 apart, which leaves 5 units between them.
    slot->installButton = Button("Install", node, {100, 46}, {-105, -40});
    slot->installPriceText = Text("InstallPrice", slot->installButton.Get(), {90, 38});
    slot->speedUpButton = Button("SpeedUp", node, {100, 46}, {0, -40});
    slot->speedUpPriceText = Text("SpeedUpPrice", slot->speedUpButton.Get(), {90, 38});
    slot->speedUpAdButton = Button("SpeedUpAd", node, {100, 46}, {105, -40});
    Caption(slot->speedUpAdButton.Get(), "GARAGE_AD", false);
    slot->materialImage = Picture("Material", node, {50, 50}, {-120, 33});
    // Shares the material picture's centre but is 56 wide against 50, so it reaches 3 units past
    // it on each side.
    slot->rarityImage = Icon("Rarity", node, {56, 56}, {-120, 33});
    slot->bonusText = Text("Bonus", node, {80, 40}, {-45, 33});
    slot->materialCurrentCountText = Text("Have", node, {70, 40}, {35, 33});
    slot->materialMaxCountText = Text("Need", node, {70, 40}, {110, 33});
    slot->timerText = Text("Timer", node, {200, 30}, {30, 0});
    slot->materialProgressor = Node("MaterialBar", node, {300, 8}, {0, 63})->AddComponent<pu::ProgressBar>();
    auto* slotState = Node("SlotState", node, {300, 8}, {0, -67})->AddComponent<pu::ProgressBar>();
    slotState->MaxValue = 5;
    slot->stateProgressor = slotState;
    // The slot and its animation are added in the same pass to keep the two lists in step; the
    // animation starts hidden.
    garage->_partSlots.emplace_back(slot);
    garage->_partInstallAnims.emplace_back(HiddenNode("InstallAnim" + std::to_string(i + 1), parts, {10, 10}));
  }
  garage->_partUpgradePanel = HiddenNode("PartUpgradePanel", view, {600, 80}, {0, -95});
  garage->upgradeAnim = Node("UpgradeFx", view, {10, 10})->AddComponent<pu::ParticleSystem>();
  garage->openCarAnim = Node("OpenCarFx", view, {10, 10})->AddComponent<pu::ParticleSystem>();
  // The model stand until the showroom hands over its own.
  garage->carContainer = pe::GameObject::Create("GarageCarContainer")->GetTransform();
  // The stand has no parent to keep it across a scene load, and the menu's weak reference would
  // not keep it either.
  pe::Object::DontDestroyOnLoad(garage->carContainer->GetGameObject());
  manager->garageMenu = garage;
}

}  // namespace ui::menus::layouts
