#pragma once

namespace platform::engine {
class Transform;
}

namespace race {
class CameraAnchor;
class CameraBoostEffect;
class CameraFollow;
class CameraShaker;
class LevelGenerator;
class PlayerPositionInRace;
class TrafficController;
}  // namespace race

namespace race::content {

// The race scene's actors beside the track: standings, traffic and the
// camera rig ("CustomizableCamera" carries the boost effect).
struct RaceActors {
  PlayerPositionInRace* standings = nullptr;
  TrafficController* traffic = nullptr;
  CameraAnchor* anchor = nullptr;
  CameraFollow* follow = nullptr;
  CameraBoostEffect* boost = nullptr;
  CameraShaker* shaker = nullptr;
};

// Builds them and wires them to the generator's hooks (calculating points,
// look targets, lanes, traffic spawns) when one is given.
RaceActors BuildRaceActors(LevelGenerator* generator);

// Points the cars' scene hooks at the actors: each starting car joins the
// standings (and, in the tutorial race, gets its hints); the local car leads
// the traffic and is followed by the camera; boosts, shakes, look targets and
// progress reach the camera and the standings. Hooks already set are kept
// and called first. The blocks' entry triggers let the camera move on.
void InstallRaceSceneHooks(const RaceActors& actors);

}  // namespace race::content
