/*
 * Registers the prefab of a reward card and returns it. Its builder sizes the root, adds a
 * CardItem and creates the pictures, count text and particle node that the card refers to, so code
 * filling a card can work through those references.
 */
#include "platform/engine/resources.h"
#include "platform/ui/image.h"
#include "platform/ui/label.h"
#include "platform/ui/ui_events.h"
#include "ui/popups/layouts/popup_layouts.h"

namespace ui::popups::layouts {

namespace pe = platform::engine;
namespace pu = platform::ui;
using namespace pu::layout;

namespace {
const char* CardPicture(RewardType type) {
  switch (type) {
    case RewardType::Soft: return "coins";
    case RewardType::Hard: return "gems";
    case RewardType::Blueprint: return "blueprint";
    case RewardType::Energy: return "energy";
    case RewardType::Material: return nullptr;
  }
  // Reached only by a value outside the enum; such a card gets no picture, like a material card.
  return nullptr;
}
}  // namespace

pe::Prefab* CardTemplate(const std::string& path, RewardType type) {
  // The type is captured by value, so the builder stays valid after this function has returned.
  return pe::Resources::RegisterPrefab(path, [type](pe::GameObject& root) {
    pu::EnsureRect(&root)->SetSizeDelta({200, 260});
    auto* card = root.AddComponent<CardItem>();
    card->rewardType = type;
    card->rarityBg = Ref(Picture("RarityBg", &root, {200, 260}));
    // The glow is 20 larger than the background both ways, so that it can show around the edge. It
    // starts switched off.
    card->rarityGlow = Ref(Picture("RarityGlow", &root, {220, 280}));
    card->rarityGlow->GetGameObject()->SetActive(false);
    card->itemImage = Ref(Picture("ItemImage", &root, {160, 160}));
    // A material card takes its material's picture when it is filled.
    if (const char* picture = CardPicture(type)) card->itemImage->SetSprite(pe::Sprite::Named(picture, 128, 128));
    card->itemRandom = Ref(HiddenNode("ItemRandom", &root, {160, 160}));
    card->itemRandom->AddComponent<pu::Image>(pe::Sprite::Named("material_unknown", 128, 128));
    card->countText = Ref(Text("Count", &root, {200, 60}));
    pe::GameObject* ps = HiddenNode("RewardPs", &root, {10, 10});
    card->rewardPs = Ref(ps->AddComponent<pu::ParticleSystem>());
  });
}

}  // namespace ui::popups::layouts
