#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "server_api/trelk_table_json_wrapper.h"
#include "server_api/trelk_table_items_attrs.h"
#include "server_client/trelk_table_item.h"

namespace server_api {

// One server item; no game code reads it.
struct TrelkTableItemsItem final : server_client::TrelkTableItem {
  // Absent when the row has no "attrs".
  std::optional<TrelkTableItemsAttrs> attrs;
  std::string name;
  std::string note;
  std::string type;
  std::int32_t typeID = 0;
  std::string stringID;
  std::string slotID;
  std::int32_t groupID = 0;

  // Shortcuts into `attrs`; 0 when the row has none.
  std::int32_t bundleID() const { return attrs ? attrs->bundleID : 0; }
  std::int32_t effectID() const { return attrs ? attrs->effectID : 0; }
  std::int32_t hardPrice() const { return attrs ? attrs->hardPrice : 0; }
  std::int32_t maxAmount() const { return attrs ? attrs->maxAmount : 0; }
  std::int32_t softPrice() const { return attrs ? attrs->softPrice : 0; }
};

void ReadRow(const table_json::Json& json, TrelkTableItemsItem& row);

using TrelkTableItemsItemsWrapper = TrelkTableJsonWrapper<TrelkTableItemsItem>;

}  // namespace server_api
