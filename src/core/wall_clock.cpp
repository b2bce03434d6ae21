/*
 * Provides one replaceable clock and converts times to and from a fixed UTC text form. Now calls
 * the function stored by Set, or the system clock while none is stored, and UnixSeconds reads Now,
 * so one Set changes both. ToIso8601 drops the fraction, so a round trip through FromIso8601 comes
 * back in whole seconds.
 */
#include "core/wall_clock.h"

#include <cstdio>

namespace core {

namespace {
std::function<WallClock::TimePoint()>& Source() {
  static std::function<WallClock::TimePoint()> source;
  return source;
}
}  // namespace

WallClock::TimePoint WallClock::Now() {
  if (const auto& source = Source()) return source();
  return std::chrono::system_clock::now();
}

std::int64_t WallClock::UnixSeconds() {
  return std::chrono::duration_cast<std::chrono::seconds>(Now().time_since_epoch()).count();
}

// An empty function brings the system clock back.
void WallClock::Set(std::function<TimePoint()> now) { Source() = std::move(now); }

std::string WallClock::ToIso8601(TimePoint time) {
  using namespace std::chrono;
  const auto secs = floor<seconds>(time);
  const auto day = floor<days>(secs);
  const year_month_day ymd{day};
  const hh_mm_ss<seconds> hms{secs - day};
  char buf[32];
  std::snprintf(buf, sizeof buf, "%04d-%02u-%02uT%02d:%02d:%02dZ", static_cast<int>(ymd.year()),
                static_cast<unsigned>(ymd.month()), static_cast<unsigned>(ymd.day()),
                static_cast<int>(hms.hours().count()), static_cast<int>(hms.minutes().count()),
                static_cast<int>(hms.seconds().count()));
  return buf;
}

std::optional<WallClock::TimePoint> WallClock::FromIso8601(std::string_view text) {
  using namespace std::chrono;
  // The length is tested first, which keeps the fixed indexes in range; the one accepted shape is
  // "2024-03-05T07:08:09Z".
  if (text.size() != 20 || text[4] != '-' || text[7] != '-' || text[10] != 'T' || text[13] != ':' ||
      text[16] != ':' || text[19] != 'Z')
    return std::nullopt;
  // Takes digits only, so a sign or a space inside a field fails the parse.
  auto number = [&](std::size_t at, std::size_t len, int& out) {
    out = 0;
    for (std::size_t i = at; i < at + len; ++i) {
      if (text[i] < '0' || text[i] > '9') return false;
      out = out * 10 + (text[i] - '0');
    }
    return true;
  };
  int y, mo, d, h, mi, s;
  if (!number(0, 4, y) || !number(5, 2, mo) || !number(8, 2, d) || !number(11, 2, h) || !number(14, 2, mi) ||
      !number(17, 2, s))
    return std::nullopt;
  const year_month_day ymd{year{y}, month{static_cast<unsigned>(mo)}, day{static_cast<unsigned>(d)}};
  // ok() turns down dates such as 30 February; a leap second written as 60 is refused as well.
  if (!ymd.ok() || h > 23 || mi > 59 || s > 59) return std::nullopt;
  return time_point_cast<system_clock::duration>(sys_days{ymd} + hours{h} + minutes{mi} + seconds{s});
}

}  // namespace core
