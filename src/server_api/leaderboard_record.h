#pragma once

#include <cstdint>
#include <string>

#include "server_client/trelk_object.h"

namespace server_api {

// One row of a leaderboard; "info" is the player's public profile as JSON text.
class LeaderboardRecord : public server_client::ITrelkObjectConvertable {
 public:
  std::int32_t id = 0;
  std::int32_t place = 0;
  float score = 0.0f;
  std::string info;
  std::string customInfo;

  LeaderboardRecord() = default;
  // Null: every field keeps its default.
  explicit LeaderboardRecord(const server_client::TrelkObject* data);
  explicit LeaderboardRecord(const server_client::TrelkObject& data) : LeaderboardRecord(&data) {}

  // The fields under their own keys, in declaration order.
  server_client::TrelkObject ConvertToTrelkObject() const override;
};

}  // namespace server_api
