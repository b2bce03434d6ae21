#include <string>

#include "platform/ui/button.h"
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

// The garage: the grid of tiles on the left of the details, the three part
// slots and the car actions.
void BuildGarage(pe::GameObject* body, MainSceneManager* manager) {
  pe::GameObject* view = ViewNode(MainSceneLogic::CATEGORY, "Garage", body, {1080, 1520}, {0, 0}, true)->GetGameObject();
  auto* garage = view->AddComponent<GarageMenu>();
  pe::GameObject* grid = Node("CarGrid", view, {470, 660}, {-270, -430});
  auto* layout = grid->AddComponent<pu::GridLayoutGroup>();
  layout->cellSize = {150, 150};
  garage->gridSpacing = 10;
  layout->spacing2 = {10, garage->gridSpacing};
  layout->constraintCount = 3;
  garage->_carItemRootScroll = pu::RectTransform::Of(grid);
  garage->carItemRootScroll = pu::RectTransform::Of(grid);

  garage->_carNameText = Text("CarName", view, {600, 80}, {0, 700});
  garage->_rpText = Text("GarageRating", view, {160, 60}, {-380, 620});
  pe::GameObject* starsGo = Node("Stars", view, {400, 60}, {0, 620});
  auto* stars = starsGo->AddComponent<RpStars>();
  for (int i = 0; i < 5; ++i)
    stars->_starFills.emplace_back(HiddenNode("Star" + std::to_string(i + 1), starsGo, {60, 60}, {-160.0f + 80.0f * i, 0}));
  garage->_rpStars = stars;
  garage->_maxSpeedText = Text("MaxSpeed", view, {160, 60}, {-300, 540}, "0");
  garage->_accelerationText = Text("Acceleration", view, {160, 60}, {0, 540}, "0");
  garage->_steeringText = Text("Steering", view, {160, 60}, {300, 540}, "0");
  garage->_engineIcon = Picture("EngineIcon", view, {90, 90}, {-300, 440});
  garage->_transmissionIcon = Picture("TransmissionIcon", view, {90, 90}, {0, 440});
  garage->_wheelIcon = Picture("WheelIcon", view, {90, 90}, {300, 440});
  garage->_blueprintCountText = Text("Blueprints", view, {200, 60}, {-300, 360});
  garage->_blueprintCountAddText = Text("BlueprintsNeeded", view, {200, 60}, {-300, 300});
  auto* state = Node("StateBar", view, {900, 30}, {0, 250})->AddComponent<pu::ProgressBar>();
  state->MaxValue = 9;
  garage->_stateProgressor = state;
  garage->_upgradingPopupText = Text("TimerCaption", view, {400, 50}, {0, 200});
  garage->_partInstallingTimeText = Text("InstallTime", view, {200, 50}, {-200, 150});
  garage->_upgradeTimeText = Text("UpgradeTime", view, {200, 50}, {200, 150});

  // The car's actions in a centred row: only those its state allows are shown.
  pe::GameObject* buttons = Node("Buttons", view, {1000, 120}, {0, 60});
  auto* row = buttons->AddComponent<pu::HorizontalLayoutGroup>();
  row->spacing = 20;
  row->centre = true;
  garage->_buttonsRect = pu::RectTransform::Of(buttons);
  auto action = [&](const char* name, float x, const char* priceName, pe::WeakRef<pu::Label>* price) {
    pu::UIButton* b = Button(name, buttons, {180, 110}, {x, 0});
    if (price) *price = Text(priceName, b, {160, 50}, {0, -20});
    return pe::WeakRef<pu::UIButton>(b);
  };
  garage->_assembleButton = action("AssembleButton", -400, "Price", &garage->_assemblyPriceText);
  garage->_upgradeButton = action("UpgradeButton", -200, "Price", &garage->_upgradePriceText);
  garage->_upgradeBoostHardButton = action("UpgradeBoostHardButton", 0, "Price", &garage->_speedUpPriceText);
  garage->_upgradeBoostAdButton = action("UpgradeBoostAdButton", 200, "", nullptr);
  garage->_paintButton = action("PaintButton", 400, "", nullptr);
  garage->_upgradePriceAddText = Text("UpgradePriceAdd", view, {160, 50}, {-200, -10});

  pe::GameObject* parts = Node("Parts", view, {1000, 140}, {0, -20});
  garage->_scrollViewParts = parts;
  garage->_partsProgressor = Node("PartsBar", parts, {900, 20}, {0, 60})->AddComponent<pu::ProgressBar>();
  for (int i = 0; i < 3; ++i) {
    pe::GameObject* node = Node("PartSlot" + std::to_string(i + 1), parts, {320, 120}, {-330.0f + 330.0f * i, -10});
    auto* slot = node->AddComponent<PartSlot>();
    slot->installButton = Button("Install", node, {100, 50}, {-100, -30});
    slot->installPriceText = Text("InstallPrice", slot->installButton.Get(), {90, 40});
    slot->speedUpButton = Button("SpeedUp", node, {100, 50}, {0, -30});
    slot->speedUpPriceText = Text("SpeedUpPrice", slot->speedUpButton.Get(), {90, 40});
    slot->speedUpAdButton = Button("SpeedUpAd", node, {100, 50}, {100, -30});
    slot->materialImage = Picture("Material", node, {60, 60}, {-120, 30});
    slot->rarityImage = Icon("Rarity", node, {70, 70}, {-120, 30});
    slot->bonusText = Text("Bonus", node, {80, 40}, {-40, 30});
    slot->materialCurrentCountText = Text("Have", node, {60, 40}, {30, 30});
    slot->materialMaxCountText = Text("Need", node, {60, 40}, {90, 30});
    slot->timerText = Text("Timer", node, {160, 40}, {0, 0});
    slot->materialProgressor = Node("MaterialBar", node, {300, 10}, {0, 55})->AddComponent<pu::ProgressBar>();
    auto* slotState = Node("SlotState", node, {300, 10}, {0, -55})->AddComponent<pu::ProgressBar>();
    slotState->MaxValue = 5;
    slot->stateProgressor = slotState;
    garage->_partSlots.emplace_back(slot);
    garage->_partInstallAnims.emplace_back(HiddenNode("InstallAnim" + std::to_string(i + 1), parts, {10, 10}));
  }
  garage->_partUpgradePanel = HiddenNode("PartUpgradePanel", view, {600, 80}, {0, -160});
  garage->upgradeAnim = Node("UpgradeFx", view, {10, 10})->AddComponent<pu::ParticleSystem>();
  garage->openCarAnim = Node("OpenCarFx", view, {10, 10})->AddComponent<pu::ParticleSystem>();
  // The model stand until the showroom hands over its own.
  garage->carContainer = pe::GameObject::Create("GarageCarContainer")->GetTransform();
  pe::Object::DontDestroyOnLoad(garage->carContainer->GetGameObject());
  manager->garageMenu = garage;
}

}  // namespace ui::menus::layouts
