/*
 * Converts one reward entry between a keyed map and typed fields. The constructor and
 * ConvertToTrelkObject spell the same three keys, so a rename must touch both.
 */
#include "server_api/base_reward.h"

#include "server_api/trelk_record_reader.h"

namespace server_api {

using server_client::TrelkObject;

BaseReward::BaseReward(const TrelkObject* data) {
  if (!data) return;
  const TrelkObject& d = *data;
  type = record::ReadString(d, "type");
  id = record::ReadInt(d, "id");
  amount = record::ReadInt(d, "amount");
}

TrelkObject BaseReward::ConvertToTrelkObject() const {
  TrelkObject o;
  o.Reserve(3);
  o.Set("type", type);
  o.Set("id", id);
  o.Set("amount", amount);
  return o;
}

}  // namespace server_api
