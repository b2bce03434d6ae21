#pragma once

#include <optional>
#include <string_view>

namespace services {

// A leaderboard's time window; the value's name is the server's board id.
enum class LeaderboardPeriod { exp_7days = 0, exp_30days = 1, exp_90days = 2 };

constexpr std::string_view ToString(LeaderboardPeriod period) {
  switch (period) {
    case LeaderboardPeriod::exp_7days: return "exp_7days";
    case LeaderboardPeriod::exp_30days: return "exp_30days";
    case LeaderboardPeriod::exp_90days: return "exp_90days";
  }
  return "";
}

constexpr std::optional<LeaderboardPeriod> ParseLeaderboardPeriod(std::string_view name) {
  if (name == "exp_7days") return LeaderboardPeriod::exp_7days;
  if (name == "exp_30days") return LeaderboardPeriod::exp_30days;
  if (name == "exp_90days") return LeaderboardPeriod::exp_90days;
  return std::nullopt;
}

// One received board (built by the leaderboard service).
class Leaderdoard;

}  // namespace services
