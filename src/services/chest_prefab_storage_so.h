#pragma once

#include <cstdint>
#include <vector>

#include "platform/engine/resources.h"

namespace services {

// The chest models, loaded from the resources under "ChestPrefabStorage".
// A chest's model is entry imageID - 1 of its Chests row.
class ChestPrefabStorageSO {
 public:
  std::vector<platform::engine::Prefab*> ChestPrefabs;

  static constexpr const char* kResourcePath = "ChestPrefabStorage";
  // nullptr when the resources have none.
  static ChestPrefabStorageSO* Instance();
  // The model of a chest image id, or nullptr (logged) when the id is outside the list.
  static platform::engine::Prefab* ChestPrefab(std::int32_t imageID);

  // The game's own models, one per image id of the shipped chests, each with
  // the animator the chest popups drive; a storage already there is kept.
  static constexpr int kDefaultModels = 4;
  static void RegisterDefault();
};

}  // namespace services
