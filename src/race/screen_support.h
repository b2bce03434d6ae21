#pragma once

#include <string_view>

namespace race {

// Prefix of the race screens' log lines.
inline constexpr std::string_view kScreensTag = "[RaceScreens] ";

// The signed-in game-server user id; 0 before the client library exists.
int SignedInUserId();

}  // namespace race
