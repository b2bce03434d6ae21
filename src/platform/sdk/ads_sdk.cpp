/*
 * Simulates an ad provider with timers and random draws. Each load or show hands After a member
 * function to run later on the main-thread dispatcher, and that step updates the ready and showing
 * flags and raises the matching Events. Rewarded videos reload themselves after an unfilled load
 * or a finished show, while interstitials wait for another LoadInterstitial call. Both kinds share
 * showing_, so one cannot open over the other.
 */
#include "platform/sdk/ads_sdk.h"

#include <charconv>
#include <cstdlib>
#include <string_view>

#include "platform/engine/dispatcher.h"
#include "platform/engine/log.h"

namespace platform::sdk {

namespace {

constexpr const char* kTag = "[LocalAds] ";
constexpr const char* kPlacement = "DefaultRewardedVideo";

template <class T>
void ReadEnv(const char* name, T& value) {
  const char* text = std::getenv(name);
  // An empty variable counts as unset and keeps the default without a warning.
  if (!text || !*text) return;
  std::string_view v(text);
  T parsed{};
  auto [end, ec] = std::from_chars(v.data(), v.data() + v.size(), parsed);
  // The whole text must parse: "2.5" is accepted for a double, but "2.5s" stops before the end, so
  // the default stays and a warning is logged.
  if (ec == std::errc() && end == v.data() + v.size()) value = parsed;
  else engine::Log::Warning(std::string(kTag) + "ignored " + name + "=" + std::string(v));
}

double Rate(double r) { return r < 0.0 ? 0.0 : (r > 1.0 ? 1.0 : r); }

}  // namespace

LocalAdsSdk::Settings LocalAdsSdk::SettingsFromEnvironment() {
  Settings s;
  ReadEnv("BLOCKDRIFT_ADS_SHOW_SECONDS", s.showSeconds);
  ReadEnv("BLOCKDRIFT_ADS_LOAD_SECONDS", s.loadSeconds);
  ReadEnv("BLOCKDRIFT_ADS_FILL_RATE", s.fillRate);
  ReadEnv("BLOCKDRIFT_ADS_FAILURE_RATE", s.failureRate);
  ReadEnv("BLOCKDRIFT_ADS_SKIP_RATE", s.skipRate);
  ReadEnv("BLOCKDRIFT_ADS_SEED", s.seed);
  return s;
}

// A nonzero seed makes the sequence of draws repeatable from run to run. The rates are clamped to
// 0..1 here, so settings built by hand get the same treatment as those from the environment.
LocalAdsSdk::LocalAdsSdk(Settings settings)
    : settings_(settings),
      random_(settings.seed ? settings.seed : std::random_device{}()),
      self_(std::make_shared<LocalAdsSdk*>(this)) {
  settings_.fillRate = Rate(settings_.fillRate);
  settings_.failureRate = Rate(settings_.failureRate);
  settings_.skipRate = Rate(settings_.skipRate);
}

// Clears the shared cell that pending timers look through, so a step that comes due later finds no
// object and does nothing.
LocalAdsSdk::~LocalAdsSdk() { *self_ = nullptr; }

void LocalAdsSdk::After(double seconds, void (LocalAdsSdk::*step)()) {
  auto dispatcher = engine::MainThreadDispatcher::Main();
  if (!dispatcher) return;  // no engine: nothing ever completes
  // The timer holds only a weak reference to the cell, never a bare this, because it can outlive
  // the SDK.
  std::weak_ptr<LocalAdsSdk*> weak = self_;
  dispatcher->PostDelayed(seconds < 0 ? 0 : seconds, [weak, step] {
    if (auto self = weak.lock(); self && *self) ((*self)->*step)();
  });
}

bool LocalAdsSdk::Draw(double rate) {
  // Rates at either end are decided without using up a random number. In between, 0.25 succeeds
  // for draws from 0 up to but not including 0.25.
  if (rate <= 0.0) return false;
  if (rate >= 1.0) return true;
  return std::uniform_real_distribution<double>(0.0, 1.0)(random_) < rate;
}

void LocalAdsSdk::Init(const std::string&, AdUnit unit) {
  switch (unit) {
    case AdUnit::RewardedVideo: LoadRewarded(); break;
    case AdUnit::Interstitial: LoadInterstitial(); break;
    case AdUnit::Banner: After(settings_.loadSeconds, &LocalAdsSdk::BannerLoaded); break;
  }
}

void LocalAdsSdk::ValidateIntegration() { engine::Log::Info(std::string(kTag) + "integration: local provider"); }

void LocalAdsSdk::LoadRewarded() { After(settings_.loadSeconds, &LocalAdsSdk::RewardedLoaded); }

void LocalAdsSdk::RewardedLoaded() {
  rewardedReady_ = Draw(settings_.fillRate);
  Events.RewardedVideoAvailabilityChanged.Invoke(rewardedReady_);
  if (!rewardedReady_) LoadRewarded();  // no fill: try again later
}

void LocalAdsSdk::ShowRewardedVideo() {
  if (!rewardedReady_ || showing_) {
    Events.RewardedVideoAdShowFailed.Invoke(AdError{509, "No ads to show"});
    return;
  }
  // A failed show returns before rewardedReady_ is cleared, so the same loaded video can be tried
  // again without a new load.
  if (Draw(settings_.failureRate)) {
    Events.RewardedVideoAdShowFailed.Invoke(AdError{520, "Show failed"});
    return;
  }
  // The flags change before the events go out, so a handler that asks for another show is refused.
  rewardedReady_ = false;
  showing_ = true;
  Events.RewardedVideoAdOpened.Invoke();
  Events.RewardedVideoAdStarted.Invoke();
  Events.RewardedVideoAvailabilityChanged.Invoke(false);
  After(settings_.showSeconds, &LocalAdsSdk::RewardedShown);
}

void LocalAdsSdk::RewardedShown() {
  // Cleared before the events so that a handler of the close can already open another ad.
  showing_ = false;
  // A skipped video raises only the closed event, with neither ended nor rewarded before it.
  if (!Draw(settings_.skipRate)) {
    Events.RewardedVideoAdEnded.Invoke();
    Events.RewardedVideoAdRewarded.Invoke(kPlacement);
  }
  Events.RewardedVideoAdClosed.Invoke();
  LoadRewarded();
}

void LocalAdsSdk::LoadInterstitial() { After(settings_.loadSeconds, &LocalAdsSdk::InterstitialLoaded); }

void LocalAdsSdk::InterstitialLoaded() {
  interstitialReady_ = Draw(settings_.fillRate);
  if (interstitialReady_) Events.InterstitialAdReady.Invoke();
  else Events.InterstitialAdLoadFailed.Invoke(AdError{509, "No fill"});
}

void LocalAdsSdk::ShowInterstitial() {
  if (!interstitialReady_ || showing_) {
    Events.InterstitialAdShowFailed.Invoke(AdError{509, "No ads to show"});
    return;
  }
  if (Draw(settings_.failureRate)) {
    Events.InterstitialAdShowFailed.Invoke(AdError{520, "Show failed"});
    return;
  }
  // No reload follows; the next interstitial needs its own LoadInterstitial call.
  interstitialReady_ = false;
  showing_ = true;
  Events.InterstitialAdOpened.Invoke();
  Events.InterstitialAdShowSucceeded.Invoke();
  After(settings_.showSeconds, &LocalAdsSdk::InterstitialShown);
}

void LocalAdsSdk::InterstitialShown() {
  showing_ = false;
  Events.InterstitialAdClosed.Invoke();
}

void LocalAdsSdk::BannerLoaded() {
  if (Draw(settings_.fillRate)) Events.BannerAdLoaded.Invoke();
  else Events.BannerAdLoadFailed.Invoke(AdError{509, "No fill"});
}

}  // namespace platform::sdk
