#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "interfaces/core/inject.h"
#include "server_client/trelk_object.h"
#include "interfaces/services/i_character_service.h"
#include "interfaces/services/i_matchmaking_service.h"
#include "services/server_module.h"
#include "platform/engine/subscriptions.h"

namespace services {

// Takes one race from the start button to the race loader: the tutorial or
// the server's queue ("matchmaking.add"), the room ("room.join") and the
// line-up filled with bots; re-raises the race results as "OnGameFinish"
// and cleans up a search that loses its connection. Main thread only.
class MatchmakingService : public IMatchmakingService, public ServerModule {
 public:
  using Dependencies = core::Inject<ICharacterService>;

  explicit MatchmakingService(std::shared_ptr<ICharacterService> characterService);
  ~MatchmakingService() override;

  std::vector<RoomUserData> RoomUsers() const override { return {}; }
  std::shared_ptr<MatchmakingStartData> MatchmakingUsersData() const override { return _matchmakingUsersData; }
  std::vector<std::string> GetOpponentsIds() override;
  void Dispose() override {}

  void ProcessTrelkMessage(const std::string& messageType, const std::string& errorCode,
                           const server_client::TrelkObjectPtr& data, int requestID) override;

  void OnMMCancelClick() override;
  void OnApplicationPause(bool paused);

  bool InSearch() const { return inSearch; }
  // The line-up's bot places filled from the name pool (exposed for tests).
  void AddBotsToData(MatchmakingStartData& data, int playerLevel);
  // maxTime of "matchmaking.add" for a race count.
  static int MaxTime(int raceCount);

 private:
  void StartMatchmaking();
  void OnRaceMatchmakingAddFailed(const std::string& errorCode);
  void OnConnectionFailed();
  void OnMatchmakingAdd(const std::string& errorCode, int search);
  void OnMatchmakingStart(const std::string& errorCode, const server_client::TrelkObject& data);
  void OnRoomJoined(const std::string& errorCode, const server_client::TrelkObject& data);
  std::optional<std::int32_t> GetTrackId();
  void SearchFailed(const std::string& why);
  void ShowFailurePopup();
  void CastFinish(const std::string& type, const std::string& reason);
  std::int32_t OwnUserId() const;

  std::shared_ptr<ICharacterService> _characterService;
  std::shared_ptr<MatchmakingStartData> _matchmakingUsersData;
  MatchmakingStartData _matchmakingStartData;
  bool inSearch = false;
  bool gameFinished = false;
  // Each start click's search, so a late answer to an earlier one changes nothing.
  int search_ = 0;
  // A failure the request layer reported while "matchmaking.add" was being
  // sent, handled once the search has started.
  std::optional<std::string> addFailedWhileSending_;
  bool sendingAdd_ = false;
  std::int64_t startMMTs = 0;
  std::shared_ptr<MatchmakingService*> self_;
  platform::engine::Subscriptions subscriptions_;
};

}  // namespace services
