#pragma once

#include <functional>
#include <string>

#include "platform/engine/component.h"
#include "platform/engine/subscriptions.h"
#include "platform/engine/injection.h"
#include "platform/engine/routine.h"
#include "platform/realtime/realtime_callbacks.h"

namespace platform::realtime {
class IRealtimeClient;
}
namespace services {
class Settings;
}

namespace multiplayer {

// The tutorial's loader: an offline room of its own, then "RaceScene" at once.
class TutorialRaceLoader final : public platform::engine::Component,
                                 public platform::realtime::RealtimeCallbacks,
                                 public platform::engine::IInjectable {
 public:
  // Refusals are retried once a frame, this many times in all.
  static constexpr int MAX_ROOM_TRIES = 10;

  platform::realtime::IRealtimeClient* client = nullptr;
  services::Settings* _settings = nullptr;
  std::string playerName = "Player";
  // Tutorial preparation stages (analytics); default: logged.
  std::function<void(const std::string& stage)> castTutorialPrepare;
  // After the last refused try. Default: the connection-lost popup with the
  // MMERROR texts, its button soft-restarting.
  std::function<void()> onRoomFailed;

  std::string roomName;
  bool roomHasCreated = false;
  int roomTries = 0;

  void Inject(const platform::engine::DiContainer& container) override;
  void QuickStart();
  void CreateRoom();
  void JoinRoom();

  void OnConnectedToMaster() override;
  void OnCreateRoomFailed(platform::realtime::ErrorCode code, const std::string& message) override;
  void OnJoinRoomFailed(platform::realtime::ErrorCode code, const std::string& message) override;
  void OnJoinedRoom() override;

 protected:
  void Start() override;
  void OnDisable() override;

 private:
  void Stage(const std::string& stage);
  void Retry(bool create);
  platform::engine::Routine RetryNextFrame(bool create);
  platform::engine::Routine LoadLevel();
  platform::engine::Subscriptions subscriptions_;
};

}  // namespace multiplayer
