#pragma once

#include "platform/engine/subscriptions.h"
#include "race/race_server_link.h"

namespace platform::realtime {
class IRealtimeClient;
}

namespace multiplayer {

// The game-server side of a race through the API facade and the client
// library: the room events, the room flag and the signed-in user.
class TrelkRaceServerLink final : public race::IRaceServerLink {
 public:
  TrelkRaceServerLink();
  bool Connected() const override;
  bool RoomJoined() const override;
  std::int32_t UserId() const override;
  void GameReady() override;
  void GameFinish(std::int32_t targetID, std::int32_t time, std::int32_t points) override;
  void GameSetOwner() override;
  void Leave() override;
  void SetUserAttr(const std::string& key, std::int64_t value) override;

 private:
  platform::engine::Subscriptions subscriptions_;
};

// The realtime side of the game: the room service's client for the whole
// process and the scenes of a race ("RaceLoader", "WaitingRoomScene",
// "TutorialRaceLoader", "RaceScene"), registered once.
struct GameRooms {
  static void RegisterScenes();
  static platform::realtime::IRealtimeClient* Client();
};

}  // namespace multiplayer
