#pragma once

#include <memory>
#include <optional>
#include <stdexcept>
#include <vector>

#include "server_client/i_trelk_table_items_list_wrapper.h"
#include "server_client/trelk_object.h"
#include "server_client/trelk_table_logic_item.h"

namespace server_client {

// A "Logic" table file that does not have the shape of logic trees (an
// element that is not a map, a value that does not convert).
class TrelkTableLogicFormatError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// The "Logic" table file, built from the file's parsed message object rather
// than by the typed JSON mapping of the other tables.
class TrelkTableLogicItemsWrapper final : public ITrelkTableItemsListWrapper<TrelkTableLogicItem> {
 public:
  std::vector<TrelkTableLogicItem> list;

  std::vector<TrelkTableLogicItem>* GetList() override { return &list; }
  void SetList(std::optional<std::vector<TrelkTableLogicItem>> rows) override {
    list = rows ? std::move(*rows) : std::vector<TrelkTableLogicItem>{};
  }

  // nullptr when `table_data` is null or has no "list" that is a list. Raises
  // TrelkTableLogicFormatError on a structural fault; nothing is kept then.
  static std::unique_ptr<TrelkTableLogicItemsWrapper> FromTableData(const TrelkObjectPtr& table_data);
};

}  // namespace server_client
