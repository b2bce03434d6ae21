#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "multiplayer/room_session.h"
#include "platform/engine/component.h"
#include "platform/engine/routine.h"
#include "platform/engine/subscriptions.h"
#include "platform/realtime/realtime_callbacks.h"

namespace platform::realtime {
class IRealtimeClient;
}

namespace multiplayer {

// The waiting room: marks this client ready; the master writes the start
// order and, once every real player of the line-up is in and ready, closes
// the room and takes everyone into "RaceScene".
class WaitingRoomController final : public platform::engine::Component,
                                    public platform::realtime::RealtimeCallbacks {
 public:
  RoomSession session;
  int _menuSceneIndex = 1;
  int _playersCount = 0;
  bool _startingGame = false;

  struct PlaceHelper {
    std::int32_t exp = 0;
    std::int32_t ind = 0;
    float place = 0.0f;
  };

  void SetPlaces();
  std::vector<int> SetPositions() const;
  bool CheckReady() const;
  void StartGame();
  int GetPlayersCount() const;
  void OnConnectionFailed();
  void OnRoomDead(const std::string& errorCode);
  void OnDisconnected(platform::realtime::DisconnectCause cause) override;
  void OnApplicationPause(bool paused) override;
  void DelayCancel();

 protected:
  void Start() override;
  void OnDisable() override;

 private:
  void Fail(const std::string& kind);
  platform::engine::Routine WaitForPlayers();
  static platform::engine::Routine LoadLevel(platform::realtime::IRealtimeClient* client);
  platform::engine::Subscriptions subscriptions_;
  bool failed_ = false;
};

}  // namespace multiplayer
