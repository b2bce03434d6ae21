#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "platform/engine/component.h"
#include "platform/engine/game_object.h"
#include "platform/engine/object.h"
#include "platform/engine/resources.h"
#include "platform/ui/animator.h"
#include "platform/ui/image.h"
#include "platform/ui/label.h"

namespace ui::popups {

enum class RewardType { Soft = 0, Hard = 1, Material = 2, Blueprint = 3, Energy = 4 };

// One reward card of the chest popups.
class CardItem : public platform::engine::Component {
 public:
  RewardType rewardType = RewardType::Soft;
  platform::engine::WeakRef<platform::ui::Label> countText;
  platform::engine::WeakRef<platform::ui::Image> rarityBg;
  platform::engine::WeakRef<platform::ui::Image> rarityGlow;
  platform::engine::WeakRef<platform::ui::Image> itemImage;
  platform::engine::WeakRef<platform::engine::GameObject> itemRandom;
  platform::engine::WeakRef<platform::ui::ParticleSystem> rewardPs;

  void SetCount(std::int64_t value) {
    if (countText.IsAlive()) countText->SetText(std::to_string(value));
  }
  // The count text read as a number (0 when it is none).
  int Count() const;
};

// The reward card templates, loaded from the resources under "CardsPrefabStorage".
class CardsPrefabStorageSO {
 public:
  platform::engine::Prefab* _itemCardBlueprint = nullptr;
  platform::engine::Prefab* _itemCardEnergy = nullptr;
  platform::engine::Prefab* _itemCardHard = nullptr;
  platform::engine::Prefab* _itemCardMaterial = nullptr;
  platform::engine::Prefab* _itemCardSoft = nullptr;

  platform::engine::Prefab* ItemCardBlueprint() const { return _itemCardBlueprint; }
  platform::engine::Prefab* ItemCardEnergy() const { return _itemCardEnergy; }
  platform::engine::Prefab* ItemCardHard() const { return _itemCardHard; }
  platform::engine::Prefab* ItemCardMaterial() const { return _itemCardMaterial; }
  platform::engine::Prefab* ItemCardSoft() const { return _itemCardSoft; }

  static constexpr const char* kResourcePath = "CardsPrefabStorage";
  // nullptr when the resources have none.
  static CardsPrefabStorageSO* Instance();
  // A card from `prefab` under `parent`, placed at (0, 0); nullptr (logged) when there is no template.
  static CardItem* CreateCard(platform::engine::Prefab* prefab, platform::engine::GameObject* parent);
  // Registers the storage with plain card templates (the game's look comes with its assets).
  static void RegisterDefault();
};

// A chest's model by its image id under `parent`; nullptr (logged) when
// the id is outside the chest models.
platform::engine::GameObject* CreateChestModel(std::int32_t imageID, platform::engine::GameObject* parent);

}  // namespace ui::popups
