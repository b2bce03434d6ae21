/*
 * Converts a chest's reward between map and fields, with "rewards" nested as BaseReward records.
 * WriteList is given the optional itself, because an object built from null has no list to
 * dereference.
 */
#include "server_api/chest_reward.h"

#include "server_api/trelk_record_reader.h"

namespace server_api {

using server_client::TrelkObject;

ChestReward::ChestReward(const TrelkObject* data) {
  if (!data) return;
  const TrelkObject& d = *data;
  type = record::ReadString(d, "type");
  id = record::ReadInt(d, "id");
  rewards = record::ReadList<BaseReward>(d, "rewards");
  softMoney = record::ReadInt(d, "softMoney");
  hardMoney = record::ReadInt(d, "hardMoney");
}

TrelkObject ChestReward::ConvertToTrelkObject() const {
  TrelkObject o;
  o.Reserve(5);
  o.Set("type", type);
  o.Set("id", id);
  o.Set("rewards", record::WriteList(rewards));
  o.Set("softMoney", softMoney);
  o.Set("hardMoney", hardMoney);
  return o;
}

}  // namespace server_api
