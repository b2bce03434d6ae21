/*
 * Passes show requests to the ads SDK and gates them on state that the SDK's events feed:
 * availability flags, a pending reward callback and an interstitial cooldown. The SDK and its key
 * sit in process-wide state that the constructor reads, so setting either affects only services
 * built later. Construction subscribes to the events, then initialises the ad units. An opened
 * interstitial starts a coroutine that counts the cooldown down, and a closed one requests the
 * next load.
 */
#include "services/ad_service.h"

#include <cstdlib>

#include "core/coroutine_controller.h"
#include "core/event_controller.h"
#include "core/event_message.h"
#include "platform/engine/log.h"
#include <charconv>

namespace services {

namespace engine = platform::engine;
namespace sdk = platform::sdk;

namespace {

constexpr const char* kTag = "<color=yellow>[AdService]: </color>";

// keySet records that the key is settled, so even an empty key is not looked up again.
struct ProcessState {
  std::shared_ptr<sdk::IAdsSdk> sdk;
  bool keySet = false;
  std::string key;
};
// A function-local static is built on first use, so callers do not depend on the initialisation
// order of globals.
ProcessState& State() {
  static ProcessState state;
  return state;
}

void Info(const std::string& text) { engine::Log::Info(std::string(kTag) + text); }

// to_chars writes the shortest text that reads back as the same float, with no terminating null,
// hence the string built from a range: 42.0f gives "42".
std::string Number(float v) {
  char buf[32];
  auto end = std::to_chars(buf, buf + sizeof buf, v).ptr;
  return std::string(buf, end);
}

std::string Bool(bool v) { return v ? "True" : "False"; }

}  // namespace

void AdService::SetSdk(std::shared_ptr<sdk::IAdsSdk> value) { State().sdk = std::move(value); }
void AdService::SetApiKey(std::string key) {
  State().keySet = true;
  State().key = std::move(key);
}
// A service that already exists keeps its SDK through its own shared pointer.
void AdService::ResetProcessState() { State() = ProcessState{}; }

const std::string& AdService::ApiKey() {
  auto& state = State();
  if (!state.keySet) {
    const char* env = std::getenv("BLOCKDRIFT_ADS_APP_KEY");
    // getenv returns null for an unset variable, which a std::string must not be assigned from.
    state.key = env ? env : "";
    state.keySet = true;
  }
  return state.key;
}

// self_ is a shared cell holding this object's address. The cooldown coroutine watches the cell,
// since it may resume after the service is gone.
AdService::AdService() : self_(std::make_shared<AdService*>(this)) {
  auto& state = State();
  // The default is stored back into the process state, so later services share the same provider.
  if (!state.sdk) state.sdk = std::make_shared<sdk::LocalAdsSdk>();
  sdk_ = state.sdk;
  // Subscribed first, so the provider's first reports are heard.
  Subscribe();
  sdk_->Init(ApiKey(), sdk::AdUnit::RewardedVideo);
  sdk_->Init(ApiKey(), sdk::AdUnit::Interstitial);
  sdk_->Init(ApiKey(), sdk::AdUnit::Banner);
  sdk_->ValidateIntegration();
  SetOptions();
  subscriptions_ +=
      core::EventController::Listen<&AdService::OnApplicationPause>(core::EventMessage::OnApplicationPause, this);
}

// Nulling the cell tells a cooldown coroutine that the service is gone. subscriptions_ is declared
// last and so destroyed first, before the fields its handlers touch.
AdService::~AdService() {
  *self_ = nullptr;
  if (cooldownTask_) cooldownTask_->Stop();
}

void AdService::Subscribe() {
  auto& e = sdk_->Events;
  // Collects each connection in subscriptions_, which ties the handlers capturing this to the
  // service's lifetime.
  auto hook = [this](auto& event, auto handler) { subscriptions_ += event.Connect(std::move(handler)); };
  // The handler keeps only the text pointer, so callers must pass strings that live on, as the
  // literals below do.
  auto logOnly = [&](auto& event, const char* text) {
    hook(event, [text] { Info(text); });
  };
  auto logError = [&](auto& event, const char* text) {
    hook(event, [text](const sdk::AdError&) { Info(text); });
  };
  hook(e.RewardedVideoAvailabilityChanged, [this](bool available) { RewardedVideoAvailabilityChangedEvent(available); });
  hook(e.RewardedVideoAdRewarded, [this](const std::string& placement) { RewardedVideoAdRewardedEvent(placement); });
  hook(e.RewardedVideoAdShowFailed, [](const sdk::AdError& error) {
    Info("Rewarded Video Ad Show Failed. Error code = " + std::to_string(error.code) +
         ", Description = " + error.description);
  });
  logOnly(e.RewardedVideoAdOpened, "Rewarded Video Ad Opened");
  logOnly(e.RewardedVideoAdClicked, "Rewarded Video Ad Clicked");
  logOnly(e.RewardedVideoAdClosed, "Rewarded Video Ad Closed");
  logOnly(e.RewardedVideoAdStarted, "Rewarded Video Ad Started");
  logOnly(e.RewardedVideoAdEnded, "Rewarded Video Ad Ended");

  hook(e.InterstitialAdReady, [this] {
    Info("Interstitial Ad Ready");
    _interstitialAvailability = true;
  });
  logError(e.InterstitialAdLoadFailed, "Interstitial Ad Load Failed");
  logOnly(e.InterstitialAdShowSucceeded, "Interstitial Ad Show Succeeded");
  logError(e.InterstitialAdShowFailed, "Interstitial Ad Show Failed");
  logOnly(e.InterstitialAdClicked, "Interstitial Ad Clicked");
  hook(e.InterstitialAdOpened, [this] { InterstitialAdOpenedEvent(); });
  hook(e.InterstitialAdClosed, [this] { InterstitialAdClosedEvent(); });

  logOnly(e.BannerAdLoaded, "Banner Ad Loaded");
  logError(e.BannerAdLoadFailed, "Banner Ad Load Failed");
  logOnly(e.BannerAdClicked, "Banner Ad Clicked");
  logOnly(e.BannerAdScreenPresented, "Banner Ad Screen Presented");
  logOnly(e.BannerAdScreenDismissed, "Banner Ad Screen Dismissed");
  logOnly(e.BannerAdLeftApplication, "Banner Ad Left Application");
}

void AdService::SetOptions() {
  sdk_->SetNetworkStateTracking(true);
  // The length is 60 s but the running value starts at 0, so the first interstitial does not have
  // to wait.
  _interstitialAdCooldown = 60.0f;
  _interstitialAdCurrentCooldown = 0.0f;
}

void AdService::ShowRewarded(std::function<void()> callback) {
  // A refused request drops the new callback and leaves one still pending from an earlier show in
  // place.
  if (!_rewardedAvailability) {
    Info("Show Rewarded => Ad not ready");
    return;
  }
  // Stored before the show call, so a reward reported during that call already finds it. It
  // replaces any callback still pending.
  _rewardRewardCallback = std::move(callback);
  Info("Show Rewarded => Ad show. Callback = " + std::string(_rewardRewardCallback ? "set" : "null"));
  sdk_->ShowRewardedVideo();
}

void AdService::ShowInterstitial() {
  if (!_interstitialAvailability) {
    Info("Show Interstitial => Ad not ready");
  } else if (!(_interstitialAdCurrentCooldown > 0.0f)) {
    Info("Show Interstitial => Ad show");
    sdk_->ShowInterstitial();
  } else {
    Info("Show Interstitial => Ad cooldown = " + Number(_interstitialAdCurrentCooldown));
  }
}

void AdService::RewardedVideoAvailabilityChangedEvent(bool isAvailable) {
  Info("Rewarded Video Availability Changed => was " + Bool(_rewardedAvailability) + ", now = " + Bool(isAvailable));
  // Updated before the message goes out, so listeners that ask RewardedAvailability get the new
  // value.
  _rewardedAvailability = isAvailable;
  core::EventController::Invoke(core::EventMessage::RewardAdAvailabilityChange);
}

void AdService::RewardedVideoAdRewardedEvent(const std::string&) {
  if (!_rewardRewardCallback) {
    engine::Log::Warning(std::string(kTag) + "Rewarded Video Ad Rewarded. Callback = null");
    return;
  }
  Info("Rewarded Video Ad Rewarded. Callback = set");
  // One reward per show: a repeated report must not pay twice.
  auto callback = std::move(_rewardRewardCallback);
  // A moved-from std::function has an unspecified state, so it is emptied explicitly. This happens
  // before the call, so the callback may itself request another rewarded ad and store a new
  // callback.
  _rewardRewardCallback = nullptr;
  callback();
}

void AdService::InterstitialAdOpenedEvent() {
  Info("Interstitial Ad Opened");
  // The cooldown counts from the opening of the ad, not from its close.
  _interstitialAdCurrentCooldown = _interstitialAdCooldown;
  if (!(_interstitialAdCurrentCooldown > 0.0f)) return;
  // On the free host: the stops of a lost connection or a soft restart would
  // leave the cooldown standing for the rest of the run.
  if (cooldownTask_) cooldownTask_->Stop();
  // The previous countdown is stopped first; two running together would take off 2 per second.
  cooldownTask_ = core::CoroutineController::StartFreeCoroutine(InterstitialCooldownRoutine());
}

void AdService::InterstitialAdClosedEvent() {
  Info("Interstitial Ad Closed");
  sdk_->LoadInterstitial();
}

// Takes one off per second until the value is no longer above zero: from 60 it waits 60 times,
// then logs the end. A service destroyed meanwhile ends it without that log line.
engine::Routine AdService::InterstitialCooldownRoutine() {
  std::weak_ptr<AdService*> weak = self_;
  for (;;) {
    auto self = weak.lock();
    if (!self || !*self) co_return;
    if (!((*self)->_interstitialAdCurrentCooldown > 0.0f)) break;
    co_await engine::WaitForSecondsRealtime{1.0f};
    // The service may have been destroyed during the wait. The shared pointer held across it keeps
    // only the cell alive, so both the cell and the address in it are tested again.
    self = weak.lock();
    if (!self || !*self) co_return;
    (*self)->_interstitialAdCurrentCooldown -= 1.0f;
  }
  Info("Interstitial cooldown has ended");
}

}  // namespace services
