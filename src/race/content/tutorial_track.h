#pragma once

#include <string_view>

namespace race::content {

// The tutorial race's variant ("TutorialTrack.json"), also the fallback of
// any race whose description cannot be used: four corners, then the straight.
inline constexpr std::string_view kTutorialTrackJson = R"({"trackNodes": [
 {"width": [3], "mods": ["CornerA"], "accelData": {"state": false}},
 {"width": [3], "mods": ["CornerA"], "accelData": {"state": false}},
 {"width": [3], "mods": ["CornerA"], "accelData": {"state": false}},
 {"width": [3], "mods": ["CornerA"], "accelData": {"state": true}},
 {"width": [3], "mods": ["PreFinish"], "expData": {"state": false}, "accelData": {"state": false}}]}
)";

}  // namespace race::content
