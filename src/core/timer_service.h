#pragma once

#include <cstdint>

namespace core {

// Placeholder for a server clock: it reports a fixed time and no remaining time.
class TimerService {
 public:
  static constexpr int64_t kPlaceholderTime = 46546546546;

  int64_t ServerTime() const { return server_time_; }
  void GetServerTime() { server_time_ = kPlaceholderTime; }
  int64_t GetRemainingTime() const { return 0; }

 private:
  int64_t server_time_ = kPlaceholderTime;
};

}  // namespace core
