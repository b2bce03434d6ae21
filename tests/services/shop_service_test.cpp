/*
 * Checks the shop service through what a player would see: offer texts, popups, the list's scroll
 * position and the particle effect. The fixture builds a shop of bare nodes by hand and hands it
 * to the fake menu, then creates the service on the base fixture's popups and character. Each test
 * loads a profile first and then raises scene events on the bus, which make the service fill the
 * shop. Server answers are scripted, so a test that calls the server pumps frames until the result
 * shows.
 */
#include "services/shop_service.h"

#include <gtest/gtest.h>

#include "core/event_controller.h"
#include "core/event_message.h"
#include "core/localization_controller.h"
#include "interfaces/ui/popups/i_popup_chest_info_service.h"
#include "interfaces/ui/popups/i_popup_confirm_action_service.h"
#include "interfaces/ui/popups/i_popup_premium_service.h"
#include "meta_fixture.h"
#include "platform/engine/game_object.h"
#include "platform/sdk/localization_package.h"
#include "platform/ui/animator.h"
#include "platform/ui/rect_transform.h"
#include "server_api/user_attributes.h"
#include "services/shop_menu.h"

namespace services {
namespace {

namespace pe = platform::engine;
namespace pu = platform::ui;
using core::EventController;
using core::EventMessage;

class ShopServiceTest : public testing::MetaGameTest {
 protected:
  // The base fixture goes first because the service is built on its popups and character. Terms,
  // language and shop nodes are all in place before the service exists.
  void SetUp() override {
    MetaGameTest::SetUp();
    auto& terms = platform::sdk::LocalizationPackage::Instance();
    // The title joins the day count and the word for it, so three days with the term "case1" read
    // "3 case1".
    terms.SetTerm("en", "PREMIUM_BUTTON_TITLE", "{0} {1}");
    // Three different words let a title show which plural form was picked: 1 day takes case0, 3
    // days case1, 7 days case2.
    for (int i = 0; i < 3; ++i) terms.SetTerm("en", "DAY_CASE_" + std::to_string(i), "case" + std::to_string(i));
    core::LocalizationController::SetLanguage("", "en", false, true);
    BuildShop();
    shopService = std::make_shared<ShopService>(popups, character);
  }
  // Reverse order of SetUp: the service goes while the popups and character it was given still
  // stand. The terms live in a process-wide package and would otherwise leak into later tests.
  void TearDown() override {
    shopService.reset();
    platform::sdk::LocalizationPackage::Instance().Clear();
    MetaGameTest::TearDown();
  }
  // Builds just enough of the shop for the service to fill: two exchanges, six chests and three
  // VIP offers, each with its labels. The components refer to one another through weak references,
  // so the node tree has to outlive their use.
  void BuildShop() {
    auto* root = pu::RectTransform::Of(pu::CreateNode("Shop"));
    shop = root->GetGameObject()->AddComponent<ShopMenu>();
    shop->shopListRect = pe::WeakRef<pu::RectTransform>(pu::RectTransform::Of(pu::CreateNode("List", root, {10, 10})));
    // An x other than zero lets a test see that scrolling to a place changes y alone.
    shop->shopListRect->SetAnchoredPosition({5, 0});
    auto label = [&](pe::GameObject* parent, const char* name) {
      return pe::WeakRef<pu::Label>(pu::CreateNode(name, pu::RectTransform::Of(parent), {10, 10})->AddComponent<pu::Label>());
    };
    for (int i = 0; i < 2; ++i) {
      auto* node = pu::CreateNode("Exchange" + std::to_string(i), root, {10, 10});
      auto* item = node->AddComponent<CurrencyExchangeItem>();
      item->_softMoneyText = label(node, "soft");
      item->_hardMoneyText = label(node, "hard");
      // The effect starts as a child of its offer, which is the parent it must return to after
      // playing.
      item->_ps = pe::WeakRef<pu::ParticleSystem>(pu::CreateNode("ps", pu::RectTransform::Of(node), {1, 1})->AddComponent<pu::ParticleSystem>());
      shop->currencyExchangeItems.push_back(pe::WeakRef<CurrencyExchangeItem>(item));
    }
    for (int i = 0; i < 6; ++i) {
      auto* node = pu::CreateNode("Chest" + std::to_string(i), root, {10, 10});
      auto* offer = node->AddComponent<ShopChest>();
      offer->_priceText = label(node, "price");
      shop->shopChests.push_back(pe::WeakRef<ShopChest>(offer));
    }
    for (int i = 0; i < 3; ++i) {
      auto* node = pu::CreateNode("Vip" + std::to_string(i), root, {10, 10});
      auto* vip = node->AddComponent<VipButton>();
      vip->price = label(node, "price");
      vip->titleText = label(node, "title");
      vip->buyButton = pe::WeakRef<pu::UIButton>(pu::CreateNode("buy", pu::RectTransform::Of(node), {1, 1})->AddComponent<pu::UIButton>());
      vip->infoButton = pe::WeakRef<pu::UIButton>(pu::CreateNode("info", pu::RectTransform::Of(node), {1, 1})->AddComponent<pu::UIButton>());
      shop->vipButtonList.push_back(pe::WeakRef<VipButton>(vip));
    }
    menu.shop = shop;
    menu.particles = pu::CreateNode("Particles", root, {1, 1})->GetTransform();
    // Both fields exist so that an effect drawn to the wrong currency's field would be noticed.
    menu.hardField = pu::CreateNode("HardField", root, {1, 1})->AddComponent<pu::ParticleSystemForceField>();
    menu.softField = pu::CreateNode("SoftField", root, {1, 1})->AddComponent<pu::ParticleSystemForceField>();
  }
  std::string Text(const pe::WeakRef<pu::Label>& label) const { return label->Text(); }
  float ListY() const { return shop->shopListRect->AnchoredPosition().y; }
  // Reads the newest popup of any kind, so call it right after the action that confirms. At least
  // one popup must have been shown, and its first two arguments must be exactly a std::string and
  // an int, or any_cast throws.
  std::pair<std::string, int> LastConfirm() const {
    const auto& args = popups->shown.back().args;
    return {std::any_cast<std::string>(args[0]), std::any_cast<int>(args[1])};
  }

  testing::FakeMenu menu;
  // Not owned: the component belongs to its game object.
  ShopMenu* shop = nullptr;
  std::shared_ptr<ShopService> shopService;
};

TEST_F(ShopServiceTest, TheMenuLoadFillsExchangesChestsAndVipOffers) {
  LoadProfile();
  EventController::Invoke(EventMessage::OnSceneLoaded, 1);
  EXPECT_TRUE(shopService->Ready());
  EXPECT_EQ(Text(shop->currencyExchangeItems[0]->_hardMoneyText), "10");
  EXPECT_EQ(Text(shop->currencyExchangeItems[1]->_softMoneyText), "5500");
  // Level 3's offers: chests 1, 2, 3, 4, 1, 2.
  std::vector<std::string> prices;
  for (const auto& offer : shop->shopChests) prices.push_back(Text(offer->_priceText));
  EXPECT_EQ(prices, (std::vector<std::string>{"10", "30", "80", "200", "10", "30"}));
  // The index is the chest's id, not its place in the list: place 3 holds chest 4.
  EXPECT_EQ(shop->shopChests[3]->_index, 4);
  struct Vip {
    const char* price;
    const char* title;
  };
  // With 20 a day, 1, 3 and 7 days cost 20, 60 and 140.
  const Vip expected[3] = {{"20", "1 case0"}, {"60", "3 case1"}, {"140", "7 case2"}};
  for (int i = 0; i < 3; ++i) {
    EXPECT_EQ(Text(shop->vipButtonList[i]->price), expected[i].price) << "vipPrice 20 times the days";
    EXPECT_EQ(Text(shop->vipButtonList[i]->titleText), expected[i].title);
  }

  // The offers' buttons.
  shop->vipButtonList[1]->buyButton->ExecuteClick();
  EXPECT_EQ(LastConfirm(), (std::pair<std::string, int>{"VIP_BUY", 3}));
  shop->vipButtonList[2]->infoButton->ExecuteClick();
  ASSERT_EQ(popups->Count<ui::popups::IPopupPremiumService>(), 1);
  EXPECT_TRUE(std::any_cast<bool>(popups->shown.back().args[0]));
  shop->shopChests[2]->OnClickChest();
  ASSERT_EQ(popups->Count<ui::popups::IPopupChestInfoService>(), 1);
  // A reference into the last popup's record, so nothing else may be shown while it is read.
  const auto& info = popups->shown.back().args;
  EXPECT_EQ(std::any_cast<server_api::TrelkTableChestsItem>(info[0]).id, 3);
  EXPECT_EQ(std::any_cast<int>(info[2]), 3);
}

// Follows two separate outcomes, the texts being filled and the service being ready. Scene 5 can
// fill the shop but leaves it not ready; scene 1 does both.
TEST_F(ShopServiceTest, ScenesFillOnlyAfterTheTutorialAndAgainAfterASoftRestart) {
  LoadProfile();
  core::PlayerPrefsHelper::SetInt("tutor", 1);
  EventController::Invoke(EventMessage::OnSceneLoaded, 1);
  EventController::Invoke(EventMessage::OnSceneLoaded, 5);
  EXPECT_EQ(Text(shop->shopChests[0]->_priceText), "") << "nothing during the tutorial";
  EXPECT_FALSE(shopService->Ready());

  core::PlayerPrefsHelper::SetInt("tutor", 0);
  EventController::Invoke(EventMessage::OnSceneLoaded, 5);
  EXPECT_EQ(Text(shop->shopChests[0]->_priceText), "10") << "scene 5 fills while not ready";
  EXPECT_FALSE(shopService->Ready());
  EventController::Invoke(EventMessage::OnSceneLoaded, 1);
  EXPECT_TRUE(shopService->Ready());

  // A marker text: it survives if the next scene event skips the fill and is overwritten if it
  // does not.
  shop->shopChests[0]->_priceText->SetText("stale");
  EventController::Invoke(EventMessage::OnSceneLoaded, 5);
  EXPECT_EQ(Text(shop->shopChests[0]->_priceText), "stale") << "filled on the menu already";
  // After a soft restart scene 5 fills again, so the marker gives way to the price.
  EventController::Invoke(EventMessage::OnSoftRestart);
  EventController::Invoke(EventMessage::OnSceneLoaded, 5);
  EXPECT_EQ(Text(shop->shopChests[0]->_priceText), "10");
}

TEST_F(ShopServiceTest, ACurrencyExchangePlaysTheOffersEffectAndStoresTheNewBalances) {
  LoadProfile();
  EventController::Invoke(EventMessage::OnSceneLoaded, 1);
  CurrencyExchangeItem* offer = shop->currencyExchangeItems[0].Get();
  offer->ExchangeButton();
  EXPECT_EQ(LastConfirm(), (std::pair<std::string, int>{"CURRENCY_EXCHANGE", 10}));

  // The confirmation's yes.
  script.Set("action.run/money.convert", "ok", R"({"actionID":"money.convert","hardMoney":40,"softMoney":6000})");
  // Counted before the request, so the wait below ends only on an update that comes after it.
  const int infos = bus[std::string(EventMessage::OnUpdateUserInfo)];
  // Called directly in place of the popup's button. The offer pressed above is the one whose
  // effect plays.
  shopService->ExchangeCurrency(10);
  ASSERT_TRUE(Pump([&] { return bus[std::string(EventMessage::OnUpdateUserInfo)] > infos; }));
  EXPECT_EQ(script.Requests("action.run/money.convert").front()->SafeGetValue<std::int32_t>("hardMoney", 0), 10);
  EXPECT_EQ(character->AllAttrs()->hardMoney(), 40);
  EXPECT_EQ(character->AllAttrs()->softMoney(), 6000);
  EXPECT_EQ(script.Count("attr.getAll"), 1) << "the balances come with the answer";
  EXPECT_EQ(Events("Shop buy", "type"), (std::vector<std::string>{"soft"}));
  // The reported value is the soft balance from the answer, 6000, not the 10 hard currency spent.
  EXPECT_EQ(Events("Shop buy", "value"), (std::vector<std::string>{"6000"}));

  pu::ParticleSystem* ps = offer->_ps.Get();
  EXPECT_EQ(ps->PlayCount(), 1);
  // While playing, the effect hangs under the menu's particle node instead of its offer.
  EXPECT_EQ(ps->GetTransform()->Parent(), menu.particles);
  EXPECT_EQ(ps->Influences(), (std::vector<pu::ParticleSystemForceField*>{menu.softField}));
  EXPECT_EQ(ps->TriggerCollider(0), menu.softField);
  // The two frames add up to 1.1 seconds: at 0.5 the effect is still away, at 1.1 it is back, so
  // its lifetime ends between them.
  driver.Frame(0.5);
  EXPECT_EQ(ps->GetTransform()->Parent(), menu.particles);
  driver.Frame(0.6);
  EXPECT_EQ(ps->GetTransform()->Parent(), offer->GetTransform()) << "home after the particles' lifetime";
}

TEST_F(ShopServiceTest, ShortCurrencyOpensTheShopAtItsPlace) {
  // Must be scripted before the profile loads, since the balance of 10 comes from that answer.
  script.Set("attr.getAll", "ok", R"({"data":[{"key":"level","val":3},{"key":"hardMoney","val":10}]})");
  LoadProfile();
  EventController::Invoke(EventMessage::OnSceneLoaded, 1);
  // 10 hard currency is short of the 50 of the second offer: a notice, no offer remembered.
  shop->currencyExchangeItems[1]->ExchangeButton();
  EXPECT_EQ(LastConfirm(), (std::pair<std::string, int>{"NOT_ENOUGH_HARD", 50}));
  script.Set("action.run/money.convert", "ok", R"({"actionID":"money.convert","hardMoney":0,"softMoney":1000})");
  const int infos = bus[std::string(EventMessage::OnUpdateUserInfo)];
  // Skips the offer's button, so the exchange succeeds with no offer to play an effect on.
  shopService->ExchangeCurrency(10);
  ASSERT_TRUE(Pump([&] { return bus[std::string(EventMessage::OnUpdateUserInfo)] > infos; }));
  for (const auto& item : shop->currencyExchangeItems) EXPECT_EQ(item->_ps->PlayCount(), 0) << "no effect to play";

  struct Case {
    std::function<void()> open;
    float y;
  };
  // Each way in has its own list position, and each must open the shop exactly once. The position
  // is set outright, so the cases do not depend on where the previous one left the list.
  for (const Case& c : {Case{[] { EventController::Invoke(EventMessage::NotEnoughHard); }, 400.0f},
                        Case{[] { EventController::Invoke(EventMessage::NotEnoughSoft); }, 1300.0f},
                        Case{[&] { shopService->ShowVip(); }, -1800.0f}}) {
    const int opened = menu.shopOpened;
    c.open();
    EXPECT_EQ(menu.shopOpened, opened + 1);
    EXPECT_EQ(ListY(), c.y);
    EXPECT_EQ(shop->shopListRect->AnchoredPosition().x, 5.0f);
  }
  // Here the shortage is found by the server instead of the button, and its refusal leads to the
  // same place as NotEnoughHard, y 400.
  script.Set("action.run/money.convert", "notEnoughMoney", R"({"actionID":"money.convert"})");
  shop->shopListRect->SetAnchoredPosition({5, 0});
  shopService->ExchangeCurrency(10);
  ASSERT_TRUE(Pump([&] { return ListY() == 400.0f; }));

  shopService->Dispose();
  // Put back to 0 so that a service still listening would show itself by moving the list to 1300.
  shop->shopListRect->SetAnchoredPosition({5, 0});
  EventController::Invoke(EventMessage::NotEnoughSoft);
  EXPECT_EQ(ListY(), 0.0f) << "disposed: no longer listens for short currency";
}

}  // namespace
}  // namespace services
