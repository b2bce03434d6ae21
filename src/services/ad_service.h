#pragma once

#include <functional>
#include <memory>
#include <string>

#include "core/coroutine_task.h"
#include "platform/engine/routine.h"
#include "platform/engine/subscriptions.h"
#include "platform/sdk/ads_sdk.h"
#include "interfaces/services/i_ad_service.h"

namespace services {

// The one gateway to the ads service: rewarded videos pay for the game's
// speed-ups, interstitials keep a 60 s cooldown. Main thread only.
class AdService : public IAdService {
 public:
  static constexpr const char* LOCATION_INSERT_MATERIAL = "";
  static constexpr const char* LOCATION_UPGRADE_CAR_BOOST = "";
  static constexpr const char* LOCATION_CHEST_UNLOCK_BOOST = "";
  static constexpr const char* LOCATION_ENERGY_RESTORE = "";
  static constexpr const char* LOCATION_CHEST_OPEN_LOOSE = "";

  // The ads service the next AdService starts; by default the local
  // provider. The key comes from BLOCKDRIFT_ADS_APP_KEY unless set here.
  static void SetSdk(std::shared_ptr<platform::sdk::IAdsSdk> sdk);
  static void SetApiKey(std::string key);
  static void ResetProcessState();

  AdService();
  ~AdService() override;

  bool InterstitialAvailability() const override { return _interstitialAvailability; }
  bool RewardedAvailability() const override { return _rewardedAvailability; }
  void ShowRewarded(std::function<void()> callback) override;
  void ShowInterstitial() override;
  void Dispose() override {}

  float InterstitialCooldownLeft() const { return _interstitialAdCurrentCooldown; }
  platform::sdk::IAdsSdk& Sdk() { return *sdk_; }

 private:
  static const std::string& ApiKey();
  void Subscribe();
  void SetOptions();
  void OnApplicationPause(bool) {}
  void RewardedVideoAvailabilityChangedEvent(bool isAvailable);
  void RewardedVideoAdRewardedEvent(const std::string& placement);
  void InterstitialAdOpenedEvent();
  void InterstitialAdClosedEvent();
  platform::engine::Routine InterstitialCooldownRoutine();

  std::shared_ptr<platform::sdk::IAdsSdk> sdk_;
  bool _rewardedAvailability = false;
  bool _interstitialAvailability = false;
  std::function<void()> _rewardRewardCallback;
  float _interstitialAdCooldown = 60.0f;
  float _interstitialAdCurrentCooldown = 0.0f;
  std::shared_ptr<core::CoroutineTask> cooldownTask_;
  std::shared_ptr<AdService*> self_;
  // The provider's reports call in unguarded: they must end with this service.
  platform::engine::Subscriptions subscriptions_;
};

}  // namespace services
