/*
 * Holds the parts and state of a prize tile on the level track. Type, index and level are stored
 * at setup so that a later click can describe the prize.
 */
#pragma once

#include <vector>

#include "platform/engine/component.h"
#include "platform/engine/event.h"
#include "platform/engine/game_object.h"
#include "platform/engine/object.h"
#include "platform/engine/sprite.h"
#include "platform/ui/image.h"
#include "platform/ui/label.h"
#include "platform/ui/progress_bar.h"
#include "platform/ui/rect_transform.h"
#include "ui/menus/level_progress_data.h"

namespace ui::menus {

// One prize on the track view.
class UiPrizeItem : public platform::engine::Component {
 public:
  template <class T>
  using Ref = platform::engine::WeakRef<T>;
  Ref<platform::ui::Label> levelText;
  Ref<platform::ui::ProgressBar> slider;
  Ref<platform::ui::Image> prizeSprite, prizeDoneSprite;
  std::vector<Ref<platform::engine::GameObject>> levelObject;
  // Both lists are indexed by variant minus one; the done list may be shorter, in which case the
  // done picture is left unchanged.
  std::vector<platform::engine::SpritePtr> townSpriteVariants, townSpriteDoneVariants;
  Ref<platform::ui::RectTransform> particleForceField;
  PrizeType type = PrizeType::TOWN;
  // For a town prize this is the town variant, counted from 1.
  int prizeInd = 0;
  int level = 0;

  void SetType(bool prizeForLevel, PrizeType prizeType, int ind);
  void SetLevel(int value);
  void SetExp(float value);
  void SetTownVariant(int value);
  void SetDisableState();
  void OnItemClick();

 private:
  // Connected by SetType and released by SetDisableState; while it is held, bar progress moves
  // particleForceField.
  platform::engine::ScopedConnection progressListener_;
};

}  // namespace ui::menus
