#pragma once

#include <optional>
#include <vector>

namespace server_client {

// The parsed shape of one table file, {"list": [row, ...]}. The loader takes
// the rows from it and keys them by id.
template <class ItemType>
class ITrelkTableItemsListWrapper {
 public:
  virtual ~ITrelkTableItemsListWrapper() = default;
  // nullptr when the file had no "list".
  virtual std::vector<ItemType>* GetList() = 0;
  virtual void SetList(std::optional<std::vector<ItemType>> rows) = 0;
};

}  // namespace server_client
