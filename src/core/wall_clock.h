#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace core {

// The device's calendar time (UTC), replaceable so tests can set the date.
class WallClock {
 public:
  using TimePoint = std::chrono::system_clock::time_point;

  static TimePoint Now();
  // Whole Unix seconds now (truncated).
  static std::int64_t UnixSeconds();
  // nullptr: the system clock.
  static void Set(std::function<TimePoint()> now);

  // ISO 8601 in UTC, "2021-07-04T10:15:00Z".
  static std::string ToIso8601(TimePoint time);
  // Reads what ToIso8601 writes; nullopt for anything else.
  static std::optional<TimePoint> FromIso8601(std::string_view text);
};

}  // namespace core
