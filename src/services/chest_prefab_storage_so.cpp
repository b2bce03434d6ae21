/*
 * Maps a chest's image id to its prefab through a storage asset in the resources, and can register
 * a default asset with generated models. Ids count from 1 and the list from 0, so registration
 * order decides which model an id gets.
 */
#include "services/chest_prefab_storage_so.h"

#include <string>

#include "platform/engine/game_object.h"
#include "platform/engine/log.h"
#include "platform/ui/animator.h"
#include "platform/ui/image.h"
#include "platform/ui/rect_transform.h"

namespace services {

ChestPrefabStorageSO* ChestPrefabStorageSO::Instance() {
  return platform::engine::Resources::Load<ChestPrefabStorageSO>(kResourcePath);
}

platform::engine::Prefab* ChestPrefabStorageSO::ChestPrefab(std::int32_t imageID) {
  ChestPrefabStorageSO* storage = Instance();
  // A missing storage counts as zero models, so the range check below also covers null.
  const std::size_t count = storage ? storage->ChestPrefabs.size() : 0;
  if (imageID < 1 || static_cast<std::size_t>(imageID) > count) {
    platform::engine::Log::Error("ChestPrefabStorage has no chest model for image id " + std::to_string(imageID) +
                                 " (" + std::to_string(count) + " models)");
    return nullptr;
  }
  // Id 1 is entry 0.
  return storage->ChestPrefabs[static_cast<std::size_t>(imageID - 1)];
}

void ChestPrefabStorageSO::RegisterDefault() {
  namespace pe = platform::engine;
  // An asset already registered is kept.
  if (pe::Resources::Exists(kResourcePath)) return;
  auto storage = std::make_shared<ChestPrefabStorageSO>();
  for (int imageID = 1; imageID <= kDefaultModels; ++imageID) {
    const std::string name = "Chest" + std::to_string(imageID);
    // The name is captured by value, because the loop's string ends with each iteration.
    storage->ChestPrefabs.push_back(pe::Resources::RegisterPrefab("Chests/" + name, [name](pe::GameObject& root) {
      root.SetName(name);
      platform::ui::EnsureRect(&root)->SetSizeDelta({200, 200});
      // The shipped picture of the chest ("chest1" ...).
      std::string picture = name;
      // Only the first letter differs: "Chest1" becomes "chest1".
      picture[0] = 'c';
      root.AddComponent<platform::ui::Image>(platform::engine::Sprite::Named(picture, 128, 128))->raycastTarget = false;
      root.AddComponent<platform::ui::Animator>();
    }));
  }
  pe::Resources::Register(kResourcePath, std::move(storage));
}

}  // namespace services
