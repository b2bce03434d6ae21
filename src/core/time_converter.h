#pragma once

#include <chrono>

namespace core {

class TimeConverter {
 public:
  // Seconds from `min` to `max`, at millisecond resolution. System-clock times are UTC.
  static float TimeDifference(std::chrono::system_clock::time_point max,
                              std::chrono::system_clock::time_point min);

  // Local wall-clock times are converted to UTC with the device's time zone first.
  static float TimeDifference(std::chrono::local_time<std::chrono::system_clock::duration> max,
                              std::chrono::local_time<std::chrono::system_clock::duration> min);

  static std::chrono::system_clock::time_point ToUniversal(
      std::chrono::local_time<std::chrono::system_clock::duration> local);
};

}  // namespace core
