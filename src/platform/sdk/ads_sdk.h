#pragma once

#include <cstdint>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "platform/engine/engine_event.h"

namespace platform::sdk {

enum class AdUnit { RewardedVideo, Interstitial, Banner };

struct AdError {
  int code = 0;
  std::string description;
};

// The events of an ads mediation service, raised on the main thread.
struct AdsSdkEvents {
  engine::EngineEvent<> RewardedVideoAdOpened, RewardedVideoAdClicked, RewardedVideoAdClosed,
      RewardedVideoAdStarted, RewardedVideoAdEnded;
  engine::EngineEvent<bool> RewardedVideoAvailabilityChanged;
  engine::EngineEvent<const std::string&> RewardedVideoAdRewarded;  // placement
  engine::EngineEvent<const AdError&> RewardedVideoAdShowFailed;

  engine::EngineEvent<> InterstitialAdReady, InterstitialAdShowSucceeded, InterstitialAdClicked,
      InterstitialAdOpened, InterstitialAdClosed;
  engine::EngineEvent<const AdError&> InterstitialAdLoadFailed, InterstitialAdShowFailed;

  engine::EngineEvent<> BannerAdLoaded, BannerAdClicked, BannerAdScreenPresented, BannerAdScreenDismissed,
      BannerAdLeftApplication;
  engine::EngineEvent<const AdError&> BannerAdLoadFailed;
};

// What the ad service needs of an ads mediation service. Main thread.
class IAdsSdk {
 public:
  virtual ~IAdsSdk() = default;
  virtual void Init(const std::string& appKey, AdUnit unit) = 0;
  virtual void ValidateIntegration() = 0;
  virtual void SetNetworkStateTracking(bool enabled) = 0;
  virtual void ShowRewardedVideo() = 0;
  virtual void ShowInterstitial() = 0;
  virtual void LoadInterstitial() = 0;

  AdsSdkEvents Events;
};

// An ad provider inside the game: an ad "shows" for a set time of real
// time and ends completed, skipped or failed, so the ad flows run without a
// network. Loads are filled at the fill rate; a show fails at the failure
// rate; a rewarded video is closed before its reward at the skip rate.
// Timers run on the engine's main-thread queue.
class LocalAdsSdk final : public IAdsSdk {
 public:
  struct Settings {
    double showSeconds = 3.0;
    double loadSeconds = 1.0;
    double fillRate = 1.0;
    double failureRate = 0.0;
    double skipRate = 0.0;
    std::uint32_t seed = 0;  // 0: seeded from the device
  };
  // The defaults, overridden by BLOCKDRIFT_ADS_SHOW_SECONDS, _LOAD_SECONDS,
  // _FILL_RATE, _FAILURE_RATE, _SKIP_RATE and _SEED.
  static Settings SettingsFromEnvironment();

  explicit LocalAdsSdk(Settings settings = SettingsFromEnvironment());
  ~LocalAdsSdk() override;

  void Init(const std::string& appKey, AdUnit unit) override;
  void ValidateIntegration() override;
  void SetNetworkStateTracking(bool) override {}
  void ShowRewardedVideo() override;
  void ShowInterstitial() override;
  void LoadInterstitial() override;

  bool RewardedReady() const { return rewardedReady_; }
  bool InterstitialReady() const { return interstitialReady_; }
  bool Showing() const { return showing_; }

 private:
  void After(double seconds, void (LocalAdsSdk::*step)());
  bool Draw(double rate);
  void LoadRewarded();
  void RewardedLoaded();
  void RewardedShown();
  void InterstitialLoaded();
  void InterstitialShown();
  void BannerLoaded();

  Settings settings_;
  std::mt19937 random_;
  std::shared_ptr<LocalAdsSdk*> self_;
  bool rewardedReady_ = false, interstitialReady_ = false, showing_ = false;
};

// A stand-in for tests: records the calls; the test raises Events itself.
class ScriptedAdsSdk final : public IAdsSdk {
 public:
  void Init(const std::string& appKey, AdUnit unit) override { inits.push_back({appKey, unit}); }
  void ValidateIntegration() override { ++validations; }
  void SetNetworkStateTracking(bool enabled) override { networkTracking = enabled; }
  void ShowRewardedVideo() override { ++rewardedShows; }
  void ShowInterstitial() override { ++interstitialShows; }
  void LoadInterstitial() override { ++interstitialLoads; }

  struct InitCall {
    std::string appKey;
    AdUnit unit;
  };
  std::vector<InitCall> inits;
  int validations = 0;
  bool networkTracking = false;
  int rewardedShows = 0, interstitialShows = 0, interstitialLoads = 0;
};

}  // namespace platform::sdk
