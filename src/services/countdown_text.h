#pragma once

#include <cstdio>
#include <string>

namespace services {

// A countdown as "hh:mm:ss", written without a sign as a time span is; whole
// days are not shown (25 hours read 01:00:00).
inline std::string CountdownText(long long seconds) {
  if (seconds < 0) seconds = -seconds;
  char out[16];
  std::snprintf(out, sizeof out, "%02lld:%02lld:%02lld", (seconds / 3600) % 24, (seconds / 60) % 60, seconds % 60);
  return out;
}

}  // namespace services
