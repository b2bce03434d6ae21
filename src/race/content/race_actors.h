#pragma once

namespace platform::engine {
class GameObject;
class Transform;
}  // namespace platform::engine

namespace race {
class CameraAnchor;
class CameraBoostEffect;
class CameraFollow;
class CameraShaker;
class LevelGenerator;
class PlayerPositionInRace;
class RaceContext;
class TrafficController;
}  // namespace race

namespace race::content {

// The race camera rig: the anchor with its first look target and the
// camera ("CustomizableCamera") with the follow, boost and shake parts.
struct RaceCamera {
  CameraAnchor* anchor = nullptr;
  CameraFollow* follow = nullptr;
  CameraBoostEffect* boost = nullptr;
  CameraShaker* shaker = nullptr;
  // The tutorial's hints need its trigger object on the track.
  bool tutorialHints = false;
};
// Uses `camera` (or the scene's "CustomizableCamera", or a new one) as the
// camera; queues the generator's look targets on the anchor when given.
RaceCamera BuildRaceCamera(LevelGenerator* generator, platform::engine::GameObject* camera = nullptr);

// Points the race context's hooks at the camera and gives cars their drivers:
// the local car is followed; bots get the bot driver and profiles; in the
// tutorial race (with its triggers) every car gets its hints. Boosts, shakes and look targets
// reach the camera, and the blocks' entry triggers let it move on. Hooks
// already set are kept and called first.
void InstallCameraAndDrivers(const RaceCamera& camera, RaceContext& context);

// The race scene's actors beside the track: standings, traffic and camera.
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

// InstallCameraAndDrivers, and besides: the context's standings are the
// actors' (unless set), each starting car joins them, the local car leads
// the traffic, and progress comes from the standings.
void InstallRaceActors(const RaceActors& actors, RaceContext& context);

}  // namespace race::content
