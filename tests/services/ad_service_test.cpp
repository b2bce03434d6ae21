/*
 * Runs AdService against two ad providers: a scripted one whose events the tests raise by hand,
 * and a local one that plays ads on the driver's simulated time. The provider and the key are
 * static settings, and a service is constructed only after both are in place. A test then asks for
 * a show, raises events or lets time pass, and reads the outcome from show counts, reward
 * callbacks and the log.
 */
#include "services/ad_service.h"

#include <gtest/gtest.h>

#include "core/event_message.h"
#include "services_fixture.h"

namespace services {
namespace {

using platform::engine::LogCapture;
using platform::sdk::AdError;
using platform::sdk::AdUnit;
using platform::sdk::LocalAdsSdk;
using platform::sdk::ScriptedAdsSdk;
using testing::BusCounter;

class AdServiceTest : public testing::ServicesTest {
 protected:
  void SetUp() override {
    ServicesTest::SetUp();
    AdService::SetApiKey("0a1b2c3d");
    AdService::SetSdk(sdk);
    service = std::make_unique<AdService>();
  }
  void TearDown() override { service.reset(); }

  std::shared_ptr<ScriptedAdsSdk> sdk = std::make_shared<ScriptedAdsSdk>();
  std::unique_ptr<AdService> service;
};

TEST_F(AdServiceTest, StartsThreeUnitsWithTheKeyWhichIsNeverLogged) {
  LogCapture log;
  // The member is replaced in the same step, so the counts below come from `fresh` alone and not
  // from the service SetUp built on the earlier provider.
  AdService::SetSdk(sdk = std::make_shared<ScriptedAdsSdk>());
  AdService fresh;
  ASSERT_EQ(sdk->inits.size(), 3u);
  EXPECT_EQ(sdk->inits[0].unit, AdUnit::RewardedVideo);
  EXPECT_EQ(sdk->inits[1].unit, AdUnit::Interstitial);
  EXPECT_EQ(sdk->inits[2].unit, AdUnit::Banner);
  for (const auto& init : sdk->inits) EXPECT_EQ(init.appKey, "0a1b2c3d");
  EXPECT_EQ(sdk->validations, 1);
  EXPECT_TRUE(sdk->networkTracking);
  for (const auto& line : log.Lines()) EXPECT_EQ(line.text.find("0a1b2c3d"), std::string::npos) << line.text;
}

TEST_F(AdServiceTest, RewardedWithoutAnAdNeverCallsBackEvenWhenOneArrivesLater) {
  LogCapture log;
  int calls = 0;
  service->ShowRewarded([&] { ++calls; });
  EXPECT_TRUE(log.Contains("Show Rewarded => Ad not ready"));
  EXPECT_EQ(sdk->rewardedShows, 0);
  // The refused request must not keep its callback: an ad that turns up later and is rewarded
  // finds none, which leaves a warning and no payment.
  sdk->Events.RewardedVideoAvailabilityChanged.Invoke(true);
  sdk->Events.RewardedVideoAdRewarded.Invoke("DefaultRewardedVideo");
  EXPECT_EQ(calls, 0);
  EXPECT_TRUE(log.Contains(platform::engine::LogLevel::Warning, "Callback = null"));
}

TEST_F(AdServiceTest, OnlyTheLastShowIsPaidAndOnlyOnce) {
  sdk->Events.RewardedVideoAvailabilityChanged.Invoke(true);
  int first = 0, second = 0;
  service->ShowRewarded([&] { ++first; });
  // The second request replaces the first one's callback, so the single payment goes to it; the
  // first report also uses the callback up.
  service->ShowRewarded([&] { ++second; });
  EXPECT_EQ(sdk->rewardedShows, 2);
  sdk->Events.RewardedVideoAdRewarded.Invoke("DefaultRewardedVideo");
  // A repeated report must not repeat the paid action.
  sdk->Events.RewardedVideoAdRewarded.Invoke("DefaultRewardedVideo");
  EXPECT_EQ(first, 0);
  EXPECT_EQ(second, 1);
}

TEST_F(AdServiceTest, EveryAvailabilityReportIsRaisedAndAShowFailureOnlyLogged) {
  BusCounter bus({std::string(core::EventMessage::RewardAdAvailabilityChange)});
  sdk->Events.RewardedVideoAvailabilityChanged.Invoke(true);
  sdk->Events.RewardedVideoAvailabilityChanged.Invoke(true);
  EXPECT_EQ(bus[std::string(core::EventMessage::RewardAdAvailabilityChange)], 2);
  EXPECT_TRUE(service->RewardedAvailability());

  LogCapture log;
  int calls = 0;
  service->ShowRewarded([&] { ++calls; });
  sdk->Events.RewardedVideoAdShowFailed.Invoke(AdError{520, "Show failed"});
  EXPECT_TRUE(log.Contains("Rewarded Video Ad Show Failed. Error code = 520, Description = Show failed"));
  EXPECT_EQ(calls, 0);
}

TEST_F(AdServiceTest, InterstitialKeepsASixtySecondCooldownOnRealTime) {
  LogCapture log;
  service->ShowInterstitial();
  EXPECT_TRUE(log.Contains("Show Interstitial => Ad not ready"));
  sdk->Events.InterstitialAdReady.Invoke();
  service->ShowInterstitial();
  EXPECT_EQ(sdk->interstitialShows, 1);
  // The opening event starts the cooldown; the show request before it was let through since none
  // was running.
  sdk->Events.InterstitialAdOpened.Invoke();
  sdk->Events.InterstitialAdClosed.Invoke();
  EXPECT_EQ(sdk->interstitialLoads, 1) << "the next one is loaded after a close";

  platform::engine::Time::SetTimeScale(0.0f);  // real time counts, not game time
  driver.RunFor(30.0, 0.5);
  log.Clear();
  service->ShowInterstitial();
  EXPECT_EQ(sdk->interstitialShows, 1);
  EXPECT_TRUE(log.Contains("Show Interstitial => Ad cooldown = "));

  sdk->Events.InterstitialAdOpened.Invoke();  // a second opening starts over
  driver.RunFor(45.0, 0.5);
  service->ShowInterstitial();
  EXPECT_EQ(sdk->interstitialShows, 1) << "60 s from the second opening have not passed";
  // 45 s left 15 s of the restarted cooldown; 20 s more make 65 s, past the 60 s limit. Without
  // the restart, 30 + 45 = 75 s would already have let the request above through.
  driver.RunFor(20.0, 0.5);
  EXPECT_TRUE(log.Contains("Interstitial cooldown has ended"));
  service->ShowInterstitial();
  EXPECT_EQ(sdk->interstitialShows, 2);
  platform::engine::Time::SetTimeScale(1.0f);
}

// Every lost connection and every soft restart stops the shared runner's
// routines; the cooldown runs on through them.
TEST_F(AdServiceTest, TheInterstitialCooldownOutlivesTheStopOfAllRoutines) {
  sdk->Events.InterstitialAdReady.Invoke();
  sdk->Events.InterstitialAdOpened.Invoke();
  driver.RunFor(10.0, 0.5);
  core::CoroutineController::StopAllCoroutines();
  driver.RunFor(10.0, 0.5);
  // Ten seconds before the stop and ten after leave 60 - 20 = 40; a cooldown halted by the stop
  // would still show about 50.
  EXPECT_NEAR(service->InterstitialCooldownLeft(), 40.0f, 1.0f) << "still counting down";
  driver.RunFor(41.0, 0.5);
  EXPECT_FLOAT_EQ(service->InterstitialCooldownLeft(), 0.0f);
  service->ShowInterstitial();
  EXPECT_EQ(sdk->interstitialShows, 1);
}

// The local provider end to end: shown and paid, skipped, failed.
class LocalAdsTest : public testing::ServicesTest {
 protected:
  std::unique_ptr<AdService> Start(LocalAdsSdk::Settings settings) {
    settings.seed = 7;
    AdService::SetSdk(std::make_shared<LocalAdsSdk>(settings));
    auto service = std::make_unique<AdService>();
    // Runs just past the load time, so the first load has been settled, filled or not, when the
    // caller gets the service. The fixed seed keeps random outcomes repeatable.
    driver.RunFor(settings.loadSeconds + 0.1);
    return service;
  }
};

TEST_F(LocalAdsTest, ARewardedAdIsShownForItsTimeThenPaid) {
  auto service = Start({.showSeconds = 2.0, .loadSeconds = 0.5});
  ASSERT_TRUE(service->RewardedAvailability());
  int paid = 0;
  service->ShowRewarded([&] { ++paid; });
  EXPECT_FALSE(service->RewardedAvailability()) << "the shown ad is used up";
  // The ad lasts 2.0 s: after 1.5 s nothing is paid, after 2.1 s it is. The last 0.6 s then cover
  // the 0.5 s load of the next ad.
  driver.RunFor(1.5);
  EXPECT_EQ(paid, 0);
  driver.RunFor(0.6);
  EXPECT_EQ(paid, 1);
  driver.RunFor(0.6);
  EXPECT_TRUE(service->RewardedAvailability()) << "the next one is loaded";
}

TEST_F(LocalAdsTest, SkippedFailedAndUnfilledAdsPayNothing) {
  struct Case {
    const char* name;
    LocalAdsSdk::Settings settings;
    bool available;
    const char* logged;
  };
  // Each row sets one rate to 0 or 1, which fixes the outcome whatever the seed draws. An unfilled
  // ad differs from the other two in being unavailable from the start.
  const Case cases[] = {
      {"skipped", {.showSeconds = 1.0, .loadSeconds = 0.5, .skipRate = 1.0}, true, "Rewarded Video Ad Closed"},
      {"failed", {.showSeconds = 1.0, .loadSeconds = 0.5, .failureRate = 1.0}, true, "Show Failed. Error code = 520"},
      {"no fill", {.showSeconds = 1.0, .loadSeconds = 0.5, .fillRate = 0.0}, false, "Ad not ready"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    LogCapture log;
    auto service = Start(c.settings);
    EXPECT_EQ(service->RewardedAvailability(), c.available);
    int paid = 0;
    service->ShowRewarded([&] { ++paid; });
    // Longer than the 1.0 s show time, so a missing payment cannot be an ad that is still running.
    driver.RunFor(2.0);
    EXPECT_EQ(paid, 0);
    EXPECT_TRUE(log.Contains(c.logged));
  }
}

}  // namespace
}  // namespace services
