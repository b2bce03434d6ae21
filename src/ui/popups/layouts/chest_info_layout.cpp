/*
 * Registers the builder of the chest info popup. The chest, its reward lists, unlock states and
 * buttons go into the panel, while the money, level and avatar line goes straight into the
 * content. PopupChestInfo on the root receives weak references to these parts. Several parts share
 * one place, so the code that drives the view has to choose which of them are active.
 */
#include "platform/ui/button.h"
#include "platform/ui/image.h"
#include "platform/ui/label.h"
#include "platform/ui/layout_group.h"
#include "platform/ui/popup.h"
#include "platform/ui/scroll_rect.h"
#include "ui/popups/layouts/popup_layouts.h"
#include "ui/popups/popup_chest_info.h"

namespace ui::popups::layouts {

namespace pe = platform::engine;
namespace pu = platform::ui;
using namespace pu::layout;

void RegisterChestInfo() {
  pu::PopupDatabase::Register(PopupChestInfoService::kPopupName, [](pe::GameObject& root) {
    pu::RectTransform* c = Content(root);
    pu::RectTransform* panel = Panel(root, {1000, 1600});
    auto* v = root.AddComponent<PopupChestInfo>();
    v->chestSlot = Ref(Node("ChestSlot", panel, {300, 300}, {0, 550}));
    v->chestNameText = Ref(Line("ChestName", panel, {0, 750}));
    v->chestLevelText = Ref(Line("ChestGrade", panel, {300, 750}));
    // A row of cards from the left that grows with them, scrolled when it is wider than the list.
    auto list = [&](const char* name, float y, pe::WeakRef<pu::ScrollRect>& scroll) {
      // The scroll view's reference is written through the `scroll` parameter, while the content
      // node, which is the parent for the cards, is the return value.
      auto* go = Node(name, panel, {900, 260}, {0, y});
      scroll = Ref(go->AddComponent<pu::ScrollRect>());
      scroll->vertical = false;
      auto* content = Node("Content", go, {900, 260});
      auto* rect = pu::RectTransform::Of(content);
      // Anchor and pivot both sit at the middle of the left edge, so a content wider than 900
      // grows to the right and its first card stays at the left end.
      rect->SetAnchors({0.0f, 0.5f}, {0.0f, 0.5f});
      rect->SetPivot({0.0f, 0.5f});
      rect->SetAnchoredPosition({0.0f, 0.0f});
      auto* row = content->AddComponent<pu::HorizontalLayoutGroup>();
      row->spacing = 10;
      row->fitToChildren = true;
      scroll->SetContent(rect);
      return Ref(content);
    };
    v->guaranteedRewardRoot = list("GuaranteedRewards", 200, v->garantScroll);
    v->chanceRewardRoot = list("ChanceRewards", -100, v->chanceScroll);
    // The three unlock states lie on top of each other at -300. They are created active here, and
    // each has its own time line, so a time must be written to the line of the state being shown.
    auto state = [&](const char* name, float y) { return Ref(Node(name, panel, {900, 160}, {0, y})); };
    v->unlockTime = state("UnlockTime", -300);
    v->chestUnlockTimeText = Ref(Line("Time", v->unlockTime.Get()));
    v->unlockTimeLeft = state("UnlockTimeLeft", -300);
    v->chestUnlockCurrentTimeText = Ref(Line("Time", v->unlockTimeLeft.Get()));
    v->anotherChestUnlocking = state("AnotherChestUnlocking", -300);
    v->anotherChestUnlockTimeText = Ref(Line("Time", v->anotherChestUnlocking.Get()));
    auto button = [&](const char* name, pe::Vector2 at, const char* term, pe::WeakRef<pe::GameObject>& obj,
                      pe::WeakRef<pu::UIButton>& btn) {
      // Both the button and its object are stored, so the view can switch the object on or off
      // without going through the button.
      btn = Ref(PopupButton(name, panel, at, term));
      obj = Ref(btn->GetGameObject());
    };
    // This button and the open button below take the same place, as alternatives for one spot.
    button("UnlockFree", {0, -550}, "BTN_UNLOCK", v->objBtnUnlockFree, v->btnUnlockFree);
    button("OpenFree", {0, -550}, "BTN_OPEN", v->objBtnOpenFree, v->btnOpenFree);
    button("UnlockHard", {-200, -550}, "BTN_OPEN", v->objBtnUnlockHard, v->btnUnlockHard);
    button("Ads", {200, -550}, "GARAGE_WATCH_AD", v->objBtnAds, v->btnAds);
    button("OpenNowHard", {0, -700}, "BTN_OPEN", v->objBtnOpenNowHard, v->btnOpenNowHard);
    // Of the five buttons, this is the only one that the layout itself hides.
    v->objBtnOpenNowHard->SetActive(false);
    // The price lines are children of their buttons, so the buttons must exist first. Passing true
    // puts the price below the caption instead of across it.
    v->unlockHardPriceText = Ref(ButtonLine("Price", v->btnUnlockHard.Get(), true));
    v->openNowHardPriceText = Ref(ButtonLine("Price", v->btnOpenNowHard.Get(), true));
    v->softMoneyText = Ref(Line("Soft", c, {-300, 900}));
    v->hardMoneyText = Ref(Line("Hard", c, {0, 900}));
    v->levelText = Ref(Line("Level", c, {300, 900}));
    v->avatar = Ref(Icon("Avatar", c, {120, 120}, {440, 900}));
  });
}

}  // namespace ui::popups::layouts
