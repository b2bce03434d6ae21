/*
 * Opens the notice popups through their service interfaces and checks what the player reads and
 * what a press leads to. Arguments travel as a list of std::any values, so their order and exact
 * types matter. A typical test shows a popup, lets it settle, presses a button of the view and
 * then looks at the recorded server requests, analytics events, attribute refreshes or stored
 * preferences. Tournament results also go through the popup queue, where the tests watch the order
 * and that a waiting result is not lost.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <tuple>
#include <vector>

#include "core/event_controller.h"
#include "core/event_message.h"
#include "core/player_prefs_helper.h"
#include "platform/engine/log.h"
#include "popup_fixture.h"
#include "ui/menus/easy_input_locker.h"
#include "ui/popups/popup_consent.h"
#include "ui/popups/popup_notices.h"
#include "ui/popups/popup_text.h"

namespace popup_test {
namespace {

using ui::popups::PopupModel;

class NoticesTest : public PopupFixture {
 protected:
  // Services are registered before Build and the listeners are added after it. The listeners count
  // the broadcasts for a lack of hard currency and for energy restored by an ad.
  void SetUp() override {
    PopupFixture::SetUp();
    registry.Register<ui::popups::IPopupNoEnergyService, ui::popups::PopupNoEnergyService>();
    registry.Register<ui::popups::IPopupConfirmActionService, ui::popups::PopupConfirmActionService>();
    registry.Register<ui::popups::IPopupPremiumService, ui::popups::PopupPremiumService>();
    registry.Register<ui::popups::IPopupTournamentResultService, ui::popups::PopupTournamentResultService>();
    registry.Register<ui::popups::IPopupPolicyService, ui::popups::PopupPolicyService>();
    Build();
    core::EventController::AddListener(core::EventMessage::NotEnoughHard, static_cast<void*>(nullptr),
                                       [this] { ++notEnoughHard; });
    core::EventController::AddListener(core::EventMessage::AdEnergy, static_cast<void*>(nullptr),
                                       [this] { ++adEnergy; });
  }
  ui::popups::PopupNoEnergy* NoEnergy() {
    return ViewOf<ui::popups::PopupNoEnergy, ui::popups::IPopupNoEnergyService>();
  }
  ui::popups::PopupConfirmAction* Confirm() {
    return ViewOf<ui::popups::PopupConfirmAction, ui::popups::IPopupConfirmActionService>();
  }
  ui::popups::PopupPremium* Premium() { return ViewOf<ui::popups::PopupPremium, ui::popups::IPopupPremiumService>(); }
  ui::popups::PopupTournamentResult* Result() {
    return ViewOf<ui::popups::PopupTournamentResult, ui::popups::IPopupTournamentResultService>();
  }
  // Opens the no-energy popup with the next point `left` seconds away.
  void ShowNoEnergy(double left) {
    server->userEnergyRestore = 600;
    utcNow = std::chrono::system_clock::time_point(std::chrono::seconds(1'800'000'000));
    // At 1,800,000,000 the stamp becomes 1,799,999,400, and with 600 seconds per point the next
    // one falls due exactly at that first time. The stamp has to be taken before the clock moves:
    // it holds whole seconds, so the fraction of left survives only in the clock. With left at
    // 300.5 the clock then stands 300.5 seconds before the due time, and a negative left puts it
    // past.
    character->attrs->SetEnergyTS(static_cast<std::int32_t>(UtcSeconds() - 600));
    utcNow += std::chrono::duration_cast<std::chrono::system_clock::duration>(std::chrono::duration<double>(-left));
    Popups()->ShowPopup<ui::popups::IPopupNoEnergyService>({});
  }
  void Press(const pe::WeakRef<pu::UIButton>& b) { TapNode(b->GetGameObject()); }

  int notEnoughHard = 0;
  int adEnergy = 0;
};

TEST_F(NoticesTest, NoEnergyCountsDownAndClosesOnceThePointHasCome) {
  // The extra half second keeps the readings away from a second's edge: 300.5, 299.48 and 298.46
  // seconds drop their fractions and read 300, 299 and 298.
  ShowNoEnergy(300.5);
  ASSERT_NE(NoEnergy(), nullptr);
  EXPECT_EQ(NoEnergy()->timeText->Text(), "00:05:00");
  Advance(1.02);
  EXPECT_EQ(NoEnergy()->timeText->Text(), "00:04:59");
  Advance(1.02);
  EXPECT_EQ(NoEnergy()->timeText->Text(), "00:04:58");
  Leave();
  ASSERT_EQ(NoEnergy(), nullptr);

  // A countdown below zero in its seconds part closes the popup. At -61.0 the whole minute drops
  // out and -1 is left, so it closes at once, while -60.4 leaves 0 and waits for one more step.
  struct Case {
    double left;
    bool closesAtOnce;
  };
  // The seconds part decides: -0.5 s still reads 0, -1.2 s reads -1; -60.4 s reads 0 again.
  for (const Case& c : {Case{-0.5, false}, Case{-1.2, true}, Case{-60.4, false}, Case{-61.0, true}}) {
    SCOPED_TRACE(c.left);
    character->getAllUserAttrs.clear();
    ShowNoEnergy(c.left);
    EXPECT_EQ(NoEnergy() == nullptr, c.closesAtOnce);
    EXPECT_EQ(character->getAllUserAttrs.size(), c.closesAtOnce ? 1u : 0u);
    Advance(1.05);
    EXPECT_EQ(NoEnergy(), nullptr) << "closed by the next step at the latest";
    // After 1.05 more seconds -0.5 has become -1.55 and -60.4 has become -61.45, both with -1 in
    // the seconds part. Whichever step closed the popup, the attributes were asked for exactly
    // once.
    EXPECT_EQ(character->getAllUserAttrs, std::vector<bool>{false});
    Settle();
  }
}

TEST_F(NoticesTest, EnergyForAnAdClosesAtOnceAndAllowsAStartOnlyWhenRestored) {
  for (const std::string code : {"ok", "limit"}) {
    SCOPED_TRACE(code);
    adEnergy = 0;
    server->codes["EnergyRestoreAds"] = code;
    // Holding the answer back separates two moments: the popup closes when the request goes out,
    // and AdEnergy follows only after an ok answer.
    server->held["EnergyRestoreAds"] = true;
    ShowNoEnergy(300);
    Settle();
    Press(NoEnergy()->adButton);
    EXPECT_NE(NoEnergy(), nullptr) << "nothing before the ad rewards";
    ads->Reward();
    EXPECT_EQ(server->Count("EnergyRestoreAds"), 1);
    EXPECT_FALSE(Popups()->GetPopup<ui::popups::IPopupNoEnergyService>()->Popup()) << "closed before the answer";
    EXPECT_EQ(adEnergy, 0);
    server->ReleaseHeld();
    EXPECT_EQ(adEnergy, code == "ok" ? 1 : 0);
    EXPECT_EQ(Events("Energy restore", "type").back(), "restoreAd");
    server->sent.clear();
    Settle();
  }
  EXPECT_EQ(Events("Show ad", "type").size(), 2u);
}

TEST_F(NoticesTest, EnergyForHardCurrency) {
  server->energyPrice = 25;
  struct Case {
    const char* code;
    bool closes;
    int notEnough;
    std::size_t refreshes;
  };
  // Success closes the popup and refreshes the attributes, a lack of money closes it and
  // broadcasts NotEnoughHard instead, and the busy answer leaves it open with neither effect.
  for (const Case& c : {Case{"ok", true, 0, 1}, Case{"notEnoughHardMoney", true, 1, 0}, Case{"busy", false, 0, 0}}) {
    SCOPED_TRACE(c.code);
    notEnoughHard = 0;
    character->getAllUserAttrs.clear();
    server->codes["EnergyRestoreHard"] = c.code;
    ShowNoEnergy(300);
    Settle();
    Press(NoEnergy()->hardButton);
    EXPECT_EQ(NoEnergy() == nullptr, c.closes);
    EXPECT_EQ(notEnoughHard, c.notEnough);
    EXPECT_EQ(character->getAllUserAttrs.size(), c.refreshes);
    if (NoEnergy()) Leave();
  }
  // Three presses leave a single event, which carries the price of 25.
  EXPECT_EQ(Events("Energy restore", "hardMoney"), std::vector<std::string>{"25"});
}

TEST_F(NoticesTest, VipPurchaseTextUsesThePluralOfTheDays) {
  Translate("PREMIUM_WARNING", "Buy VIP for {0} {1}?");
  Translate("DAY_CASE_0", "day");
  Translate("DAY_CASE_1", "days (few)");
  Translate("DAY_CASE_2", "days (many)");
  // The number fills {0} and also picks the word for {1}: 1 takes DAY_CASE_0, 3 takes DAY_CASE_1
  // and 7 takes DAY_CASE_2.
  const std::vector<std::pair<int, std::string>> cases = {
      {1, "Buy VIP for 1 day?"}, {3, "Buy VIP for 3 days (few)?"}, {7, "Buy VIP for 7 days (many)?"}};
  for (const auto& [days, text] : cases) {
    Popups()->ShowPopup<ui::popups::IPopupConfirmActionService>({std::string("VIP_BUY"), days});
    ASSERT_NE(Confirm(), nullptr);
    EXPECT_EQ(Confirm()->bodyText->Text(), text);
    Settle();
    Press(Confirm()->noBt);
    Settle();
    ASSERT_EQ(Confirm(), nullptr);
  }
}

TEST_F(NoticesTest, VipPurchaseConfirmedHidesFirstThenBuys) {
  server->vipPrice = 40;
  server->held["VipBuy"] = true;
  Popups()->ShowPopup<ui::popups::IPopupConfirmActionService>({std::string("VIP_BUY"), 3});
  Settle();
  Press(Confirm()->confirmButton);
  EXPECT_EQ(server->sent, std::vector<std::string>{"VipBuy 3"});
  EXPECT_EQ(Confirm(), nullptr) << "hidden before the answer: no second confirmation";
  server->ReleaseHeld();
  EXPECT_EQ(Events("Shop buy", "type"), std::vector<std::string>{"vip"});
  // Three days at 40 each make 120.
  EXPECT_EQ(Events("Shop buy", "hardMoney"), std::vector<std::string>{"120"});
  EXPECT_EQ(character->getAllUserAttrs, std::vector<bool>{false});
  Settle();

  // With nothing held the refusal arrives during the press itself, so the broadcast can be checked
  // right after it.
  server->held.clear();
  server->codes["VipBuy"] = "notEnoughHardMoney";
  Popups()->ShowPopup<ui::popups::IPopupConfirmActionService>({std::string("VIP_BUY"), 7});
  Settle();
  Press(Confirm()->confirmButton);
  EXPECT_EQ(notEnoughHard, 1);
  // The one event is from the first purchase; the refused one logs nothing.
  EXPECT_EQ(analytics->Named("Shop buy").size(), 1u);
}

TEST_F(NoticesTest, ConfirmationsAndNoticesById) {
  Translate("EXCHANGE_WARNING", "Exchange?");
  Popups()->ShowPopup<ui::popups::IPopupConfirmActionService>({std::string("CURRENCY_EXCHANGE"), 50});
  Settle();
  EXPECT_EQ(Confirm()->bodyText->Text(), "Exchange?") << "the amount is not in the text";
  Press(Confirm()->confirmButton);
  EXPECT_EQ(shop->exchanges, std::vector<int>{50});
  EXPECT_EQ(Confirm(), nullptr);
  Settle();

  struct Notice {
    const char* id;
    const char* title;
    const char* body;
    int notEnough;
  };
  for (const Notice& n : {Notice{"installInProgress", "<WARNING>", "<INSTALL_IN_PROGRESS>", 0},
                          Notice{"upgradeInProgress", "<UPGRADE_IN_PROGRESS_WARNING>", "<UPGRADE_IN_PROGRESS>", 0},
                          Notice{"NOT_ENOUGH_HARD", "<NOT_ENOUGH_HARD_TITLE>", "<NOT_ENOUGH_HARD>", 1}}) {
    SCOPED_TRACE(n.id);
    // The expected text is the key in angle brackets, so leaving out the first and last character
    // gives the key to translate: the 9 characters of the bracketed WARNING yield 7.
    for (const char* key : {n.title, n.body}) Translate(std::string(key + 1, std::strlen(key) - 2));
    notEnoughHard = 0;
    Popups()->ShowPopup<ui::popups::IPopupConfirmActionService>({std::string(n.id), 0});
    Settle();
    EXPECT_EQ(Confirm()->titleText->Text(), n.title);
    EXPECT_EQ(Confirm()->bodyText->Text(), n.body);
    EXPECT_FALSE(Confirm()->confirmButton->GetGameObject()->ActiveSelf());
    EXPECT_FALSE(Confirm()->noBt->GetGameObject()->ActiveSelf());
    Press(Confirm()->okBt);
    EXPECT_EQ(Confirm(), nullptr);
    EXPECT_EQ(notEnoughHard, n.notEnough);
    Settle();
  }

  // An unknown id shows the popup as designed, with nothing bound.
  Popups()->ShowPopup<ui::popups::IPopupConfirmActionService>({std::any(), 0});
  Settle();
  ASSERT_NE(Confirm(), nullptr);
  EXPECT_TRUE(Confirm()->confirmButton->GetGameObject()->ActiveSelf());
  Press(Confirm()->confirmButton);
  EXPECT_NE(Confirm(), nullptr);
  // The single exchange is the one confirmed at the start of the test, so this press added none.
  EXPECT_TRUE(shop->exchanges.size() == 1u && server->sent.empty());
  Press(Confirm()->noBt);
  Settle();
  // An empty id is accepted, but an amount of the wrong type is not: the days must be an int, and
  // 2.0 is a double.
  EXPECT_THROW(Popups()->ShowPopup<ui::popups::IPopupConfirmActionService>({std::string("VIP_BUY"), 2.0}),
               std::bad_any_cast);
}

TEST(PopupTextTest, IndexedFormatToleratesMissingAndExtraPlaceholders) {
  using ui::popups::FormatIndexed;
  // A placeholder without an argument stays as written, a surplus argument is dropped, and braces
  // count only with digits between them: {00} is read as index 0, while {x} and {} pass through.
  const std::vector<std::tuple<std::string, std::vector<std::string>, std::string>> cases = {
      {"{0} of {1}", {"3", "10"}, "3 of 10"},
      {"{1} before {0}", {"a", "b"}, "b before a"},
      {"only {0}", {"x", "unused"}, "only x"},
      {"{0} and {2}", {"x"}, "x and {2}"},
      {"%s %d {", {"x"}, "%s %d {"},
      {"{00}{x}{}", {"z"}, "z{x}{}"},
  };
  for (const auto& [text, args, expected] : cases) EXPECT_EQ(FormatIndexed(text, args), expected) << text;
  // Hours wrap at a day, so 90,061 seconds read as 1 hour, 1 minute and 1 second and not as 25
  // hours.
  EXPECT_EQ(ui::popups::FormatHms(25 * 3600 + 61), "01:01:01");
  // The sign is dropped, so the text alone does not show that a time has passed.
  EXPECT_EQ(ui::popups::FormatHms(-75), "00:01:15");
}

TEST_F(NoticesTest, VipTimeLeftTexts) {
  for (const char* key : {"DAY_CASE_0", "DAY_CASE_1", "DAY_CASE_2", "HOUR_CASE_0", "HOUR_CASE_1", "HOUR_CASE_2"})
    Translate(key);
  using S = ui::popups::PopupPremiumService;
  // Days and hours are the whole units plus one: 30 hours hold one full day and read 2, and
  // exactly 3600 seconds read 2 hours. Below one hour the text is minutes and seconds, with a
  // space at the end and no unit. The plural form follows the shown number, so 21 takes the same
  // form as 1.
  const std::vector<std::pair<int, std::string>> cases = {
      {30 * 3600, "2 <DAY_CASE_1>"},
      {4 * 86400 + 60, "5 <DAY_CASE_2>"},  // five gets its postfix too
      {int(3.5 * 3600), "4 <HOUR_CASE_1>"},
      {3600, "2 <HOUR_CASE_1>"},  // exactly one hour is not blank
      {20 * 3600 + 5, "21 <HOUR_CASE_0>"},
      {20 * 60, "20:00 "},
      {65, "1:05 "},
  };
  for (const auto& [seconds, text] : cases) EXPECT_EQ(S::TimeLeftText(seconds), text) << seconds;
}

TEST_F(NoticesTest, VipPopupCountsDownOnlyFromTheSlots) {
  server->vipEnergy = 5;
  character->vipTimeLeft = 20 * 60;
  // False opens the popup as from the slots, true as from the shop; the flag picks the layout as
  // well as the countdown.
  Popups()->ShowPopup<ui::popups::IPopupPremiumService>({false});
  ASSERT_NE(Premium(), nullptr);
  EXPECT_EQ(Shown<ui::popups::IPopupPremiumService>()->Name(), "PopupPremiumSlotInfo");
  EXPECT_EQ(Premium()->vipEnergy->Text(), "+5");
  EXPECT_EQ(Premium()->vipTimeRemaining->Text(), "20:00 ");
  character->vipTimeLeft = 19 * 60;  // a refresh of the attributes
  // The next step shows 19:00 and not 19:59, so the text is taken from the attributes again and
  // not counted down by the popup itself.
  Advance(1.0);
  EXPECT_EQ(Premium()->vipTimeRemaining->Text(), "19:00 ");
  Leave();
  ASSERT_EQ(Premium(), nullptr);

  Popups()->ShowPopup<ui::popups::IPopupPremiumService>({true});
  EXPECT_EQ(Shown<ui::popups::IPopupPremiumService>()->Name(), "PopupPremium");
  Advance(1.0);
  EXPECT_EQ(Premium()->vipTimeRemaining->Text(), "") << "no countdown from the shop";
  EXPECT_TRUE(Premium()->timerGO->ActiveSelf());
  Leave();
  ASSERT_EQ(Premium(), nullptr);

  character->vipTimeLeft = 0;
  Popups()->ShowPopup<ui::popups::IPopupPremiumService>({false});
  // Without time left the timer is hidden altogether, unlike the shop case, where it stays visible
  // with an empty text.
  EXPECT_FALSE(Premium()->timerGO->ActiveSelf());
  Advance(1.0);
  EXPECT_EQ(Premium()->vipTimeRemaining->Text(), "");
}

TEST_F(NoticesTest, TournamentResultsShowOneAfterAnotherAndClearThePendingResult) {
  Translate("POPUP_LEADERBOARD_TITLE", "Place {0} in the {1} run");
  core::PlayerPrefsHelper::SetInt("lbType", 7);
  core::PlayerPrefsHelper::SetInt("lbPlace", 10);
  Queue()->AddPopupToQueue(PopupModel::Of<ui::popups::IPopupTournamentResultService>({true, 10, std::string("weekly")}));
  Queue()->AddPopupToQueue(PopupModel::Of<ui::popups::IPopupTournamentResultService>({false, 11, std::string("monthly")}));
  driver.RunFor(0.2);
  ASSERT_NE(Result(), nullptr);
  EXPECT_EQ(Shown<ui::popups::IPopupTournamentResultService>()->Name(), "PopupTournamentPrize10");
  EXPECT_EQ(Result()->resultText->Text(), "Place 10 in the weekly run");
  EXPECT_EQ(Result()->placeText->Text(), "10");
  // The stored result is reset as soon as the popup is shown, before any tap: lbType goes from 7
  // to 99 and lbPlace from 10 to 0.
  EXPECT_EQ(core::PlayerPrefsHelper::GetInt("lbType", 0), 99);
  EXPECT_EQ(core::PlayerPrefsHelper::GetInt("lbPlace", -1), 0);

  Settle();
  core::MonoSingleton<ui::menus::EasyInputLocker>::Instance()->UnlockInput();
  TapOverlay();
  Settle();
  ASSERT_NE(Result(), nullptr) << "the second result follows the first";
  EXPECT_EQ(Shown<ui::popups::IPopupTournamentResultService>()->Name(), "PopupTournamentPrize100");
  EXPECT_EQ(Result()->placeText->Text(), "11");
  // Closing the first result left FBPopup at 0; hiding the second one sets it to 1.
  EXPECT_EQ(core::PlayerPrefsHelper::GetInt("FBPopup", 0), 0);
  Popups()->HidePopup<ui::popups::IPopupTournamentResultService>();
  EXPECT_EQ(core::PlayerPrefsHelper::GetInt("FBPopup", 0), 1);
}

TEST_F(NoticesTest, QueuedTournamentResultBehindADirectOneIsNotLost) {
  // This result is shown directly and is not an entry of the queue, yet the queue must still wait
  // for it to close.
  Popups()->ShowPopup<ui::popups::IPopupTournamentResultService>({true, 3, std::string("weekly")});
  Settle();
  Queue()->AddPopupToQueue(PopupModel::Of<ui::popups::IPopupTournamentResultService>({false, 40, std::string("")}));
  driver.RunFor(0.2);
  EXPECT_EQ(Result()->placeText->Text(), "3");
  // The open one still takes its tap above the menu's lock, and the queued one follows it.
  TapOverlay();
  Settle();
  ASSERT_NE(Result(), nullptr);
  EXPECT_EQ(Result()->placeText->Text(), "40");
  Settle();
  TapOverlay();
  Settle();
  EXPECT_EQ(Result(), nullptr);
  EXPECT_FALSE(core::MonoSingleton<ui::menus::EasyInputLocker>::Instance()->IsLocked()) << "the menu is free again";
}

// A second result waits behind an open one with another request queued, and
// a popup outside the queue (a chest's reveal) closes meanwhile: the queue
// still shows them one at a time, never two together.
TEST_F(NoticesTest, TournamentResultsAndTheNextQueuedPopupNeverShowTogether) {
  Queue()->AddPopupToQueue(PopupModel::Of<ui::popups::IPopupTournamentResultService>({true, 2, std::string("weekly")}));
  driver.RunFor(0.2);
  ASSERT_NE(Result(), nullptr);
  Queue()->AddPopupToQueue(PopupModel::Of<ui::popups::IPopupTournamentResultService>({false, 20, std::string("")}));
  Queue()->AddPopupToQueue(PopupModel::Of<ui::popups::IPopupPolicyService>());
  driver.RunFor(0.3);
  // This is the announcement a popup outside the queue makes when it closes. The first result is
  // still on screen, so the queue must not take it as the signal to show the next one.
  core::EventController::Invoke(core::EventMessage::OnPopupClosed);
  driver.RunFor(0.3);
  std::vector<std::string> seen;
  for (int i = 0; i < 5; ++i) {
    // A popup that reports itself hidden may still be found in the scene, so only the others count
    // as open.
    std::vector<std::string> open;
    for (auto* popup : pe::Object::FindObjectsOfType<pu::Popup>())
      if (!popup->IsHidden()) open.push_back(popup->PopupName());
    if (open.empty()) break;
    // The message reads open[1] only when the check fails, and since the list is not empty that
    // means at least two entries.
    ASSERT_EQ(open.size(), 1u) << open[0] << " and " << open[1];
    seen.push_back(open[0]);
    Settle();
    if (open[0] == "PolicyPopup") TapNode(Shown<ui::popups::IPopupPolicyService>(), "Container/Panel/OkButton");
    else TapOverlay();
    Settle();
  }
  // The waiting result keeps its place ahead of the policy popup, which was queued after it.
  EXPECT_EQ(seen, (std::vector<std::string>{"PopupTournamentPrize10", "PopupTournamentPrize100", "PolicyPopup"}));
}

TEST_F(NoticesTest, TournamentResultShownWhileOneIsOpenWaitsForIt) {
  Popups()->ShowPopup<ui::popups::IPopupTournamentResultService>({true, 3, std::string("weekly")});
  Settle();
  // Neither call names the queue, and still the second result waits for the first to close. An
  // empty std::any is accepted as the name.
  Popups()->ShowPopup<ui::popups::IPopupTournamentResultService>({false, 40, std::any()});
  Settle();
  EXPECT_EQ(Result()->placeText->Text(), "3");
  TapOverlay();
  Settle();
  ASSERT_NE(Result(), nullptr);
  EXPECT_EQ(Result()->placeText->Text(), "40");
}

}  // namespace
}  // namespace popup_test

namespace popup_test {
namespace {

class TournamentWithoutLayoutTest : public PopupFixture {
 protected:
  void SetUp() override {
    PopupFixture::SetUp();
    registry.Register<ui::popups::IPopupTournamentResultService, ui::popups::PopupTournamentResultService>();
    // Set before Build, so that the scene comes up without the popup layouts.
    registerLayouts = false;
    Build();
  }
};

TEST_F(TournamentWithoutLayoutTest, AMissingPopupStillClearsThePendingResult) {
  core::PlayerPrefsHelper::SetInt("lbType", 30);
  core::PlayerPrefsHelper::SetInt("lbPlace", 4);
  pe::LogCapture log;
  Popups()->ShowPopup<ui::popups::IPopupTournamentResultService>({true, 4, std::string("monthly")});
  EXPECT_EQ(Popups()->GetPopup<ui::popups::IPopupTournamentResultService>()->Popup(), nullptr);
  EXPECT_TRUE(log.Contains(pe::LogLevel::Error, "no popup PopupTournamentPrize10"));
  // If a failed show left these values in place, the same result would stay pending; they are
  // reset even though no popup appeared.
  EXPECT_EQ(core::PlayerPrefsHelper::GetInt("lbType", 0), 99);
  EXPECT_EQ(core::PlayerPrefsHelper::GetInt("lbPlace", -1), 0);
}

}  // namespace
}  // namespace popup_test
