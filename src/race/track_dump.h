#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "race/track_data.h"

namespace race {

class LevelGenerator;

// The description of a "TracksDesc" row from the design tables shipped with
// the application (the built-in copy), or nullopt.
std::optional<LevelGenerationRoot> BuiltInTrackDescription(int trackId);

// The generated block map, one entry a line, and a top-down picture of the
// laid-out track (north up): road, block numbers, corners, coins, boost
// pads, barriers, blocker, cones and the finish line.
std::string DumpTrack(const LevelGenerator& generator);

// Builds track `which` ("tutorial" or a "TracksDesc" id) in the current
// engine with the race content and returns the dump; nullopt (with the
// reason in `error`) when it cannot.
std::optional<std::string> GenerateTrackDump(std::string_view which, std::string& error);

}  // namespace race
