#pragma once

#include <string>

#include "platform/engine/component.h"
#include "platform/engine/injection.h"
#include "platform/engine/object.h"
#include "platform/engine/routine.h"
#include "platform/engine/subscriptions.h"
#include "platform/realtime/realtime_callbacks.h"

namespace platform::realtime {
class IRealtimeClient;
}
namespace services {
class Settings;
}

namespace multiplayer {

// The development lobby's nickname and bots screen.
class LobbyManager final : public platform::engine::Component, public platform::engine::IInjectable {
 public:
  platform::realtime::IRealtimeClient* client = nullptr;
  services::Settings* _settings = nullptr;
  bool toggle = true;
  std::string nickname;

  void Inject(const platform::engine::DiContainer& container) override;
  void OnToggleValueChanged();
  void SetNickname();

 protected:
  void Start() override;
};

// The older development lobby: quick start joins any open room, else
// creates "Room" + a number; refusals are retried once a frame, a bounded
// number of times, then the quick start shows again.
class LobbyController final : public platform::engine::Component, public platform::realtime::RealtimeCallbacks {
 public:
  static constexpr int MAX_ROOM_TRIES = 10;
  platform::realtime::IRealtimeClient* client = nullptr;
  platform::engine::WeakRef<platform::engine::GameObject> _quickStartButton;
  platform::engine::WeakRef<platform::engine::GameObject> _quickCancelButton;
  int _roomSize = 4;
  int roomTries = 0;

  void QuickStart();
  void QuickCancel();
  void CreateRoom();
  void OnConnectedToMaster() override;
  void OnDisconnected(platform::realtime::DisconnectCause cause) override;
  void OnJoinRandomFailed(platform::realtime::ErrorCode code, const std::string& message) override;
  void OnCreateRoomFailed(platform::realtime::ErrorCode code, const std::string& message) override;
  void OnJoinedRoom() override { roomTries = 0; }

 protected:
  void OnEnable() override;
  void OnDisable() override;

 private:
  void Retry();
  platform::engine::Routine CreateNextFrame();
  void ShowQuickStart(bool show);
  platform::engine::Subscriptions subscriptions_;
};

// Loads the waiting room as the only scene once in a room.
class JoinRoomController final : public platform::engine::Component, public platform::realtime::RealtimeCallbacks {
 public:
  platform::realtime::IRealtimeClient* client = nullptr;
  std::string waitingRoomScene = "WaitingRoomScene";
  void OnJoinedRoom() override;

 protected:
  void OnEnable() override;
  void OnDisable() override;

 private:
  platform::engine::Subscriptions subscriptions_;
};

}  // namespace multiplayer
