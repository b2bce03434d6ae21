/*
 * Lays out the level track as a strip of prize items and keeps the sizes and the start offset that
 * its placement is computed from.
 */
#pragma once

#include <vector>

#include "platform/engine/component.h"
#include "platform/engine/game_object.h"
#include "platform/engine/object.h"
#include "platform/ui/animator.h"
#include "platform/ui/rect_transform.h"
#include "ui/menus/level_progress_data.h"
#include "ui/menus/ui_prize_item.h"

namespace ui::menus {

// The track view: one item per prize along a horizontal strip.
class UiProgressSlider : public platform::engine::Component {
 public:
  platform::engine::WeakRef<platform::ui::RectTransform> contentRoot, prizesRoot;
  // Width of one level; item widths, the strip's width and its scroll position all scale with it,
  // so they change together.
  int levelWidth = 120;
  int firstElementMargin = 60;
  // Levels added beyond the current one when SetScroll sizes the strip.
  int levelsVisible = 3;
  platform::engine::WeakRef<platform::ui::ParticleSystem> starParticles;
  // In prize order; the index arguments of the methods below refer to it.
  std::vector<platform::engine::WeakRef<UiPrizeItem>> itemsList;
  // The strip's x before any scrolling, recorded in Start and used as the origin by
  // UpdatePosition.
  float ScrollStartPos = 0;
  // The piece kept after the last prize; null until the first ConstructList.
  platform::engine::WeakRef<platform::engine::GameObject> emptyPrize;

  void ConstructList(const LevelProgressData& data, int currentLevel);
  UiPrizeItem* CreateProgressItem(PrizeType type, float width, int level, bool prizeForLevel, int variant);
  void SetStartState(int prize, float valueToNext);
  void ApplyExpOnSlider(int objInd, float value);
  void SetScroll(int level, int maxLevel);
  void UpdatePosition(int level, float postLevel);
  void StartStarAnim(int itemInd);

 protected:
  void Start() override;
};

}  // namespace ui::menus
