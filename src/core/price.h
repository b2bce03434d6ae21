#pragma once

#include <cstdint>

namespace core {

// A price in one of the two in-game currencies.
struct Price {
  int32_t SoftValue = 0;
  int32_t HardValue = 0;

  Price() = default;
  Price(int32_t soft, int32_t hard) { SetValue(soft, hard); }
  Price(int32_t value, bool currency_hard) { SetValue(value, currency_hard); }

  void SetValue(int32_t soft, int32_t hard) {
    SoftValue = soft;
    HardValue = hard;
  }
  void SetValue(int32_t value, bool currency_hard) {
    SoftValue = currency_hard ? 0 : value;
    HardValue = currency_hard ? value : 0;
  }

  // A price with no soft part counts as hard, so Price(0, 0) is hard.
  bool IsCurrencyHard() const { return HardValue > 0 || SoftValue <= 0; }
};

}  // namespace core
