#pragma once

#include <string>

#include "multiplayer/room_session.h"
#include "platform/engine/component.h"
#include "platform/engine/injection.h"
#include "platform/engine/routine.h"
#include "platform/engine/subscriptions.h"
#include "platform/realtime/realtime_callbacks.h"

namespace multiplayer {

// Puts this client into the race's realtime room: the server room's owner
// creates it, the others join it, failed attempts are retried, and the
// waiting room loads once in. Lost connections and a dead server room end in
// the connection-lost popup and the way back to the menu.
class RaceLoader final : public platform::engine::Component,
                         public platform::realtime::RealtimeCallbacks,
                         public platform::engine::IInjectable {
 public:
  static constexpr int kRoomEnterTries = 50;
  static constexpr float kRetrySeconds = 0.1f;
  static constexpr float kJoinerDelaySeconds = 3.0f;

  RoomSession session;
  std::string waitingRoomScene = "WaitingRoomScene";

  std::string roomName;
  bool roomOwner = false;
  // Presented when creating or joining: the hub admits only the matched.
  std::string roomTicket;
  int roomEnterTryCounter = kRoomEnterTries;
  bool started = false;
  bool failed = false;

  void Inject(const platform::engine::DiContainer& container) override;
  void OnConnectedToMaster() override;
  void QuickStart();
  void CreateRoom();
  void JoinRoom();
  void OnCreateRoomFailed(platform::realtime::ErrorCode code, const std::string& message) override;
  void OnJoinRoomFailed(platform::realtime::ErrorCode code, const std::string& message) override;
  void OnJoinedRoom() override;
  void OnDisconnected(platform::realtime::DisconnectCause cause) override;
  void OnConnectionFailed();
  void OnRoomDead(const std::string& errorCode);
  void OnApplicationPause(bool paused) override;

  // The room's name for a line-up's room id.
  static std::string RoomNameFor(const std::string& lineUpRoomName, bool testMode);

 protected:
  void Start() override;
  void OnDisable() override;

 private:
  void Fail(const std::string& kind);
  platform::engine::Routine RecreateRoom();
  platform::engine::Routine RejoinRoom();
  platform::engine::Routine DelaySceneLoadRoutine();
  platform::engine::Subscriptions subscriptions_;
};

}  // namespace multiplayer
