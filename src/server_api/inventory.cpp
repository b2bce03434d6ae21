/*
 * Keeps the running nitro and fuel amounts and the latest item list, fed by server messages
 * through UpdateData.
 */
#include "server_api/inventory.h"

#include <string>

#include "server_api/trelk_record_reader.h"

namespace server_api {

using server_client::TrelkObject;
using server_client::TrelkValue;

void Inventory::Clear() {
  if (Items) Items->clear();
  NitroAmount = 0;
  FuelAmount = 0;
}

void Inventory::UpdateData(const TrelkObject& message) {
  // Sums are gathered in locals first, so an entry that throws leaves the stored amounts and Items
  // untouched.
  std::int32_t nitro = 0;
  std::int32_t fuel = 0;
  if (const TrelkValue* inventory = message.Find("inventory")) {
    server_client::TrelkListPtr list = inventory->AsList();
    if (!list && !inventory->IsNull()) throw TrelkReplyFormatError("\"inventory\" is not a list");
    if (list) {
      for (std::size_t i = 0; i < list->size(); ++i) {
        server_client::TrelkObjectPtr entry = (*list)[i].AsObject();
        if (!entry) record::ThrowNotAMap("inventory", i, (*list)[i]);
        const std::string* id = (*entry)["stringID"].AsString();
        const std::int32_t* amount = (*entry)["amount"].TryGet<std::int32_t>();
        if (!id || !amount) {
          throw TrelkReplyFormatError("inventory entry " + std::to_string(i) + " lacks a text \"stringID\" or an integer \"amount\"");
        }
        if (*id == "nitro") nitro += *amount;
        else if (*id == "fuel") fuel += *amount;
      }
    }
  }
  // Amounts are added to the stored ones: with 5 nitro held, entries of 2 and 3 give 10.
  NitroAmount += nitro;
  FuelAmount += fuel;
  // Items is replaced, not merged, and a message without an "items" list unsets it, whereas Clear
  // leaves an existing list in place but empty.
  if (server_client::TrelkListPtr items = message["items"].AsList()) {
    Items = *items;
  } else {
    Items.reset();
  }
}

}  // namespace server_api
