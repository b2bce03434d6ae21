/*
 * Converts a clan chat line to and from its map. It repeats the four keys of ChatMessage and adds
 * "userID", but shares no code with it, so a key change there must be repeated here.
 */
#include "server_api/clan_chat_message.h"

#include "server_api/trelk_record_reader.h"

namespace server_api {

using server_client::TrelkObject;

ClanChatMessage::ClanChatMessage(const TrelkObject* data) {
  if (!data) return;
  const TrelkObject& d = *data;
  userID = record::ReadInt(d, "userID");
  info = record::ReadString(d, "info");
  line = record::ReadString(d, "line");
  ts = record::ReadInt(d, "ts");
  isSystem = record::ReadBool(d, "isSystem");
}

TrelkObject ClanChatMessage::ConvertToTrelkObject() const {
  TrelkObject o;
  o.Reserve(5);
  o.Set("userID", userID);
  o.Set("info", info);
  o.Set("line", line);
  o.Set("ts", ts);
  o.Set("isSystem", isSystem);
  return o;
}

}  // namespace server_api
