#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "interfaces/services/matchmaking_start_data.h"
#include "platform/engine/injection.h"
#include "platform/engine/object.h"
#include "race/track_data.h"
#include "services/settings.h"

namespace platform::realtime {
class IRealtimeClient;
}
namespace race {
class CarController;
class GamePresenter;
class GameView;
class IRaceServerLink;
class LevelGenerator;
class PlayerPositionInRace;
class RaceContext;
class TrafficController;
}  // namespace race

namespace multiplayer {

class NorvanEventController;
class PlayersInstantiator;

// What one client's race scene is built with (its injection bindings).
struct RaceSceneContext {
  platform::realtime::IRealtimeClient* client = nullptr;
  race::IRaceServerLink* server = nullptr;
  services::Settings settings;
  // The scene's context; its bindings replace the wiring above where bound.
  platform::engine::DiContext* injection = nullptr;
  // The line-up; empty for the tutorial.
  services::MatchmakingStartData lineUp;
  std::string playerName = "Player";
  // The track description of a "TracksDesc" id; unset reads the tables.
  std::function<std::optional<race::LevelGenerationRoot>(int trackId)> descriptionSource;
  // A car was created on this client (for drivers and tests).
  std::function<void(race::CarController& car)> onCarCreated;
  // The race context of the scene built last (set by the builder); the
  // client's car factory hands it to the cars it makes.
  platform::engine::WeakRef<race::RaceContext> built;
};

// The race scene's components, once built.
struct RaceSceneObjects {
  platform::engine::WeakRef<race::RaceContext> context;
  platform::engine::WeakRef<race::LevelGenerator> generator;
  platform::engine::WeakRef<race::PlayerPositionInRace> standings;
  platform::engine::WeakRef<race::TrafficController> traffic;
  platform::engine::WeakRef<race::GamePresenter> presenter;
  platform::engine::WeakRef<race::GameView> view;
  platform::engine::WeakRef<PlayersInstantiator> spawner;
  platform::engine::WeakRef<NorvanEventController> events;
};

// Builds "RaceScene" into the scene being loaded, wired to `context`.
RaceSceneObjects BuildRaceScene(RaceSceneContext& context);
// Registers "RaceScene" (build index 2) with a builder for `context`, which
// must outlive the scene; `built` hears each build.
void RegisterRaceScene(RaceSceneContext& context, std::function<void(const RaceSceneObjects&)> built = {});
// The realtime client's object factory: cars get the race context of the
// scene `scenes` built last, car copies their initializer and state sync,
// traffic cars theirs. A car's driver id is taken only when `isLineUpId`
// (when set) knows it. `scenes` must outlive the client's object creation.
void InstallCarFactory(platform::realtime::IRealtimeClient& client, const RaceSceneContext& scenes,
                       std::function<bool(int id)> isLineUpId = {});

}  // namespace multiplayer
