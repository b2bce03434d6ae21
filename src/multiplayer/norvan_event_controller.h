#pragma once

#include <functional>
#include <set>
#include <string>
#include <vector>

#include "multiplayer/race_event_code.h"
#include "multiplayer/track_info_part.h"
#include "platform/engine/component.h"
#include "platform/engine/subscriptions.h"
#include "platform/engine/injection.h"
#include "platform/engine/object.h"
#include "platform/engine/routine.h"
#include "platform/realtime/realtime_callbacks.h"

namespace platform::realtime {
class IRealtimeClient;
}
namespace race {
class LevelGenerator;
class PlayerPositionInRace;
class TrafficController;
}  // namespace race
namespace services {
class Settings;
}

namespace multiplayer {

class PlayersInstantiator;

// The race's room events: the master hands its block map over (whole when
// small, always in chunks), counts who is ready and starts the race; the
// others rebuild the map and take over the standings. Every event is checked
// against its sender: map, start and standings only from the current master.
class NorvanEventController final : public platform::engine::Component,
                                   public platform::realtime::RealtimeCallbacks,
                                   public platform::engine::IInjectable {
 public:
  template <class T>
  using Ref = platform::engine::WeakRef<T>;
  static constexpr int NORVAN_MESSAGE_LENGHTMAX = 32768;
  static constexpr int STRING_CHUNK_LIMIT = 30000;
  // More chunks than this is no map of ours.
  static constexpr int MAX_TRACK_PARTS = 64;

  // ---- scene wiring
  platform::realtime::IRealtimeClient* client = nullptr;
  Ref<PlayersInstantiator> _playersInstantiator;
  services::Settings* _settings = nullptr;
  Ref<race::LevelGenerator> _levelGenerator;
  Ref<race::PlayerPositionInRace> _playerPositionInRace;
  Ref<race::TrafficController> _trafficController;
  // Where finishes and coins go; default: the bus ("PlayerIsFinished", "HideObject").
  std::function<void(const std::string& carName)> playerFinished;
  std::function<void(const std::string& coinId)> hideObject;
  // The master's map text; default: the generator's block map.
  std::function<std::string()> mapText;
  // A map was taken (after the generator, when there is one).
  std::function<void(const std::string& json)> mapApplied;
  // Whether a name is a car of this race; default: a car object of that name.
  std::function<bool(const std::string& carName)> isRaceCar;

  // ---- state
  std::set<int> readyMembers;
  bool mapReceived = false;
  std::vector<TrackInfoPart> trackParts;
  bool raceStartSent = false;
  bool raceStarted = false;
  int refusedEvents = 0;

  // The bound `Settings`; the scene's own components stay wired by its builder.
  void Inject(const platform::engine::DiContainer& container) override;

  void SendTrackInfoOld(const std::string& trackJson);
  void SendTrackInfo(const std::string& trackJson);
  static std::vector<std::string> SplitString(const std::string& inputString, std::size_t chunkSize);
  void OnMapBlockReceived(const std::string& trackPartJson);
  bool IsThisTrackPartAlreadyReceived(const TrackInfoPart& trackPart) const;
  void ReconstructTrackJson();

  void OnEvent(const platform::realtime::EventData& event) override;
  void OnPlayerLeftRoom(const platform::realtime::Player& player) override;
  void OnMasterClientSwitched(const platform::realtime::Player& newMaster) override;

 protected:
  void Start() override;
  void OnEnable() override;
  void OnDisable() override;

 private:
  platform::engine::Routine SendMapWhenBuilt();
  bool FromMaster(const platform::realtime::EventData& event) const;
  void Refuse(const platform::realtime::EventData& event, const std::string& why);
  void ApplyMap(const std::string& json);
  void TryStartRace();
  void OnRaceStart();
  platform::engine::Subscriptions subscriptions_;
};

}  // namespace multiplayer
