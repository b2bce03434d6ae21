/*
 * Carries a chat line between a map and fields: two texts, an integer and a flag. Null input
 * returns before any read, leaving empty texts, 0 and false.
 */
#include "server_api/chat_message.h"

#include "server_api/trelk_record_reader.h"

namespace server_api {

using server_client::TrelkObject;

ChatMessage::ChatMessage(const TrelkObject* data) {
  if (!data) return;
  const TrelkObject& d = *data;
  info = record::ReadString(d, "info");
  line = record::ReadString(d, "line");
  ts = record::ReadInt(d, "ts");
  isSystem = record::ReadBool(d, "isSystem");
}

TrelkObject ChatMessage::ConvertToTrelkObject() const {
  TrelkObject o;
  o.Reserve(4);
  o.Set("info", info);
  o.Set("line", line);
  o.Set("ts", ts);
  o.Set("isSystem", isSystem);
  return o;
}

}  // namespace server_api
