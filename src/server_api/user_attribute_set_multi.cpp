/*
 * Reads one multi-attribute write entry from a TrelkObject and writes it back under the same three
 * keys, so a key changed on one side must change on the other.
 */
#include "server_api/user_attribute_set_multi.h"

#include "server_api/trelk_record_reader.h"

namespace server_api {

using server_client::TrelkObject;

UserAttributeSetMulti::UserAttributeSetMulti(const TrelkObject* data) {
  if (!data) return;
  const TrelkObject& d = *data;
  key = record::ReadString(d, "key");
  val = record::ReadValue(d, "val");
  action = record::ReadString(d, "action");
}

TrelkObject UserAttributeSetMulti::ConvertToTrelkObject() const {
  TrelkObject o;
  o.Reserve(3);
  o.Set("key", key);
  o.Set("val", val);
  o.Set("action", action);
  return o;
}

}  // namespace server_api
