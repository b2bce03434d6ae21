#include "ui/popups/card_item.h"

#include <charconv>

#include "platform/engine/log.h"
#include "platform/engine/transform.h"
#include "platform/ui/rect_transform.h"
#include "services/chest_prefab_storage_so.h"

namespace ui::popups {

namespace pe = platform::engine;
namespace pu = platform::ui;

int CardItem::Count() const {
  if (!countText.IsAlive()) return 0;
  const std::string& t = countText->Text();
  int v = 0;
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
  return go->GetComponent<CardItem>();
}

namespace {
const char* CardPicture(RewardType type) {
  switch (type) {
    case RewardType::Soft: return "coins";
    case RewardType::Hard: return "gems";
    case RewardType::Blueprint: return "blueprint";
    case RewardType::Energy: return "energy";
    case RewardType::Material: return nullptr;
  }
  return nullptr;
}

pe::Prefab* CardTemplate(const std::string& path, RewardType type) {
  return pe::Resources::RegisterPrefab(path, [type](pe::GameObject& root) {
    auto* rect = pu::EnsureRect(&root);
    rect->SetSizeDelta({200, 260});
    auto* card = root.AddComponent<CardItem>();
    card->rewardType = type;
    auto* bg = pu::CreateNode("RarityBg", rect, {200, 260});
    card->rarityBg = pe::WeakRef<pu::Image>(bg->AddComponent<pu::Image>());
    auto* glow = pu::CreateNode("RarityGlow", rect, {220, 280});
    card->rarityGlow = pe::WeakRef<pu::Image>(glow->AddComponent<pu::Image>());
    glow->SetActive(false);
    auto* image = pu::CreateNode("ItemImage", rect, {160, 160});
    card->itemImage = pe::WeakRef<pu::Image>(image->AddComponent<pu::Image>());
    // A material card takes its material's picture when it is filled.
    if (const char* picture = CardPicture(type)) card->itemImage->SetSprite(pe::Sprite::Named(picture, 128, 128));
    auto* random = pu::CreateNode("ItemRandom", rect, {160, 160});
    random->AddComponent<pu::Image>(pe::Sprite::Named("material_unknown", 128, 128));
    random->SetActive(false);
    card->itemRandom = pe::WeakRef<pe::GameObject>(random);
    card->countText = pe::WeakRef<pu::Label>(pu::CreateNode("Count", rect, {200, 60})->AddComponent<pu::Label>());
    auto* ps = pu::CreateNode("RewardPs", rect, {10, 10});
    card->rewardPs = pe::WeakRef<pu::ParticleSystem>(ps->AddComponent<pu::ParticleSystem>());
    ps->SetActive(false);
  });
}
}  // namespace

void CardsPrefabStorageSO::RegisterDefault() {
  auto storage = std::make_shared<CardsPrefabStorageSO>();
  storage->_itemCardSoft = CardTemplate("Cards/ItemCardSoft", RewardType::Soft);
  storage->_itemCardHard = CardTemplate("Cards/ItemCardHard", RewardType::Hard);
  storage->_itemCardMaterial = CardTemplate("Cards/ItemCardMaterial", RewardType::Material);
  storage->_itemCardBlueprint = CardTemplate("Cards/ItemCardBlueprint", RewardType::Blueprint);
  storage->_itemCardEnergy = CardTemplate("Cards/ItemCardEnergy", RewardType::Energy);
  pe::Resources::Register(kResourcePath, std::move(storage));
}

pe::GameObject* CreateChestModel(std::int32_t imageID, pe::GameObject* parent) {
  pe::Prefab* prefab = services::ChestPrefabStorageSO::ChestPrefab(imageID);
  if (!prefab) return nullptr;
  return pe::Object::Instantiate(prefab, parent ? parent->GetTransform() : nullptr);
}

}  // namespace ui::popups
