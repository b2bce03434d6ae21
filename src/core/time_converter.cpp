/*
 * Measures the gap between two moments in seconds. Local times first pass through ToUniversal,
 * which splits off the fraction, lets mktime apply the zone and adds the fraction back, and then
 * use the system-clock overload.
 */
#include "core/time_converter.h"

#include <ctime>

namespace core {

float TimeConverter::TimeDifference(std::chrono::system_clock::time_point max,
                                    std::chrono::system_clock::time_point min) {
  using std::chrono::duration_cast;
  using std::chrono::milliseconds;
  // Each side is cut to whole milliseconds since the epoch before subtracting.
  const long long max_ms = duration_cast<milliseconds>(max.time_since_epoch()).count();
  const long long min_ms = duration_cast<milliseconds>(min.time_since_epoch()).count();
  // Subtracting integers first keeps the large epoch values out of float; a min later than max
  // gives a negative result. For 1.9996 s and 0.0004 s this is 1999 - 0, so 1.999.
  return static_cast<float>(static_cast<double>(max_ms - min_ms) / 1000.0);
}

float TimeConverter::TimeDifference(
    std::chrono::local_time<std::chrono::system_clock::duration> max,
    std::chrono::local_time<std::chrono::system_clock::duration> min) {
  return TimeDifference(ToUniversal(max), ToUniversal(min));
}

std::chrono::system_clock::time_point TimeConverter::ToUniversal(
    std::chrono::local_time<std::chrono::system_clock::duration> local) {
  using namespace std::chrono;
  // mktime knows the device zone (and its daylight saving) for whole seconds; the
  // fraction carries over unchanged.
  const auto secs = floor<seconds>(local);
  // floor rounds down before the epoch too, so the fraction is never negative.
  const auto fraction = local - secs;
  const auto days_part = floor<days>(secs);
  const year_month_day ymd{days_part};
  const hh_mm_ss<seconds> hms{secs - days_part};
  std::tm tm{};
  // tm counts years from 1900 and months from zero: March 2024 is stored as 124 and 2.
  tm.tm_year = static_cast<int>(ymd.year()) - 1900;
  tm.tm_mon = static_cast<int>(static_cast<unsigned>(ymd.month())) - 1;
  tm.tm_mday = static_cast<int>(static_cast<unsigned>(ymd.day()));
  tm.tm_hour = static_cast<int>(hms.hours().count());
  tm.tm_min = static_cast<int>(hms.minutes().count());
  tm.tm_sec = static_cast<int>(hms.seconds().count());
  // A negative value makes mktime work out daylight saving for that date itself.
  tm.tm_isdst = -1;
  const std::time_t t = std::mktime(&tm);
  return system_clock::from_time_t(t) + duration_cast<system_clock::duration>(fraction);
}

}  // namespace core
