/*
 * Checks the login prompt, the terms consent, the new version notice, the blueprint bar and the
 * garage speed-up offer. Popups are shown directly or through the queue, then moved on by taps,
 * events and simulated time, and the results are read from saved preferences, the SDK wrappers,
 * analytics and the fake server's list of requests. The SDK wrappers keep static state, so it is
 * reset before and after each test. Tests that open a popup from the queue release the input lock
 * by hand before they tap.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/event_message.h"
#include "core/player_prefs_helper.h"
#include "platform/engine/log.h"
#include "platform/sdk/open_url.h"
#include "popup_fixture.h"
#include "probe_popups.h"
#include "ui/menus/easy_input_locker.h"
#include "ui/popups/popup_consent.h"

namespace popup_test {
namespace {

using ui::popups::PopupModel;

class ConsentAndGarageTest : public PopupFixture {
 protected:
  void SetUp() override {
    PopupFixture::SetUp();
    platform::sdk::OpenUrl::Reset();
    platform::sdk::PushNotificationsSdk::Reset();
    // The probe popup is the request that waits behind another one in the queue; seeing it open
    // proves that the queue moved on.
    ProbeService<1>::Register();
    registry.Register<IProbeService<1>, ProbeService<1>>();
    registry.Register<ui::popups::IPopupFacebookService, ui::popups::PopupFacebookService>();
    registry.Register<ui::popups::IPopupPolicyService, ui::popups::PopupPolicyService>();
    registry.Register<ui::popups::IPopupNewVersionService, ui::popups::PopupNewVersionService>();
    registry.Register<ui::popups::IPopupBlueprintInfoService, ui::popups::PopupBlueprintInfoService>();
    registry.Register<ui::popups::IPopupGarageAdsService, ui::popups::PopupGarageAdsService>();
    Build();
  }
  void TearDown() override {
    platform::sdk::OpenUrl::Reset();
    platform::sdk::PushNotificationsSdk::Reset();
    PopupFixture::TearDown();
  }
  // The locker is a singleton, so its state is shared with the popups. Called before a tap, so
  // that a lock still held from the opening cannot get in its way.
  static void FreeInput() { core::MonoSingleton<ui::menus::EasyInputLocker>::Instance()->UnlockInput(); }
};

TEST_F(ConsentAndGarageTest, SocialLoginPromptByItsArgumentAndItsEnd) {
  // The argument picks the layout: false opens "FacebookPopup2", true opens "FacebookPopup".
  // Showing it also sets the "FBPopup" preference to 1, and the login event closes it without a
  // tap.
  Popups()->ShowPopup<ui::popups::IPopupFacebookService>({false});
  ASSERT_NE(Shown<ui::popups::IPopupFacebookService>(), nullptr);
  EXPECT_EQ(Shown<ui::popups::IPopupFacebookService>()->Name(), "FacebookPopup2");
  EXPECT_EQ(core::PlayerPrefsHelper::GetInt("FBPopup", 0), 1);
  core::EventController::Invoke(core::EventMessage::FbLoggedIn);
  Settle();
  EXPECT_EQ(Shown<ui::popups::IPopupFacebookService>(), nullptr);

  // std::any_cast wants the exact type and does not turn an int into a bool, so 1 throws. The
  // failed show must leave no popup behind.
  EXPECT_THROW(Popups()->ShowPopup<ui::popups::IPopupFacebookService>({1}), std::bad_any_cast);
  EXPECT_EQ(Shown<ui::popups::IPopupFacebookService>(), nullptr);

  // Queued with a request behind it: the login button closes it and the queue moves on.
  Queue()->AddPopupToQueue(PopupModel::Of<ui::popups::IPopupFacebookService>({true}));
  Queue()->AddPopupToQueue(PopupModel::Of<IProbeService<1>>({1}));
  // Gives the queue time to show its first request.
  driver.RunFor(0.2);
  auto* v = ViewOf<ui::popups::PopupFacebook, ui::popups::IPopupFacebookService>();
  ASSERT_NE(v, nullptr);
  EXPECT_EQ(Shown<ui::popups::IPopupFacebookService>()->Name(), "FacebookPopup");
  Settle();
  FreeInput();
  TapNode(v->loginBt->GetGameObject());
  Settle();
  EXPECT_EQ(Shown<ui::popups::IPopupFacebookService>(), nullptr);
  EXPECT_NE(Popups()->GetPopup<IProbeService<1>>()->Popup(), nullptr);
}

TEST_F(ConsentAndGarageTest, TermsConsentGivesThePushConsentAndTheTermsOpenWithoutClosing) {
  int closed = 0;
  core::EventController::AddListener(core::EventMessage::OnPopupClosed, static_cast<void*>(nullptr),
                                     [&closed] { ++closed; });
  Queue()->AddPopupToQueue(PopupModel::Of<ui::popups::IPopupPolicyService>());
  driver.RunFor(0.2);
  auto* v = ViewOf<ui::popups::PopupPolicy, ui::popups::IPopupPolicyService>();
  ASSERT_NE(v, nullptr);
  EXPECT_EQ(analytics->Named("Policy shown").size(), 1u);
  Settle();
  FreeInput();
  // Tapped twice to show that the link stays usable: each tap opens the page and is counted as
  // "rules", and the popup stays.
  TapNode(v->termsButton->GetGameObject());
  TapNode(v->termsButton->GetGameObject());
  EXPECT_EQ(platform::sdk::OpenUrl::Opened(), (std::vector<std::string>{ui::popups::kTermsUrl, ui::popups::kTermsUrl}));
  EXPECT_NE(Shown<ui::popups::IPopupPolicyService>(), nullptr);

  pe::LogCapture log;
  // One tap saves the acceptance, gives the push consent and passes on the user id. The id is 0
  // here, which is logged as an error but still sent as the text "0".
  TapNode(v->okButton->GetGameObject());
  EXPECT_EQ(core::PlayerPrefsHelper::GetInt("policy", 0), 1);
  EXPECT_TRUE(platform::sdk::PushNotificationsSdk::Current().consentGiven);
  EXPECT_EQ(platform::sdk::PushNotificationsSdk::Current().externalUserId, "0") << "even an unknown user id";
  EXPECT_TRUE(log.Contains(pe::LogLevel::Error, "SetExternalUserId user id = 0"));
  EXPECT_EQ(Events("Policy interact", "type"), (std::vector<std::string>{"rules", "rules", "approve"}));
  Settle();
  EXPECT_EQ(closed, 1);
  // The lock must be free once the popup has gone, or the menu behind it would stay blocked.
  EXPECT_FALSE(core::MonoSingleton<ui::menus::EasyInputLocker>::Instance()->IsLocked());
}

TEST_F(ConsentAndGarageTest, NewVersionNoticeOpensTheStoreEveryTime) {
  Popups()->ShowPopup<ui::popups::IPopupNewVersionService>({});
  auto* v = ViewOf<ui::popups::PopupNewVersion, ui::popups::IPopupNewVersionService>();
  ASSERT_NE(v, nullptr);
  Settle();
  // Three taps must open the store three times. The tap on the overlay after them, which could
  // dismiss a popup, must leave this one open too.
  for (int i = 0; i < 3; ++i) TapNode(v->marketLinkBt->GetGameObject());
  TapOverlay();
  Settle();
  EXPECT_EQ(platform::sdk::OpenUrl::Opened().size(), 3u);
  EXPECT_NE(Shown<ui::popups::IPopupNewVersionService>(), nullptr) << "nothing closes it";
}

class BlueprintTest : public ConsentAndGarageTest {
 protected:
  // Makes this the only car in the garage and returns the same shared object, so that a test sees
  // the changes the popup makes to its count and state.
  std::shared_ptr<ui::menus::CarData> Car(int count, int needed, ui::menus::CarState state) {
    auto car = std::make_shared<ui::menus::CarData>();
    car->id = 5;
    car->name = "Hatch";
    car->stringId = "hatch";
    car->blueprintsCount = count;
    car->blueprintsForNextGrade = needed;
    car->state = state;
    garage->cars = {car};
    return car;
  }
  ui::popups::PopupBlueprintInfo* View() {
    return ViewOf<ui::popups::PopupBlueprintInfo, ui::popups::IPopupBlueprintInfoService>();
  }
  // The garage tile's overlay and blueprint count.
  std::string Tile() {
    // Gives texts such as "available 7/10". A missing tile gives a text of its own, so the
    // comparison fails with a readable message instead of using a null pointer.
    ui::menus::CarGarageItem* tile = View()->carGarageItem.Get();
    if (!tile) return "<no tile>";
    return tile->Overlay() + " " + tile->blueprintCountTexts.front()->Text();
  }
};

TEST_F(BlueprintTest, BarFillsByTheAmountWon) {
  auto icons = std::make_shared<ui::menus::CarIconStorageSO>();
  // The icon is found by the car's stringId followed by " Icon", so "hatch" needs the entry "hatch
  // Icon". It is registered before the show, which sets the tile's image.
  icons->_icons.push_back({"hatch Icon", std::make_shared<pe::Sprite>(nullptr, pe::Rect{}, pe::Vector2{})});
  pe::Resources::Register(ui::menus::CarIconStorageSO::kResourcePath, icons);
  auto car = Car(7, 10, ui::menus::CarState::NotAvailable);
  // Car id first, then the amount won: the bar starts at 7 and has to reach 7 + 2 = 9 of 10.
  Popups()->ShowPopup<ui::popups::IPopupBlueprintInfoService>({5, 2});
  ASSERT_NE(View(), nullptr);
  EXPECT_EQ(View()->carNameText->Text(), "Hatch");
  EXPECT_EQ(View()->blueprintCountText->Text(), "10");
  EXPECT_FLOAT_EQ(View()->progressor->Value(), 7.0f);
  // The tile in its popup look: a car not yet available shows as available.
  EXPECT_EQ(Tile(), "available 7/10");
  EXPECT_EQ(View()->carGarageItem->_carImages.front()->SpriteId(), "hatch Icon");
  driver.RunFor(0.65);
  EXPECT_EQ(car->blueprintsCount, 7) << "the filling starts 0.7 s after the show";
  // At 0.75 s the filling has begun, and the car's count is already the final 9 while the bar is
  // still to catch up.
  driver.RunFor(0.1);
  EXPECT_EQ(car->blueprintsCount, 9);
  driver.RunFor(1.0);
  EXPECT_FLOAT_EQ(View()->progressor->Value(), 9.0f);
  EXPECT_EQ(View()->currentBlueprintText->Text(), "");
  EXPECT_EQ(Tile(), "available 7/10") << "the tile is refreshed only at the end";
  // Now 2.05 s after the show. The end of the filling, between 1.75 s and here, writes the count
  // text, refreshes the tile and moves the car from NotAvailable to NotAssembled, since 9 of 10 is
  // not yet enough.
  driver.RunFor(0.3);
  EXPECT_EQ(View()->currentBlueprintText->Text(), "9/");
  EXPECT_EQ(car->state, ui::menus::CarState::NotAssembled);
  EXPECT_EQ(Tile(), "available 9/10");
}

TEST_F(BlueprintTest, AFullBarStaysAndTheCountShowsAtOnce) {
  auto car = Car(10, 10, ui::menus::CarState::Upgradable);
  // 10 + 3 makes 13, more than the 10 needed. The text shows the true count as soon as the filling
  // starts, while the bar stays at its maximum of 10. The tile still waits for the end, as it does
  // for a bar that moves.
  Popups()->ShowPopup<ui::popups::IPopupBlueprintInfoService>({5, 3});
  driver.RunFor(0.75);
  EXPECT_EQ(View()->currentBlueprintText->Text(), "13/");
  EXPECT_FLOAT_EQ(View()->progressor->Value(), 10.0f);
  EXPECT_EQ(Tile(), "upgradable 10/10");
  driver.RunFor(1.3);
  EXPECT_EQ(View()->currentBlueprintText->Text(), "13/");
  EXPECT_EQ(car->state, ui::menus::CarState::Upgradable);
  EXPECT_EQ(Tile(), "upgradable 13/10");
}

TEST_F(BlueprintTest, NextCardBeforeTheFillingLeavesTheCountAndAnUnknownCarShowsNothing) {
  auto car = Car(7, 10, ui::menus::CarState::NotAssembled);
  Popups()->ShowPopup<ui::popups::IPopupBlueprintInfoService>({5, 2});
  // At 0.2 s the filling, due at 0.7 s, has not begun. The event closes the popup, and two more
  // seconds show that no late step adds the blueprints.
  driver.RunFor(0.2);
  core::EventController::Invoke(core::EventMessage::OnNextRewardClick);
  driver.RunFor(2.0);
  EXPECT_EQ(View(), nullptr);
  EXPECT_EQ(car->blueprintsCount, 7);

  pe::LogCapture log;
  // No car has id 99, so the show ends with an error in the log and no view.
  Popups()->ShowPopup<ui::popups::IPopupBlueprintInfoService>({99, 2});
  EXPECT_EQ(View(), nullptr);
  EXPECT_TRUE(log.Contains(pe::LogLevel::Error, "no car view model for car id 99"));
}

class GarageAdsTest : public ConsentAndGarageTest {
 protected:
  ui::popups::PopupGarageAds* View() { return ViewOf<ui::popups::PopupGarageAds, ui::popups::IPopupGarageAdsService>(); }
};

TEST_F(GarageAdsTest, CountsDownAndSpeedsUpForAnAd) {
  // The arguments are the seconds left, two numbers that the request repeats in reverse order ("77
  // 2"), the material's icon and its rarity. 3661 s is one hour, one minute and one second. Icons
  // count from zero, so entry 4 is "material5".
  Popups()->ShowPopup<ui::popups::IPopupGarageAdsService>({3661, 2, 77, 4, 3});
  ASSERT_NE(View(), nullptr);
  EXPECT_EQ(View()->time->Text(), "01:01:01");
  EXPECT_EQ(View()->materialImage->SpriteId(), "material5") << "entry 4 of the icons";
  EXPECT_FLOAT_EQ(View()->rarityImage->color.r, 0.3f);
  // Slightly more than a second, so that one tick has surely passed; a second such step makes 2.04
  // s and two ticks.
  Advance(1.02);
  EXPECT_EQ(View()->time->Text(), "01:01:00");

  // A second request while open opens nothing and leaves the countdown running.
  Popups()->ShowPopup<ui::popups::IPopupGarageAdsService>({50, 1, 1, 1, 1});
  Advance(1.02);
  EXPECT_EQ(View()->time->Text(), "01:00:59");

  Settle();
  TapNode(View()->speedUpBt->GetGameObject());
  EXPECT_TRUE(server->sent.empty());
  // The server refuses on purpose: the popup must close and the user's attributes must be asked
  // for even then, this time with the flag false.
  server->codes["CarBoostMaterialAds"] = "refused";
  ads->Reward();
  EXPECT_EQ(server->sent, std::vector<std::string>{"CarBoostMaterialAds 77 2"});
  EXPECT_EQ(Events("Show ad", "type"), std::vector<std::string>{"rewarded"});
  EXPECT_EQ(character->getAllUserAttrs, std::vector<bool>{false});
  EXPECT_EQ(View(), nullptr) << "closed whatever the answer";
}

TEST_F(GarageAdsTest, ClosesWhenTheTimeIsUpAndRefusesMaterialsOutsideTheAssets) {
  struct Case {
    int timeLeft;
    bool closesAtOnce;
  };
  // With 0 or fewer seconds the popup is gone as soon as the show returns. With 1 it opens, and
  // the step of 1.05 s takes it past its end.
  for (const Case& c : {Case{0, true}, Case{-5, true}, Case{1, false}}) {
    SCOPED_TRACE(c.timeLeft);
    Popups()->ShowPopup<ui::popups::IPopupGarageAdsService>({c.timeLeft, 1, 1, 1, 1});
    EXPECT_EQ(View() == nullptr, c.closesAtOnce);
    Advance(1.05);
    EXPECT_EQ(View(), nullptr);
    Settle();
  }
  pe::LogCapture log;
  // Material 10 and then rarity 6 lie outside the assets. Each refusal logs two errors, so the two
  // shows make four.
  Popups()->ShowPopup<ui::popups::IPopupGarageAdsService>({60, 1, 1, 10, 1});
  Popups()->ShowPopup<ui::popups::IPopupGarageAdsService>({60, 1, 1, 1, 6});
  EXPECT_EQ(View(), nullptr);
  EXPECT_EQ(log.Texts(pe::LogLevel::Error).size(), 4u) << "the asset's own line and ours, for each";
}

}  // namespace
}  // namespace popup_test
