#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "core/event_controller.h"
#include "core/event_message.h"
#include "race/race_server_link.h"
#include "server_client/trelk_object.h"

namespace multiplayer {

// The game-server side of a race with no game server (headless runs, tests):
// always joined, and every report kept.
class OfflineRaceServer final : public race::IRaceServerLink {
 public:
  struct FinishReport {
    std::int32_t targetID = 0;
    std::int32_t time = 0;
    std::int32_t points = 0;
  };
  std::int32_t userId = 1;
  bool connected = true;
  bool roomJoined = true;
  int readyCount = 0;
  int setOwnerCount = 0;
  int leaveCount = 0;
  std::vector<FinishReport> finishes;
  std::vector<std::pair<std::string, std::int64_t>> attributes;
  // Answer each finish the way the game server does: places in arrival order,
  // and no chest for the local racer, so the result screens can show.
  bool answerWithResults = false;

  bool Connected() const override { return connected; }
  bool RoomJoined() const override { return roomJoined; }
  std::int32_t UserId() const override { return userId; }
  void GameReady() override { ++readyCount; }
  void GameFinish(std::int32_t targetID, std::int32_t time, std::int32_t points) override {
    finishes.push_back({targetID, time, points});
    if (!answerWithResults) return;
    const std::int32_t id = targetID == 0 ? userId : targetID;
    Push("{\"place\":" + std::to_string(finishes.size()) + ",\"time\":" + std::to_string(time) +
         ",\"points\":" + std::to_string(points) + ",\"id\":" + std::to_string(id) + "}");
    if (id == userId) Push("{\"chestID\":0,\"isTempChest\":false,\"raceLoseConsecutive\":0}");
  }
  void GameSetOwner() override { ++setOwnerCount; }
  void Leave() override { ++leaveCount; }
  void SetUserAttr(const std::string& key, std::int64_t value) override { attributes.emplace_back(key, value); }

 private:
  static void Push(const std::string& json) {
    if (auto data = server_client::TrelkObject::FromJSONString(json, false))
      core::EventController::Invoke(core::EventMessage::OnGameFinish, data);
  }
};

}  // namespace multiplayer
