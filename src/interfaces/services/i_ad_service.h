#pragma once

#include <functional>

#include "interfaces/core/i_disposable.h"

namespace services {

// Rewarded and interstitial ads.
class IAdService : public core::IDisposable {
 public:
  virtual bool InterstitialAvailability() const = 0;
  virtual bool RewardedAvailability() const = 0;
  // Without an available ad: logged, and the callback is never called.
  virtual void ShowRewarded(std::function<void()> callback) = 0;
  virtual void ShowInterstitial() = 0;
};

}  // namespace services
