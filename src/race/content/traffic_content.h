#pragma once

#include <string_view>

namespace race {
class LevelGenerator;
class PlayerPositionInRace;
class TrafficController;
}  // namespace race

namespace race::content {

// The traffic car's waypoint template (outside every pooled folder).
inline constexpr std::string_view kTrafficCarTargetPath = "Prefabs/Traffic/TrafficCarTarget";

// Registers the eight traffic car variants and the waypoint template.
void RegisterTrafficContent();

// The race scene's standings and traffic objects, wired to the generator's
// hooks (calculating points, lanes, traffic spawns).
struct RaceActors {
  PlayerPositionInRace* standings = nullptr;
  TrafficController* traffic = nullptr;
};
RaceActors BuildRaceActors(LevelGenerator* generator);

}  // namespace race::content
