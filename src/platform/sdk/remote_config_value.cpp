/*
 * Reads a stored text as a boolean, integer or double at the moment of asking. Surrounding space
 * is ignored, and the number readers share ParseDouble, with LongValue trying exact integer text
 * first.
 */
#include "platform/sdk/remote_config_value.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <cmath>
#include <limits>
#include <string_view>

namespace platform::sdk {

namespace {

std::string_view Trim(std::string_view s) {
  while (!s.empty() && std::isspace(static_cast<unsigned char>(s.front()))) s.remove_prefix(1);
  while (!s.empty() && std::isspace(static_cast<unsigned char>(s.back()))) s.remove_suffix(1);
  return s;
}

bool ParseDouble(std::string_view s, double& out) {
  s = Trim(s);
  // from_chars does not accept a leading plus sign.
  if (!s.empty() && s.front() == '+') s.remove_prefix(1);
  const char* end = s.data() + s.size();
  auto [ptr, ec] = std::from_chars(s.data(), end, out);
  // The whole text must be used up, so "12abc" is no number.
  return ec == std::errc() && ptr == end && !s.empty();
}

}  // namespace

bool RemoteConfigValue::BooleanValue() const {
  std::string lower(Trim(text_));
  std::transform(lower.begin(), lower.end(), lower.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return lower == "true" || lower == "1" || lower == "yes" || lower == "on";
}

std::int64_t RemoteConfigValue::LongValue() const {
  std::string_view s = Trim(text_);
  if (!s.empty() && s.front() == '+') s.remove_prefix(1);
  std::int64_t value = 0;
  const char* end = s.data() + s.size();
  auto [ptr, ec] = std::from_chars(s.data(), end, value);
  // Whole integers return here because a double cannot hold all of them exactly beyond 2^53. "1e3"
  // and "-2.9" go on and give 1000 and -2.
  if (ec == std::errc() && ptr == end && !s.empty()) return value;
  double d = 0.0;
  if (!ParseDouble(text_, d) || !std::isfinite(d)) return 0;
  // As a double the maximum rounds up to 2^63, already out of range, so >= keeps the cast below
  // defined.
  if (d >= static_cast<double>(std::numeric_limits<std::int64_t>::max()))
    return std::numeric_limits<std::int64_t>::max();
  if (d <= static_cast<double>(std::numeric_limits<std::int64_t>::min()))
    return std::numeric_limits<std::int64_t>::min();
  return static_cast<std::int64_t>(d);
}

double RemoteConfigValue::DoubleValue() const {
  double d = 0.0;
  return ParseDouble(text_, d) ? d : 0.0;
}

}  // namespace platform::sdk
