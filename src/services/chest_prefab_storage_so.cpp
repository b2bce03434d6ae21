#include "services/chest_prefab_storage_so.h"

#include <string>

#include "platform/engine/log.h"

namespace services {

ChestPrefabStorageSO* ChestPrefabStorageSO::Instance() {
  return platform::engine::Resources::Load<ChestPrefabStorageSO>(kResourcePath);
}

platform::engine::Prefab* ChestPrefabStorageSO::ChestPrefab(std::int32_t imageID) {
  ChestPrefabStorageSO* storage = Instance();
  const std::size_t count = storage ? storage->ChestPrefabs.size() : 0;
  if (imageID < 1 || static_cast<std::size_t>(imageID) > count) {
    platform::engine::Log::Error("ChestPrefabStorage has no chest model for image id " + std::to_string(imageID) +
                                 " (" + std::to_string(count) + " models)");
    return nullptr;
  }
  return storage->ChestPrefabs[static_cast<std::size_t>(imageID - 1)];
}

}  // namespace services
