/*
 * Reads a leaderboard row from a server map and writes it back under the same five keys, so a
 * converted row can be read again by the constructor.
 */
#include "server_api/leaderboard_record.h"

#include "server_api/trelk_record_reader.h"

namespace server_api {

using server_client::TrelkObject;

LeaderboardRecord::LeaderboardRecord(const TrelkObject* data) {
  if (!data) return;
  const TrelkObject& d = *data;
  id = record::ReadInt(d, "id");
  place = record::ReadInt(d, "place");
  score = record::ReadFloat(d, "score");
  info = record::ReadString(d, "info");
  customInfo = record::ReadString(d, "customInfo");
}

TrelkObject LeaderboardRecord::ConvertToTrelkObject() const {
  TrelkObject o;
  // Matches the five Set calls below.
  o.Reserve(5);
  o.Set("id", id);
  o.Set("place", place);
  o.Set("score", score);
  o.Set("info", info);
  o.Set("customInfo", customInfo);
  return o;
}

}  // namespace server_api
