#pragma once

#include <type_traits>
#include <utility>
#include <vector>

#include "platform/ui/animator.h"
#include "platform/ui/button.h"
#include "platform/ui/layout_group.h"
#include "platform/ui/ui_events.h"
#include "ui/menus/animation_event_actions.h"
#include "ui/popups/layouts/popup_layouts.h"
#include "ui/popups/popup_open_chest_common.h"

namespace ui::popups::layouts {

// The reveal's animation: the chest opens, then a card at a time (one
// "ChangePrize" to bring it, one "OnShowPrize" once it has been seen) until
// the view sets "Last", then the summary. A closed chest (the variants)
// waits for "Open".
void RevealAnimation(platform::engine::GameObject& root, platform::ui::Animator& anim, bool startsClosed);

// The reveal's shared parts; the variants add their closed-chest button.
template <class V>
V* RevealLayout(platform::engine::GameObject& root) {
  namespace pu = platform::ui;
  using namespace pu::layout;
  pu::RectTransform* c = Content(root);
  auto* view = root.AddComponent<V>();
  view->_chestContainer = Ref(Node("ChestContainer", c, {400, 400}, {0, 400}));
  view->_cardItemContainer = Ref(Node("CardContainer", c, {300, 400}, {0, 0}));
  // The summary: up to five cards a row, each row centred, two rows above the close button.
  platform::engine::GameObject* summary = Node("RewardList", c, {1060, 540}, {0, -300});
  auto* rows = summary->AddComponent<pu::GridLayoutGroup>();
  rows->cellSize = {200, 260};
  rows->spacing2 = {10, 10};
  rows->constraintCount = 5;
  rows->centre = true;
  view->_cardItemRewardListContainer = Ref(summary);
  view->_closeBt = Ref(PopupButton("CloseButton", c, {0, -800}, "BTN_CLOSE"));
  view->_rarityPs = Ref(Node("RarityPs", c, {10, 10})->AddComponent<pu::ParticleSystem>());
  view->_anim = Ref(root.AddComponent<pu::Animator>());
  auto* listener = root.AddComponent<pu::GameEventListener>();
  listener->ListenForAllGameEvents = true;
  view->_eventListener = Ref(listener);
  view->buttonsContainer = Ref(Node("Buttons", c, {600, 200}, {0, -250}));
  RevealAnimation(root, *view->_anim, !std::is_same_v<V, PopupOpenChestCommon>);
  return view;
}

}  // namespace ui::popups::layouts
