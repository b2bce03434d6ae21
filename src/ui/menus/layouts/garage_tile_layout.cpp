/*
 * Builds one car tile on a root object that the caller supplies: background, two car pictures, a
 * stack of state overlays, rating, blueprint count and five stars. The nodes and the CarGarageItem
 * that refers to them are made in one pass, so the item has its parts when the function returns.
 * The overlays and star fills are made as hidden nodes, and nothing here shows them.
 */
#include <string>

#include "platform/ui/button.h"
#include "platform/ui/image.h"
#include "platform/ui/label.h"
#include "ui/menus/garage_tiles.h"
#include "ui/menus/layouts/menu_layouts.h"
#include "ui/menus/rp_stars.h"

namespace ui::menus {

namespace pe = platform::engine;
namespace pu = platform::ui;
using namespace pu::layout;

void CarGarageItem::BuildTemplate(pe::GameObject& root) {
  // The same 320 by 140 as the cells of the grid in LevelUnlockGarage::Build and as the overlays
  // below, which so cover the whole tile. Change them together.
  pu::EnsureRect(&root)->SetSizeDelta({320, 140});
  root.AddComponent<pu::Image>();
  auto* item = root.AddComponent<CarGarageItem>();
  item->button = root.AddComponent<pu::UIButton>();
  for (const char* name : {"Icon", "IconTint"}) item->_carImages.emplace_back(Icon(name, &root, {150, 94}, {-75, 12}));
  auto overlay = [&](const char* name) { return pe::WeakRef<pe::GameObject>(HiddenNode(name, &root, {320, 140})); };
  item->unavailable = overlay("Unavailable");
  item->available = overlay("Available");
  item->ready = overlay("Ready");
  item->assembled = overlay("Assembled");
  item->upgradableParts = overlay("UpgradableParts");
  item->upgradable = overlay("Upgradable");
  item->installing = overlay("Installing");
  item->_selected = overlay("Frame");
  item->_unlockAnim = overlay("UnlockAnim");
  item->rpText.emplace_back(Text("Rating", &root, {140, 40}, {85, 30}));
  item->blueprintCountTexts.emplace_back(Text("Blueprints", &root, {140, 40}, {85, -12}));
  pe::GameObject* starsGo = Node("Stars", &root, {300, 26}, {0, -52});
  auto* stars = starsGo->AddComponent<RpStars>();
  // Star i sits at -60 + 30 * i, so the five run from -60 to 60 around the row's centre, with 4
  // units between the 26 wide fills.
  for (int i = 0; i < 5; ++i)
    stars->_starFills.emplace_back(HiddenNode("Star" + std::to_string(i + 1), starsGo, {26, 26}, {-60.0f + 30.0f * i, 0}));
  item->_rpStars.emplace_back(stars);
}

}  // namespace ui::menus
