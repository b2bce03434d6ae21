#pragma once

#include <string_view>

namespace race::content {

// The traffic car's waypoint template (outside every pooled folder).
inline constexpr std::string_view kTrafficCarTargetPath = "Prefabs/Traffic/TrafficCarTarget";

// The tutorial track's scripted triggers (the generator's tutorial object).
inline constexpr std::string_view kTutorialTriggersPath = "Prefabs/Tutorial/TutorialTriggers";

// Registers the eight traffic car variants, the waypoint template and the
// tutorial's trigger object.
void RegisterTrafficContent();

}  // namespace race::content
