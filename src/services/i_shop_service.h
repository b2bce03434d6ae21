#pragma once

#include "interfaces/core/i_disposable.h"

namespace services {

// The in-game-currency shop.
class IShopService : public core::IDisposable {
 public:
  virtual void ShowVip() = 0;
  virtual void ExchangeCurrency(int hardMoney) = 0;
};

}  // namespace services
