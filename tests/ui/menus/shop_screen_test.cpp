// The shop section placed in the menu: brought in by the currency buttons
// and the VIP slot at its sections, taken away again by any tab.

#include <gtest/gtest.h>

#include "interfaces/ui/popups/i_popup_chest_info_service.h"
#include "interfaces/ui/popups/i_popup_confirm_action_service.h"
#include "interfaces/ui/popups/i_popup_premium_service.h"
#include "main_scene_fixture.h"
#include "services/shop_menu.h"
#include "services/shop_service.h"
#include "ui/menus/shop_screen.h"

namespace menu_test {
namespace {

class ShopScreenTest : public MainSceneFixture {
 protected:
  void AfterContainer() override {
    // Made at start-up, before "Main" loads, as the composition root does.
    shop = container->Resolve<services::IShopService>();
  }
  void Open() {
    registry.Register<services::IShopService, services::ShopService>();
    StartMenu(0);
    driver.RunFor(1.2);
  }
  float ListY() { return Menu().manager->shopMenu->shopListRect->AnchoredPosition().y; }
  std::shared_ptr<services::IShopService> shop;
};

TEST_F(ShopScreenTest, CurrencyButtonsAndTheVipSlotOpenTheShopAtTheirSectionsAndATabClosesIt) {
  Open();
  ASSERT_NE(Menu().manager->shopToggle.Get(), nullptr);
  EXPECT_FALSE(Visible(ui::menus::ShopScreen::kView));
  struct Case {
    const char* how;
    float y;
  };
  const Case cases[] = {{"HardButton", 400}, {"SoftButton", 1300}, {"vip", -1800}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.how);
    if (std::string(c.how) == "vip")
      shop->ShowVip();
    else
      TapNode(c.how);
    Settle();
    EXPECT_TRUE(Visible(ui::menus::ShopScreen::kView));
    EXPECT_FALSE(Visible("Lobby"));
    EXPECT_FLOAT_EQ(ListY(), c.y);
  }
  // The section on screen takes taps: the VIP offers, filled with their days.
  EXPECT_EQ(Shown("VipTitle"), "VIP for 1 day");
  TapNode("VipBuy");
  ASSERT_EQ(popups->Count<ui::popups::IPopupConfirmActionService>(), 1);
  EXPECT_EQ(std::any_cast<std::string>(popups->shown.back().args.at(0)), "VIP_BUY");
  EXPECT_EQ(std::any_cast<int>(popups->shown.back().args.at(1)), 1);

  TapNode("LobbyTab");
  Settle();
  EXPECT_FALSE(Visible(ui::menus::ShopScreen::kView));
  EXPECT_TRUE(Visible("Lobby"));
}

TEST_F(ShopScreenTest, TheOffersOnScreenTakeTaps) {
  Open();
  auto& menu = *Menu().manager->shopMenu;
  server_api::TrelkTableCurrencyConvertItem exchange;
  exchange.hardMoney = 10;
  exchange.softMoney = 1000;
  menu.currencyExchangeItems[0]->Init(exchange);
  server_api::TrelkTableChestsItem chest;
  chest.id = 3;
  chest.buyPrice = 90;
  menu.shopChests[1]->Init(chest, 2);
  TapNode("SoftButton");  // the exchange on screen
  Settle();
  EXPECT_EQ(Shown("ExchangeSoft"), "1000");
  TapNode("Exchange1");
  ASSERT_EQ(popups->Count<ui::popups::IPopupConfirmActionService>(), 1);
  EXPECT_EQ(std::any_cast<std::string>(popups->shown.back().args.at(0)), "NOT_ENOUGH_HARD") << "no gems yet";

  TapNode("HardButton");  // the chests on screen
  Settle();
  TapNode("ShopChest2");
  ASSERT_EQ(popups->Count<ui::popups::IPopupChestInfoService>(), 1);
  EXPECT_EQ(std::any_cast<int>(popups->shown.back().args.at(1)), 3);
  EXPECT_EQ(std::any_cast<int>(popups->shown.back().args.at(2)), 2);
}

TEST_F(ShopScreenTest, LeavingTheGarageForTheShopTellsTheGarageClosed) {
  Open();
  TapNode("GarageTab");
  Settle();
  bus.clear();
  TapNode("HardButton");
  Settle();
  EXPECT_FALSE(Visible("Garage"));
  EXPECT_TRUE(Visible(ui::menus::ShopScreen::kView));
  EXPECT_EQ(Count("OnGarageClosed"), 1);
  // Back to the garage from the shop: the shop goes and the garage opens again.
  TapNode("GarageTab");
  Settle();
  EXPECT_TRUE(Visible("Garage"));
  EXPECT_FALSE(Visible(ui::menus::ShopScreen::kView));
  EXPECT_EQ(Count("OnGarageClosed"), 1);
  EXPECT_EQ(Count("OnGarageOpened"), 1);
}

}  // namespace
}  // namespace menu_test
