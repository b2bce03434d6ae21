#pragma once

#include <memory>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

#include "core/i_data_updatable.h"
#include "platform/engine/log.h"
#include "server_client/trelk_object.h"

namespace core {

// Refreshes record lists and maps from lists of server maps, keeping the records
// that are still there (same objects, updated in place).
class ListUtil {
 public:
  // A new list in the order of `new_items`: an old record with the same id is
  // updated and moved over, otherwise a new one is created. `old_list` keeps the
  // records that matched nothing. An element that is not a map is skipped.
  template <class T>
  static std::vector<std::shared_ptr<T>> UpdateListItems(std::vector<std::shared_ptr<T>>& old_list,
                                                         const server_client::TrelkList& new_items,
                                                         std::string_view id_field) {
    static_assert(std::is_base_of_v<IDataUpdatable, T>, "records implement IDataUpdatable");
    std::vector<std::shared_ptr<T>> result;
    result.reserve(new_items.size());
    for (const server_client::TrelkValue& element : new_items) {
      const server_client::TrelkObjectPtr data = element.AsObject();
      if (!data) {
        SkipElement(id_field);
        continue;
      }
      const server_client::TrelkValue& id = (*data)[id_field];
      std::shared_ptr<T> item;
      for (auto it = old_list.begin(); it != old_list.end(); ++it) {
        if (*it && (*it)->EqualsById(id)) {
          item = *it;
          old_list.erase(it);
          break;
        }
      }
      if (!item) item = std::make_shared<T>();
      item->UpdateData(*data);
      result.push_back(std::move(item));
    }
    return result;
  }

  // Refills `dict` (a map of key to shared record) from `new_items`, keyed by each
  // element's `id_field` converted to the key type; a later element with the same
  // id updates the record of the earlier one. Elements that are not maps, or
  // whose id is missing or does not convert, are skipped.
  template <class Map>
  static void UpdateDictionaryItems(Map& dict, const server_client::TrelkList& new_items,
                                    std::string_view id_field) {
    using KeyType = typename Map::key_type;
    using ValueType = typename Map::mapped_type::element_type;
    static_assert(std::is_base_of_v<IDataUpdatable, ValueType>, "records implement IDataUpdatable");
    dict.clear();
    for (const server_client::TrelkValue& element : new_items) {
      const server_client::TrelkObjectPtr data = element.AsObject();
      if (!data) {
        SkipElement(id_field);
        continue;
      }
      const server_client::TrelkValue* id = data->Find(id_field);
      KeyType key{};
      if (!id || id->IsNull() || !id->TryConvert(key)) {
        platform::engine::Log::Warning("[ListUtil] skipped an item without a usable \"" +
                                       std::string(id_field) + "\"");
        continue;
      }
      auto it = dict.find(key);
      if (it == dict.end()) it = dict.emplace(key, std::make_shared<ValueType>()).first;
      it->second->UpdateData(*data);
    }
  }

 private:
  static void SkipElement(std::string_view id_field) {
    platform::engine::Log::Warning("[ListUtil] skipped an item that is not a map (id field \"" +
                                   std::string(id_field) + "\")");
  }
};

}  // namespace core
