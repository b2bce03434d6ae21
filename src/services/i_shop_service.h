#pragma once

namespace services {

// The in-game-currency shop.
class IShopService {
 public:
  virtual ~IShopService() = default;
  virtual void ShowVip() = 0;
  virtual void ExchangeCurrency(int hardMoney) = 0;
  virtual void Dispose() = 0;
};

}  // namespace services
