/*
 * Builds the horizontal prize track and moves it with the player's level. ConstructList adds the
 * items, SetStartState sets their bars, and ApplyExpOnSlider then advances a single bar. Distances
 * are counted in levels of levelWidth units, after a margin before the first prize. Positions are
 * measured from the offset Start records, so Start has to run before UpdatePosition.
 */
#include "ui/menus/ui_progress_slider.h"

#include <algorithm>

#include "platform/ui/button.h"
#include "ui/menus/layouts/menu_layouts.h"

namespace ui::menus {

namespace pe = platform::engine;
namespace pu = platform::ui;

void UiProgressSlider::Start() {
  if (prizesRoot) ScrollStartPos = prizesRoot->AnchoredPosition().x;
}

UiPrizeItem* UiProgressSlider::CreateProgressItem(PrizeType type, float width, int level, bool prizeForLevel,
                                                  int variant) {
  if (!contentRoot) return nullptr;
  // Indexed by the enum's numeric value, so the names must stay in the order of PrizeType.
  static const char* kNames[] = {"TownPrize", "AvatarPrize", "CarPrize", "PaintPrize", "ChestPrize"};
  UiPrizeItem* item = layouts::BuildPrizeItem(contentRoot.Get(), kNames[static_cast<int>(type)], width);
  auto* button = item->GetGameObject()->GetComponent<pu::UIButton>();
  pe::WeakRef<UiPrizeItem> weak(item);
  button->OnClick.Action = [weak] {
    if (weak) weak->OnItemClick();
  };
  // The type is set before the level and the town picture; the same variant number serves as the
  // prize index for the popup and as the town sprite.
  item->SetType(prizeForLevel, type, variant);
  item->SetLevel(level);
  if (type == PrizeType::TOWN) item->SetTownVariant(variant);
  itemsList.emplace_back(item);
  return item;
}

// Each item spans the levels since the previous prize, so prizes must come in ascending level
// order. With the default sizes, prizes at levels 2 and 5 get widths 60 + 120 = 180 and 120 * 3 =
// 360; the first is one level wide whatever its level.
void UiProgressSlider::ConstructList(const LevelProgressData& data, int /*currentLevel*/) {
  const auto& prizes = data.LevelProgress;
  for (std::size_t i = 0; i < prizes.size(); ++i) {
    const float width = i == 0 ? static_cast<float>(firstElementMargin + levelWidth)
                               : static_cast<float>(levelWidth * (prizes[i].level - prizes[i - 1].level));
    CreateProgressItem(prizes[i].prizeType, width, prizes[i].level, true, prizes[i].prizeInd1);
  }
  if (!contentRoot) return;
  // The end piece is made once; after a later call it is moved behind the newly added items.
  if (emptyPrize) {
    pu::RectTransform::Of(emptyPrize.Get())->SetAsLastSibling();
  } else {
    emptyPrize = pu::CreateNode("EndPiece", contentRoot.Get(), {static_cast<float>(levelWidth), 108});
  }
}

// Items up to and including prize are filled, and the next takes the partial value unless it is
// the last. With prize -1 nothing is filled and the first item takes the partial value.
void UiProgressSlider::SetStartState(int prize, float valueToNext) {
  const int count = static_cast<int>(itemsList.size());
  for (int i = 0; i <= prize && i < count; ++i)
    if (itemsList[i]) itemsList[i]->SetExp(1);
  if (prize + 1 >= 0 && prize + 1 < count - 1 && itemsList[prize + 1]) itemsList[prize + 1]->SetExp(valueToNext);
}

// Unlike SetExp, this leaves the item's progress listener connected even at 1, so the force field
// keeps following the bar.
void UiProgressSlider::ApplyExpOnSlider(int objInd, float value) {
  if (objInd < 0 || objInd >= static_cast<int>(itemsList.size()) || !itemsList[objInd]) return;
  if (itemsList[objInd]->slider) itemsList[objInd]->slider->SetValue(value);
}

// With the defaults, level 5 of 30 gives 60 + 8 * 120 = 1020. Near the end the count stops at
// maxLevel - 2, so level 28 gives 60 + 28 * 120 = 3420.
void UiProgressSlider::SetScroll(int level, int maxLevel) {
  if (!prizesRoot) return;
  const float width =
      static_cast<float>(firstElementMargin) + static_cast<float>(std::min(level + levelsVisible, maxLevel - 2) * levelWidth);
  prizesRoot->SetSizeDelta({width, prizesRoot->SizeDelta().y});
}

// Higher levels move the strip left. From a start of 0 with the default sizes, level 12 and
// postLevel 0.5 give -0.5 * 120 - 60 = -120.
void UiProgressSlider::UpdatePosition(int level, float postLevel) {
  if (!prizesRoot) return;
  const float x = ScrollStartPos - (static_cast<float>(level) - 12.0f + postLevel) * static_cast<float>(levelWidth) -
                  static_cast<float>(firstElementMargin);
  prizesRoot->SetAnchoredX(x);
}

// Old influences are removed so that the stars are drawn to a single target: the item after
// itemInd, or the last item itself. Of five items, 2 aims at 3 and 4 stays at 4. The particles
// play even when no target is found.
void UiProgressSlider::StartStarAnim(int itemInd) {
  if (!starParticles) return;
  starParticles->RemoveAllInfluences();
  const int count = static_cast<int>(itemsList.size());
  const int target = itemInd == count - 1 ? itemInd : itemInd + 1;
  if (target >= 0 && target < count && itemsList[target]) {
    if (auto* field = itemsList[target]->GetGameObject()->GetComponentInChildren<pu::ParticleSystemForceField>(true))
      starParticles->AddInfluence(field);
  }
  starParticles->Play();
}

}  // namespace ui::menus
