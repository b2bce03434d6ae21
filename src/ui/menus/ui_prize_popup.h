/*
 * Declares the content shared by the prize popups: a group of objects per pictured prize type, and
 * the labels that take the level.
 */
#pragma once

#include <vector>

#include "platform/engine/component.h"
#include "platform/engine/game_object.h"
#include "platform/engine/object.h"
#include "platform/ui/label.h"
#include "ui/menus/level_progress_data.h"

namespace ui::menus {

// The prize popup's and the description popup's content.
class UiPrizePopup : public platform::engine::Component {
 public:
  template <class T>
  using Ref = platform::engine::WeakRef<T>;
  Ref<platform::engine::GameObject> locationObj, carObj, paintObj, avatarObj;
  // Prize index 1 is the first entry, here as in the town sprites of UiPrizeItem.
  std::vector<Ref<platform::engine::GameObject>> locationIcons;
  std::vector<Ref<platform::ui::Label>> texts;

  void Init(PrizeType type, int prizeInd);
  void InitDescription(PrizeType type, int prizeInd, int level);
  void UpdateTexts(int level);
};

}  // namespace ui::menus
