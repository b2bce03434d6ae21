#pragma once

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/engine/component.h"
#include "platform/engine/object.h"
#include "platform/engine/subscriptions.h"
#include "platform/engine/transform.h"

namespace platform::realtime {
class IRealtimeClient;
}
namespace platform::ui {
class Label;
}

namespace race {

class CarController;

// Car key -> value, in standings order (smaller value, better place).
using Standings = std::vector<std::pair<std::string, double>>;

// What the standings read of a car.
struct StandingsCarState {
  int position = 0;             // track blocks entered
  bool isGameFinished = false;  // crossed the finish line
  bool isCarFallingDown = false;
  bool carHasFinished = false;  // the place marker's own flag
};

// Implemented by cars the standings can read (the race car does).
class IStandingsCar {
 public:
  virtual ~IStandingsCar() = default;
  virtual StandingsCarState GetStandingsState() const = 0;
};

// The suffix of the room master's own car key.
inline constexpr std::string_view kMasterKeySuffix = " #";

// The standings as the race protocol carries them: one JSON object whose
// members are the keys in order, each value written as the shortest text
// that reads back to the same single-precision number.
std::string StandingsToJson(const Standings& standings);
// Refuses (nullopt, logged) anything but an object of finite numbers; a
// repeated key keeps its first place and its last value.
std::optional<Standings> ParseStandingsJson(std::string_view text);

// The race standings and the local player's progress. The room's master
// ranks every car each frame by the distance it still has to drive; the
// others take over the table the master sends.
class PlayerPositionInRace final : public platform::engine::Component {
 public:
  template <class T>
  using Ref = platform::engine::WeakRef<T>;
  using Transform = platform::engine::Transform;

  // Scene wiring.
  Ref<platform::ui::Label> _textPos;
  std::vector<Ref<Transform>> _players;
  std::vector<Ref<Transform>> _calculatingPoints;
  // The room; nullptr races alone (always master, clock from the engine).
  platform::realtime::IRealtimeClient* _client = nullptr;
  // Reads a car; by default a component implementing IStandingsCar.
  std::function<std::optional<StandingsCarState>(const Transform& car)> carState;
  // Debug details of a bot's line ("behind = ..."), keyed by the standings key.
  std::function<std::string(const std::string& key)> botDetails;

  // State.
  Standings _curPositions;
  bool _isGameStarted = false;
  double _dist = 0.0;
  float _distForProgress = 0.0f;
  std::optional<Standings> SortedPositions;
  float startDist = 0.0f;
  float playerProgress = 0.0f;
  float _fullTrackDistance = 0.0f;

  std::vector<Ref<Transform>>& Players() { return _players; }
  std::vector<Ref<Transform>>& CalculatingPoints() { return _calculatingPoints; }
  void AddPlayer(Transform* car) { _players.emplace_back(car); }
  void AddCalculatingPoint(Transform* point) { _calculatingPoints.emplace_back(point); }

  // One frame's work: the master's ranking, then the label and the progress.
  void UpdateStandings();
  float GetCarProgress(const Transform* car);
  Transform* GetLeaderTransform() const;
  float GetRaceProgress() const { return playerProgress; }
  // The master's table received as JSON; a refused table changes nothing.
  // Keys of no car of this race are dropped.
  bool ReceiveStandings(std::string_view json);

  // The 1-based place of the car with this object name (either key form);
  // 0 when it has none.
  int PlaceOf(const std::string& objectName) const;
  // The key this client would give the car now.
  std::string KeyOf(const std::string& objectName) const;

  void OnGameStateChange(bool started) { _isGameStarted = started; }

 protected:
  void Start() override;
  void OnEnable() override;
  void OnDisable() override;
  void Update() override { UpdateStandings(); }

 private:
  bool IsMaster() const;
  double RoomTime() const;
  std::optional<StandingsCarState> StateOf(const Transform& car);
  // Metres from calculating point i to the last along the points, by i.
  const std::vector<double>& RemainingFrom();
  void ComputeStandings();
  void UpdateLabel();
  // "behind = ..., dist = ..., speed = ..., offset = ..." of the bot whose name holds `key`.
  std::string BotDetails(const std::string& key) const;
  void UpdateProgress();
  void EnsureFullDistance();
  std::vector<double> remaining_;
  Ref<Transform> lastPoint_;
  platform::engine::Vector3 lastAt_;
  std::vector<const Transform*> remainingOf_;
  std::vector<platform::engine::Vector3> pointAt_;
  // What reads each car, found once per car rather than every frame.
  struct Reader {
    Ref<Transform> car;
    Ref<platform::engine::Component> owner;
    const IStandingsCar* standings = nullptr;
    Ref<CarController> controller;
  };
  std::vector<Reader> readers_;
  // Last: its handler uses everything above.
  platform::engine::Subscriptions subscriptions_;
};

}  // namespace race
