#include "ui/popups/popup_layouts.h"

#include <string>

#include "platform/engine/game_object.h"
#include "platform/ui/animator.h"
#include "platform/ui/button.h"
#include "platform/ui/image.h"
#include "platform/ui/label.h"
#include "platform/ui/popup.h"
#include "platform/ui/rect_transform.h"
#include "platform/ui/ui_events.h"
#include "ui/popups/card_item.h"
#include "ui/popups/disconnect_popup_caster.h"
#include "ui/popups/popup_open_chest_common.h"
#include "ui/popups/popup_open_chest_variants.h"

namespace ui::popups {

namespace pe = platform::engine;
namespace pu = platform::ui;

namespace {

pu::RectTransform* Content(pe::GameObject& root) {
  return pu::RectTransform::Of(root.GetComponent<pu::Popup>()->Container());
}

pe::GameObject* Node(const std::string& name, pu::RectTransform* parent, pe::Vector2 size, pe::Vector2 at = {0, 0}) {
  pe::GameObject* go = pu::CreateNode(name, parent, size);
  pu::RectTransform::Of(go)->SetAnchoredPosition(at);
  return go;
}
pu::Label* Text(const std::string& name, pu::RectTransform* parent, pe::Vector2 at = {0, 0}) {
  return Node(name, parent, {600, 80}, at)->AddComponent<pu::Label>();
}
pu::UIButton* Btn(const std::string& name, pu::RectTransform* parent, pe::Vector2 at) {
  pe::GameObject* go = Node(name, parent, {360, 140}, at);
  go->AddComponent<pu::Image>();
  return go->AddComponent<pu::UIButton>();
}
template <class T>
pe::WeakRef<T> Ref(T* p) {
  return pe::WeakRef<T>(p);
}

// The reveal's shared parts; the variants add their closed-chest button.
template <class V>
V* RevealLayout(pe::GameObject& root) {
  pu::RectTransform* c = Content(root);
  auto* view = root.AddComponent<V>();
  view->_chestContainer = Ref(Node("ChestContainer", c, {400, 400}, {0, 400}));
  view->_cardItemContainer = Ref(Node("CardContainer", c, {300, 400}, {0, 0}));
  view->_cardItemRewardListContainer = Ref(Node("RewardList", c, {1000, 300}, {0, -450}));
  view->_closeBt = Ref(Btn("CloseButton", c, {0, -800}));
  view->_rarityPs = Ref(Node("RarityPs", c, {10, 10})->AddComponent<pu::ParticleSystem>());
  view->_anim = Ref(root.AddComponent<pu::Animator>());
  auto* listener = root.AddComponent<pu::GameEventListener>();
  listener->ListenForAllGameEvents = true;
  view->_eventListener = Ref(listener);
  view->buttonsContainer = Ref(Node("Buttons", c, {600, 200}, {0, -250}));
  return view;
}

}  // namespace

void RegisterPopupLayouts() {
  CardsPrefabStorageSO::RegisterDefault();
  DisconnectPopupCaster::RegisterTemplate();

  pu::PopupDatabase::Register(PopupOpenChestCommonService::kPopupName,
                              [](pe::GameObject& root) { RevealLayout<PopupOpenChestCommon>(root); });
  pu::PopupDatabase::Register(PopupOpenChestFullService::kPopupName, [](pe::GameObject& root) {
    auto* view = RevealLayout<PopupOpenChestFull>(root);
    auto* buttons = pu::RectTransform::Of(view->buttonsContainer.Get());
    view->_chestNameText = Ref(Text("ChestName", Content(root), {0, 700}));
    view->buyBt = Ref(Btn("BuyButton", buttons, {0, 0}));
    view->_hardMoneyText = Ref(Text("Price", pu::RectTransform::Of(view->buyBt.Get())));
  });
  pu::PopupDatabase::Register(PopupOpenChestLevelService::kPopupName, [](pe::GameObject& root) {
    auto* view = RevealLayout<PopupOpenChestLevel>(root);
    view->_chestNameText = Ref(Text("ChestName", Content(root), {0, 700}));
    view->openBt = Ref(Btn("OpenButton", pu::RectTransform::Of(view->buttonsContainer.Get()), {0, 0}));
  });
  pu::PopupDatabase::Register(PopupOpenChestConsolationService::kPopupName, [](pe::GameObject& root) {
    auto* view = RevealLayout<PopupOpenChestConsolation>(root);
    view->_chestNameText = Ref(Text("ChestName", Content(root), {0, 700}));
    view->buyBt = Ref(Btn("AdButton", pu::RectTransform::Of(view->buttonsContainer.Get()), {0, 0}));
  });
}

}  // namespace ui::popups
