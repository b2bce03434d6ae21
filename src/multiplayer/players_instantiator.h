#pragma once

#include <cstdint>
#include <functional>
#include <initializer_list>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "interfaces/services/matchmaking_start_data.h"
#include "platform/engine/component.h"
#include "platform/engine/subscriptions.h"
#include "platform/engine/object.h"
#include "platform/engine/routine.h"
#include "platform/realtime/realtime_callbacks.h"
#include "race/bot_behaviour.h"

namespace platform::realtime {
class IRealtimeClient;
}
namespace race {
class CarController;
class TrafficController;
}  // namespace race

namespace multiplayer {

// "Car <model>" template names, each model repeated its count of times.
inline std::vector<std::string> CarList(std::initializer_list<std::pair<const char*, int>> models) {
  std::vector<std::string> out;
  for (const auto& [model, count] : models)
    for (int i = 0; i < count; ++i) out.push_back(std::string("Car ") + model);
  return out;
}

// A car to spawn: its template name, paint and driving multipliers.
struct SpawnCar {
  std::string templateName = "Car Hatch";
  int colorId = 0;
  float speed = 1.0f;
  float accel = 1.0f;
  float handling = 1.0f;
};

// Creates the racers' cars as network objects: every client its own car,
// the master the bots when the race starts. Reads the start places the
// waiting room wrote, tags the cars and points the camera at the local one.
class PlayersInstantiator final : public platform::engine::Component, public platform::realtime::RealtimeCallbacks {
 public:
  template <class T>
  using Ref = platform::engine::WeakRef<T>;
  using Transform = platform::engine::Transform;
  static constexpr const char* kCarFolder = "NorvanPrefabs/CarVariants/";

  // ---- scene wiring
  platform::realtime::IRealtimeClient* client = nullptr;
  std::vector<Ref<Transform>> _raceSpawnPoints, _tutorialSpawnPoints, _firstRaceSpawnPoints, _secondRaceSpawnPoints;
  std::vector<Ref<Transform>> _spawnPoints;
  Ref<Transform> _cameraFollow;
  Ref<race::TrafficController> _trafficController;
  // Where the camera looks (the camera anchor's car).
  std::function<void(Transform* car)> setCameraCar;
  // The line-up, the player's selected car, display name, user id, won races
  // and level; defaults read the facades, or a lone default car without them.
  std::function<services::MatchmakingStartData()> lineUp;
  std::function<SpawnCar()> selectedCar;
  std::function<std::string()> playerName;
  std::function<std::int32_t()> userId;
  std::function<int()> raceVictory;
  std::function<int()> playerLevel;
  // The tutorial's own car and its two opponents (the garage's tutorial cars).
  SpawnCar tutorialUserCar{"Car Rally", 5, 0.9f, 0.7f, 0.7f};
  std::vector<SpawnCar> opponentsCars{{"Car Coupe", 9}, {"Car Muscle", 14}};
  // botsSpeedMax of the track row; nullopt without one (default: the Tracks table).
  std::function<std::optional<float>(int trackId)> botsSpeedMaxOf;
  // A car of the player's garage for bots among several real players.
  std::function<std::string()> randomCarName;
  // A car was created here (the local car, a bot, a tutorial opponent).
  std::function<void(race::CarController& car)> onCarCreated;

  // ---- state
  bool tutorialRace = false;
  std::vector<int> places{1, 0, 2, 3};
  int trackId = -99;
  int carId = -99;
  bool _oneRealPlayer = false;
  std::vector<std::string> LeaderCars{"Car Hatch"}, DefaultCars{"Car Hatch"}, BehindCars{"Car Hatch"};
  // Bot cars per level tier (below 5, 10, 15, then the rest); repeats weight the draw.
  std::vector<std::string> LeaderCarsLowLevel = CarList({{"Coupe", 2}, {"Sedan", 3}});
  std::vector<std::string> DefaultCarsLowLevel = CarList({{"Hatch", 4}, {"Coupe", 4}, {"Sedan", 1}});
  std::vector<std::string> BehindCarsLowLevel = CarList({{"Hatch", 8}, {"Coupe", 3}});
  std::vector<std::string> LeaderCarsMidLevel = CarList({{"Rally", 8}, {"Muscle", 6}, {"Sedan", 4}});
  std::vector<std::string> DefaultCarsMidLevel = CarList({{"Sedan", 5}, {"Rally", 4}, {"Coupe", 2}});
  std::vector<std::string> BehindCarsMidLevel = CarList({{"Coupe", 4}, {"Sedan", 4}});
  std::vector<std::string> LeaderCarsNormalLevel = CarList({{"Muscle", 6}, {"GT", 5}, {"Rally", 2}});
  std::vector<std::string> DefaultCarsNormalLevel = CarList({{"Rally", 5}, {"Muscle", 4}, {"Sedan", 2}});
  std::vector<std::string> BehindCarsNormalLevel = CarList({{"Sedan", 6}, {"Rally", 5}});
  std::vector<std::string> LeaderCarsHighLevel = CarList({{"Super", 3}, {"Proto", 2}, {"GT", 2}});
  std::vector<std::string> DefaultCarsHighLevel = CarList({{"GT", 5}, {"Super", 3}, {"Muscle", 2}});
  std::vector<std::string> BehindCarsHighLevel = CarList({{"Muscle", 7}, {"GT", 6}});
  bool localCarCreated = false;
  bool botsCreated = false;

  void SetDifficultyLevel();
  void SetOnePlayer();
  void GetPlaces();
  void StartCreateBots();
  static race::BotBehaviourType GetBotBehaviourByTrelkInd(int id);
  std::string GetCarByBotBehaviour(race::BotBehaviourType behaviourType);
  float GetBotCarSpeedMulti() const;
  static void SetTagRecursively(platform::engine::GameObject* obj, const std::string& tag);
  static void SetLayerRecursively(platform::engine::GameObject* obj, int layer);
  // Paints a car body with a palette colour: its renderer's texture moves to
  // the colour's column, and a pair of door children with it. False (and
  // nothing painted) for a colour outside the palette.
  static bool SetCarColor(platform::engine::GameObject* body, int colorInd);
  // Spawn point of a racer slot, or nullptr when the slot has none (checked).
  Transform* SpawnPointOf(std::size_t slot) const;

  void OnRoomPropertiesUpdate(const platform::realtime::Properties& changed) override;

 protected:
  void Start() override;
  void OnEnable() override;
  void OnDisable() override;

 private:
  platform::engine::Routine CreatePlayer();
  platform::engine::Routine CreateBots();
  void CreateTutorialOpponents();
  bool PlacesWritten() const { return !(places.size() >= 2 && places[0] == 0 && places[1] == 0); }
  services::MatchmakingStartData LineUp() const;
  SpawnCar SelectedCar() const;
  int RaceVictory() const;
  int PlayerLevel() const;
  std::string RandomGarageCar() const;
  platform::engine::Subscriptions subscriptions_;
  bool creatingPlayer_ = false;
};

}  // namespace multiplayer
