/*
 * Builds reward cards and chest models for popups. RegisterDefault fills a storage object with one
 * template for each reward type and registers it under kResourcePath, the same path from which
 * Instance loads it. CreateCard and CreateChestModel then instantiate prefabs, with a null parent
 * giving an object without one.
 */
#include "ui/popups/card_item.h"

#include <charconv>

#include "platform/engine/log.h"
#include "platform/engine/transform.h"
#include "platform/ui/rect_transform.h"
#include "services/chest_prefab_storage_so.h"
#include "ui/popups/layouts/popup_layouts.h"

namespace ui::popups {

namespace pe = platform::engine;
namespace pu = platform::ui;

int CardItem::Count() const {
  if (!countText.IsAlive()) return 0;
  const std::string& t = countText->Text();
  int v = 0;
  // The parse leaves v at 0 when the text does not start with a number or the number does not fit
  // an int. Parsing stops at the first other character, so "12/50" gives 12 while "x12" gives 0.
  std::from_chars(t.data(), t.data() + t.size(), v);
  return v;
}

CardsPrefabStorageSO* CardsPrefabStorageSO::Instance() { return pe::Resources::Load<CardsPrefabStorageSO>(kResourcePath); }

CardItem* CardsPrefabStorageSO::CreateCard(pe::Prefab* prefab, pe::GameObject* parent) {
  if (!prefab) {
    pe::Log::Error("CardsPrefabStorage has no card template");
    return nullptr;
  }
  pe::GameObject* go = pe::Object::Instantiate(prefab, parent ? parent->GetTransform() : nullptr);
  if (!go) return nullptr;
  if (auto* rect = pu::RectTransform::Of(go)) rect->SetAnchoredPosition({0.0f, 0.0f});
  // This is nullptr when the prefab carries no CardItem on its root, so a null result does not
  // prove that nothing was instantiated.
  return go->GetComponent<CardItem>();
}

void CardsPrefabStorageSO::RegisterDefault() {
  auto storage = std::make_shared<CardsPrefabStorageSO>();
  storage->_itemCardSoft = layouts::CardTemplate("Cards/ItemCardSoft", RewardType::Soft);
  storage->_itemCardHard = layouts::CardTemplate("Cards/ItemCardHard", RewardType::Hard);
  storage->_itemCardMaterial = layouts::CardTemplate("Cards/ItemCardMaterial", RewardType::Material);
  storage->_itemCardBlueprint = layouts::CardTemplate("Cards/ItemCardBlueprint", RewardType::Blueprint);
  storage->_itemCardEnergy = layouts::CardTemplate("Cards/ItemCardEnergy", RewardType::Energy);
  pe::Resources::Register(kResourcePath, std::move(storage));
}

pe::GameObject* CreateChestModel(std::int32_t imageID, pe::GameObject* parent) {
  pe::Prefab* prefab = services::ChestPrefabStorageSO::ChestPrefab(imageID);
  if (!prefab) return nullptr;
  return pe::Object::Instantiate(prefab, parent ? parent->GetTransform() : nullptr);
}

}  // namespace ui::popups
