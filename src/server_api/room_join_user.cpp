/*
 * Builds a room member from a server map and writes it back under the same three keys, so a field
 * added to one side belongs in the other too.
 */
#include "server_api/room_join_user.h"

#include "server_api/trelk_record_reader.h"

namespace server_api {

using server_client::TrelkObject;

RoomJoinUser::RoomJoinUser(const TrelkObject* data) {
  if (!data) return;
  const TrelkObject& d = *data;
  id = record::ReadInt(d, "id");
  name = record::ReadString(d, "name");
  isOwner = record::ReadBool(d, "isOwner");
}

TrelkObject RoomJoinUser::ConvertToTrelkObject() const {
  TrelkObject o;
  o.Reserve(3);
  o.Set("id", id);
  o.Set("name", name);
  o.Set("isOwner", isOwner);
  return o;
}

}  // namespace server_api
