#pragma once

#include <functional>

namespace services {

// Rewarded and interstitial ads.
class IAdService {
 public:
  virtual ~IAdService() = default;
  virtual bool InterstitialAvailability() const = 0;
  virtual bool RewardedAvailability() const = 0;
  // Without an available ad: logged, and the callback is never called.
  virtual void ShowRewarded(std::function<void()> callback) = 0;
  virtual void ShowInterstitial() = 0;
  virtual void Dispose() = 0;
};

}  // namespace services
