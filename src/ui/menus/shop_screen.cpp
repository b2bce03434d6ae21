/*
 * Builds the shop's nodes and wires them together in one pass. Build makes the view and its list,
 * fills the list with VIP offers, chests and currency exchanges, and registers every entry with
 * the ShopMenu component, which it then hands to the scene manager. Last it adds the toggle whose
 * listener swaps the shop with the tab views. Small local helpers create the nodes, so sizes and
 * places are given in one call.
 */
#include "ui/menus/shop_screen.h"

#include <string>

#include "platform/ui/animator.h"
#include "platform/ui/button.h"
#include "platform/ui/image.h"
#include "platform/ui/label.h"
#include "platform/ui/rect_transform.h"
#include "platform/ui/toggle.h"
#include "platform/ui/view.h"
#include "services/shop_menu.h"
#include "ui/menus/localized_label.h"
#include "ui/menus/main_scene_logic.h"
#include "ui/menus/main_scene_manager.h"
#include "ui/menus/menu_bars.h"

namespace ui::menus {

namespace pe = platform::engine;
namespace pu = platform::ui;
using pe::Vector2;

namespace {

// The screens a tab shows; the shop takes them all away while it is on.
constexpr const char* kTabViews[] = {"Garage", "Leaderboard", "Lobby", "Profile"};

pe::GameObject* Node(const std::string& name, pe::GameObject* parent, Vector2 size, Vector2 at = {0, 0}) {
  pe::GameObject* go = pu::CreateNode(name, pu::RectTransform::Of(parent), size);
  pu::RectTransform::Of(go)->SetAnchoredPosition(at);
  return go;
}

pu::Label* Text(const std::string& name, pe::GameObject* parent, Vector2 size, Vector2 at) {
  return Node(name, parent, size, at)->AddComponent<pu::Label>();
}

pu::UIButton* MakeButton(const std::string& name, pe::GameObject* parent, Vector2 size, Vector2 at) {
  pe::GameObject* go = Node(name, parent, size, at);
  go->AddComponent<pu::Image>();
  return go->AddComponent<pu::UIButton>();
}

// Only the term is set here; the label gets no text of its own, as LocalizedLabel is given the key
// instead.
void Title(const std::string& name, pe::GameObject* parent, Vector2 at, std::string term) {
  pu::Label* label = Text(name, parent, {900, 80}, at);
  label->GetGameObject()->AddComponent<LocalizedLabel>()->term = std::move(term);
}

}  // namespace

void ShopScreen::Build(pe::GameObject* body, pe::GameObject* bottomBar, MainSceneManager* manager, UiMainBottom* bar) {
  pe::GameObject* view = Node(kView, body, {1080, 1520});
  // The category and name given here are the ones the toggle's listener below uses to show and
  // hide the view, so they must stay the same.
  pu::View::Create(view, MainSceneLogic::CATEGORY, kView, true);
  auto* shop = view->AddComponent<services::ShopMenu>();
  // One tall list, scrolled to a section: each section sits where its scroll
  // place brings it to the middle of the screen.
  pe::GameObject* list = Node("ShopList", view, {1040, 4200});
  shop->shopListRect = pu::RectTransform::Of(list);

  Title("VipSection", list, {0, 2050}, "MENU_SHOP_VIP");
  for (int i = 0; i < kVipOffers; ++i) {
    // Three columns 340 apart, centred on the list: x is -340, 0 and 340.
    pe::GameObject* offer = Node("VipOffer" + std::to_string(i + 1), list, {320, 300}, {-340.0f + 340.0f * i, 1800});
    offer->AddComponent<pu::Image>();
    auto* vip = offer->AddComponent<services::VipButton>();
    vip->titleText = Text("VipTitle", offer, {300, 60}, {0, 100});
    vip->price = Text("VipPrice", offer, {200, 50}, {0, -60});
    // The two buttons are handed to the VipButton component and get no click action here, unlike
    // the chests and exchanges below.
    vip->buyButton = MakeButton("VipBuy", offer, {200, 80}, {0, -110});
    vip->infoButton = MakeButton("VipInfo", offer, {60, 60}, {120, 110});
    shop->vipButtonList.emplace_back(vip);
  }

  Title("ChestsSection", list, {0, -100}, "MENU_SHOP_CHESTS");
  for (int i = 0; i < kChests; ++i) {
    // Rows of three, filled from left to right: the remainder picks the column and the integer
    // division the row. Chest index 4 is in column 1 of row 1, so it sits at x 0, y -520.
    pu::UIButton* button = MakeButton("ShopChest" + std::to_string(i + 1), list, {320, 220},
                                      {-340.0f + 340.0f * (i % 3), -280.0f - 240.0f * (i / 3)});
    auto* chest = button->GetGameObject()->AddComponent<services::ShopChest>();
    chest->_priceText = Text("ChestPrice", button->GetGameObject(), {200, 50}, {0, -80});
    // The button keeps this action, so it holds the chest weakly and a click after the chest is
    // gone does nothing.
    pe::WeakRef<services::ShopChest> weak(chest);
    button->OnClick.Action = [weak] {
      if (weak) weak->OnClickChest();
    };
    shop->shopChests.emplace_back(chest);
  }

  Title("ExchangeSection", list, {0, -1100}, "EXCHANGE");
  for (int i = 0; i < kExchanges; ++i) {
    pu::UIButton* button = MakeButton("Exchange" + std::to_string(i + 1), list, {320, 220},
                                      {-340.0f + 340.0f * i, -1300});
    auto* item = button->GetGameObject()->AddComponent<services::CurrencyExchangeItem>();
    item->_softMoneyText = Text("ExchangeSoft", button->GetGameObject(), {200, 50}, {0, 40});
    item->_hardMoneyText = Text("ExchangeHard", button->GetGameObject(), {200, 50}, {0, -60});
    item->_ps = Node("ExchangeFx", button->GetGameObject(), {10, 10})->AddComponent<pu::ParticleSystem>();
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
  toggle->SetGroup(bottomBar->GetComponent<pu::ToggleGroup>());
  pe::WeakRef<UiMainBottom> weakBar(bar);
  // Switching off hides the shop alone and leaves it to whatever was switched on to show its own
  // view. Switching on clears the tab views before the shop is shown, then reports index 4 to the
  // bar, which is outside the range of its tabs.
  toggle->onValueChanged.AddListener([weakBar](bool on) {
    if (!on) {
      pu::View::HideView(MainSceneLogic::CATEGORY, kView);
      return;
    }
    for (const char* v : kTabViews) pu::View::HideView(MainSceneLogic::CATEGORY, v);
    pu::View::ShowView(MainSceneLogic::CATEGORY, kView);
    if (weakBar) weakBar->OnMenuBtClick(kTabIndex);
  });
  manager->shopToggle = toggle;
}

}  // namespace ui::menus
