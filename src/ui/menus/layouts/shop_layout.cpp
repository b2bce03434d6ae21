/*
 * Builds the shop as one masked view holding a single tall list with VIP offers, chests and
 * currency exchange stacked from top to bottom, and a hidden toggle that brings the view in. Each
 * offer becomes a component on its own object, and the shop component collects them in lists in
 * the order they are built. Clicks run from the button through a weak reference to that component.
 * The shop and its toggle are finally stored in the manager, which is how other menu code reaches
 * them.
 */
#include "ui/menus/shop_screen.h"

#include <string>

#include "platform/ui/animator.h"
#include "platform/ui/button.h"
#include "platform/ui/canvas.h"
#include "platform/ui/image.h"
#include "platform/ui/label.h"
#include "platform/ui/rect_transform.h"
#include "platform/ui/toggle.h"
#include "platform/ui/view.h"
#include "services/shop_menu.h"
#include "ui/menus/layouts/menu_layouts.h"
#include "ui/menus/main_scene_logic.h"
#include "ui/menus/main_scene_manager.h"
#include "ui/menus/menu_bars.h"

namespace ui::menus {

namespace pe = platform::engine;
namespace pu = platform::ui;
using namespace pu::layout;
using pe::Vector2;

namespace {

// The screens a tab shows; the shop takes them all away while it is on.
constexpr const char* kTabViews[] = {"Garage", "Leaderboard", "Lobby", "Profile"};

// Section headings share one size, 900 by 80. The position is relative to the middle of the list,
// so headings above it have a positive y.
void Title(const std::string& name, pe::GameObject* parent, Vector2 at, std::string term) {
  layouts::Term(name, parent, {900, 80}, at, std::move(term));
}

}  // namespace

// manager and bottomBar are used without a null check, so both must exist. bottomBar should
// already carry the ToggleGroup that the shop's toggle joins.
void ShopScreen::Build(pe::GameObject* body, pe::GameObject* bottomBar, MainSceneManager* manager, UiMainBottom* bar) {
  pe::GameObject* view = ViewNode(MainSceneLogic::CATEGORY, kView, body, {1080, 1520}, {0, 0}, true)->GetGameObject();
  // The list is taller than the screen: what lies outside the body is neither drawn nor tapped.
  view->AddComponent<pu::RectMask2D>();
  auto* shop = view->AddComponent<services::ShopMenu>();
  // One tall list, scrolled to a section: each section sits where its scroll
  // place brings it to the middle of the screen.
  pe::GameObject* list = Node("ShopList", view, {1040, 4200});
  shop->shopListRect = pu::RectTransform::Of(list);

  Title("VipSection", list, {0, 2050}, "MENU_SHOP_VIP");
  for (int i = 0; i < kVipOffers; ++i) {
    // Offers stand in one row, 340 units apart around the centre: i = 0, 1, 2 gives x = -340, 0,
    // 340. A fourth would land at 680, outside the list's half width of 520.
    pe::GameObject* offer =
        Picture("VipOffer" + std::to_string(i + 1), list, {320, 300}, {-340.0f + 340.0f * i, 1800})->GetGameObject();
    auto* vip = offer->AddComponent<services::VipButton>();
    vip->titleText = Text("VipTitle", offer, {220, 60}, {-30, 100});
    vip->price = Text("VipPrice", offer, {200, 50}, {0, -60});
    vip->buyButton = Button("VipBuy", offer, {200, 70}, {0, -110});
    layouts::Term("Label", vip->buyButton.Get(), {180, 60}, {0, 0}, "BTN_BUY");
    vip->infoButton = Button("VipInfo", offer, {60, 60}, {120, 110});
    Text("Label", vip->infoButton.Get(), {50, 50}, {0, 0}, "?");
    shop->vipButtonList.emplace_back(vip);
  }

  Title("ChestsSection", list, {0, -100}, "MENU_SHOP_CHESTS");
  for (int i = 0; i < kChests; ++i) {
    // Chests fill rows of three, left to right. For i = 4 the column is 1 and the row is 1, so the
    // place is x = 0, y = -520.
    pu::UIButton* button = Button("ShopChest" + std::to_string(i + 1), list, {320, 220},
                                      {-340.0f + 340.0f * (i % 3), -280.0f - 240.0f * (i / 3)});
    auto* chest = button->GetGameObject()->AddComponent<services::ShopChest>();
    chest->_priceText = Text("ChestPrice", button, {200, 50}, {0, -80});
    // The button keeps its action for as long as it lives, so the action holds the chest weakly
    // and does nothing once the chest is gone.
    pe::WeakRef<services::ShopChest> weak(chest);
    button->OnClick.Action = [weak] {
      if (weak) weak->OnClickChest();
    };
    shop->shopChests.emplace_back(chest);
  }

  Title("ExchangeSection", list, {0, -1100}, "EXCHANGE");
  for (int i = 0; i < kExchanges; ++i) {
    pu::UIButton* button = Button("Exchange" + std::to_string(i + 1), list, {320, 220},
                                      {-340.0f + 340.0f * i, -1300});
    auto* item = button->GetGameObject()->AddComponent<services::CurrencyExchangeItem>();
    item->_softMoneyText = Text("ExchangeSoft", button, {200, 50}, {0, 40});
    item->_hardMoneyText = Text("ExchangeHard", button, {200, 50}, {0, -60});
    item->_ps = Node("ExchangeFx", button, {10, 10})->AddComponent<pu::ParticleSystem>();
    pe::WeakRef<services::CurrencyExchangeItem> weak(item);
    button->OnClick.Action = [weak] {
      if (weak) weak->ExchangeButton();
    };
    shop->currencyExchangeItems.emplace_back(item);
  }
  manager->shopMenu = shop;

  // No tab of its own: the currency buttons and the VIP slot bring it in.
  pe::GameObject* toggleGo = Node("ShopToggle", bottomBar, {0, 0});
  auto* toggle = toggleGo->AddComponent<pu::Toggle>();
  // In the bar's group the shop takes part in the same choice as the tabs.
  toggle->SetGroup(bottomBar->GetComponent<pu::ToggleGroup>());
  pe::WeakRef<UiMainBottom> weakBar(bar);
  toggle->onValueChanged.AddListener([weakBar](bool on) {
    if (!on) {
      pu::View::HideView(MainSceneLogic::CATEGORY, kView);
      return;
    }
    // The tab views are hidden before the shop is shown, and the bar is told last. Switching off
    // only hides the shop; it shows no tab view in its place.
    for (const char* v : kTabViews) pu::View::HideView(MainSceneLogic::CATEGORY, v);
    pu::View::ShowView(MainSceneLogic::CATEGORY, kView);
    if (weakBar) weakBar->OnMenuBtClick(kTabIndex);
  });
  manager->shopToggle = toggle;
}

}  // namespace ui::menus
