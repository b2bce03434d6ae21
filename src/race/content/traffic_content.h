#pragma once

#include <string_view>

namespace race::content {

// The traffic car's waypoint template (outside every pooled folder).
inline constexpr std::string_view kTrafficCarTargetPath = "Prefabs/Traffic/TrafficCarTarget";

// Registers the eight traffic car variants and the waypoint template.
void RegisterTrafficContent();

}  // namespace race::content
