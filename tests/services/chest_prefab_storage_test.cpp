/*
 * Compares the registered chest models with the shipped chest table: each image id must give a
 * prefab that instantiates with an Animator, and ids outside the table give null. The second case
 * places a storage first and shows that registering the default leaves it alone.
 */
#include "services/chest_prefab_storage_so.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <set>

#include "platform/engine/game_object.h"
#include "platform/ui/animator.h"
#include "support/engine_driver.h"
#include "shipped_tables.h"

namespace services {
namespace {

namespace pe = platform::engine;
namespace pu = platform::ui;

// Without the game's own models every chest showed as no reward: the
// personal result, the slots and the chest popups place these.
TEST(ChestPrefabStorageTest, TheGameHasAModelWithAnAnimatorForEveryShippedChest) {
  test_support::EngineDriver driver;
  // Checked before RegisterDefault, so the models found below can only come from that call and not
  // from a storage an earlier test left behind.
  EXPECT_EQ(ChestPrefabStorageSO::Instance(), nullptr);
  ChestPrefabStorageSO::RegisterDefault();
  const auto ids = testing::ShippedColumn("Chests", "imageID");
  ASSERT_FALSE(ids.empty());
  std::set<std::string> names;
  for (int id : ids) {
    pe::Prefab* prefab = ChestPrefabStorageSO::ChestPrefab(id);
    ASSERT_NE(prefab, nullptr) << "image id " << id;
    pe::GameObject* model = pe::Object::Instantiate(prefab, nullptr);
    ASSERT_NE(model, nullptr);
    EXPECT_NE(model->GetComponentInChildren<pu::Animator>(true), nullptr) << "the popups play its states";
    names.insert(model->Name());
  }
  // The names went into a set, so two ids whose models share a name would leave it smaller than
  // ids.
  EXPECT_EQ(names.size(), ids.size()) << "one model per image id";
  EXPECT_EQ(ChestPrefabStorageSO::ChestPrefab(0), nullptr);
  EXPECT_EQ(ChestPrefabStorageSO::ChestPrefab(*ids.rbegin() + 1), nullptr);
}

TEST(ChestPrefabStorageTest, AStorageAlreadyThereIsKept) {
  test_support::EngineDriver driver;
  auto own = std::make_shared<ChestPrefabStorageSO>();
  own->ChestPrefabs.push_back(pe::Resources::RegisterPrefab("OwnChests/One", [](pe::GameObject&) {}));
  pe::Resources::Register(ChestPrefabStorageSO::kResourcePath, own);
  ChestPrefabStorageSO::RegisterDefault();
  ASSERT_NE(ChestPrefabStorageSO::Instance(), nullptr);
  // Still the one model pushed above, so nothing was added or swapped in.
  EXPECT_EQ(ChestPrefabStorageSO::Instance()->ChestPrefabs.size(), 1u);
}

}  // namespace
}  // namespace services
