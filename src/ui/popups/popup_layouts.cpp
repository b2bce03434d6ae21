#include "ui/popups/popup_layouts.h"

#include <string>
#include <type_traits>
#include <utility>
#include <vector>

#include "platform/engine/game_object.h"
#include "platform/ui/animator.h"
#include "platform/ui/button.h"
#include "platform/ui/image.h"
#include "platform/ui/label.h"
#include "platform/ui/layout_group.h"
#include "platform/ui/popup.h"
#include "platform/ui/progress_bar.h"
#include "platform/ui/rect_transform.h"
#include "platform/ui/scroll_rect.h"
#include "platform/ui/ui_events.h"
#include "ui/menus/garage_tiles.h"
#include "ui/menus/animation_event_actions.h"
#include "ui/popups/card_item.h"
#include "ui/popups/disconnect_popup_caster.h"
#include "ui/popups/popup_car_paint.h"
#include "ui/popups/popup_chest_info.h"
#include "ui/popups/popup_consent.h"
#include "ui/popups/popup_level_up.h"
#include "ui/popups/popup_notices.h"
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

pu::AnimationClip Clip(float length, std::vector<std::pair<float, const char*>> events, bool loop = false) {
  pu::AnimationClip clip;
  clip.length = length;
  clip.loop = loop;
  for (const auto& [at, name] : events) clip.events.push_back({at, "SendEvent", name});
  return clip;
}

// The reveal's animation: the chest opens, then a card at a time (one
// "ChangePrize" to bring it, one "OnShowPrize" once it has been seen) until
// the view sets "Last", then the summary. A closed chest (the variants)
// waits for "Open".
void RevealAnimation(pe::GameObject& root, pu::Animator& anim, bool startsClosed) {
  root.AddComponent<ui::menus::AnimationEventActions>();
  anim.AddState("Closed", Clip(1.0f, {}, true));
  anim.AddState("Open", Clip(1.0f, {}));
  anim.AddState("Prize", Clip(1.2f, {{0.2f, "ChangePrize"}, {1.0f, "OnShowPrize"}}));
  anim.AddState("Summary", Clip(0.5f, {}));
  anim.AddTransition({.from = "Closed", .to = "Open", .trigger = "Open"});
  anim.AddTransition({.from = "Open", .to = "Prize", .atEnd = true});
  anim.AddTransition({.from = "Prize", .to = "Summary", .boolName = "Last", .atEnd = true});
  anim.AddTransition({.from = "Prize", .to = "Prize", .atEnd = true});
  anim.SetCurrentState(startsClosed ? "Closed" : "Open");
}

// The reveal's shared parts; the variants add their closed-chest button.
template <class V>
V* RevealLayout(pe::GameObject& root) {
  pu::RectTransform* c = Content(root);
  auto* view = root.AddComponent<V>();
  view->_chestContainer = Ref(Node("ChestContainer", c, {400, 400}, {0, 400}));
  view->_cardItemContainer = Ref(Node("CardContainer", c, {300, 400}, {0, 0}));
  // The summary: up to five cards a row, each row centred, two rows above the close button.
  pe::GameObject* summary = Node("RewardList", c, {1060, 540}, {0, -300});
  auto* rows = summary->AddComponent<pu::GridLayoutGroup>();
  rows->cellSize = {200, 260};
  rows->spacing2 = {10, 10};
  rows->constraintCount = 5;
  rows->centre = true;
  view->_cardItemRewardListContainer = Ref(summary);
  view->_closeBt = Ref(Btn("CloseButton", c, {0, -800}));
  view->_rarityPs = Ref(Node("RarityPs", c, {10, 10})->AddComponent<pu::ParticleSystem>());
  view->_anim = Ref(root.AddComponent<pu::Animator>());
  auto* listener = root.AddComponent<pu::GameEventListener>();
  listener->ListenForAllGameEvents = true;
  view->_eventListener = Ref(listener);
  view->buttonsContainer = Ref(Node("Buttons", c, {600, 200}, {0, -250}));
  RevealAnimation(root, *view->_anim, !std::is_same_v<V, PopupOpenChestCommon>);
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
  pu::PopupDatabase::Register(PopupChestInfoService::kPopupName, [](pe::GameObject& root) {
    pu::RectTransform* c = Content(root);
    auto* panel = pu::RectTransform::Of(Node("Panel", c, {1000, 1600}));
    panel->GetGameObject()->AddComponent<pu::Image>();
    auto* v = root.AddComponent<PopupChestInfo>();
    v->chestSlot = Ref(Node("ChestSlot", panel, {300, 300}, {0, 550}));
    v->chestNameText = Ref(Text("ChestName", panel, {0, 750}));
    v->chestLevelText = Ref(Text("ChestGrade", panel, {300, 750}));
    // A row of cards from the left that grows with them, scrolled when it is wider than the list.
    auto list = [&](const char* name, float y, pe::WeakRef<pu::ScrollRect>& scroll) {
      auto* go = Node(name, panel, {900, 260}, {0, y});
      scroll = Ref(go->AddComponent<pu::ScrollRect>());
      scroll->vertical = false;
      auto* content = Node("Content", pu::RectTransform::Of(go), {900, 260});
      auto* rect = pu::RectTransform::Of(content);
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
    auto state = [&](const char* name, float y) { return Ref(Node(name, panel, {900, 160}, {0, y})); };
    v->unlockTime = state("UnlockTime", -300);
    v->chestUnlockTimeText = Ref(Text("Time", pu::RectTransform::Of(v->unlockTime.Get())));
    v->unlockTimeLeft = state("UnlockTimeLeft", -300);
    v->chestUnlockCurrentTimeText = Ref(Text("Time", pu::RectTransform::Of(v->unlockTimeLeft.Get())));
    v->anotherChestUnlocking = state("AnotherChestUnlocking", -300);
    v->anotherChestUnlockTimeText = Ref(Text("Time", pu::RectTransform::Of(v->anotherChestUnlocking.Get())));
    auto button = [&](const char* name, pe::Vector2 at, pe::WeakRef<pe::GameObject>& obj, pe::WeakRef<pu::UIButton>& btn) {
      btn = Ref(Btn(name, panel, at));
      obj = Ref(btn->GetGameObject());
    };
    button("UnlockFree", {0, -550}, v->objBtnUnlockFree, v->btnUnlockFree);
    button("OpenFree", {0, -550}, v->objBtnOpenFree, v->btnOpenFree);
    button("UnlockHard", {-220, -550}, v->objBtnUnlockHard, v->btnUnlockHard);
    button("Ads", {220, -550}, v->objBtnAds, v->btnAds);
    button("OpenNowHard", {0, -700}, v->objBtnOpenNowHard, v->btnOpenNowHard);
    v->objBtnOpenNowHard->SetActive(false);
    v->unlockHardPriceText = Ref(Text("Price", pu::RectTransform::Of(v->btnUnlockHard.Get())));
    v->openNowHardPriceText = Ref(Text("Price", pu::RectTransform::Of(v->btnOpenNowHard.Get())));
    v->softMoneyText = Ref(Text("Soft", c, {-300, 900}));
    v->hardMoneyText = Ref(Text("Hard", c, {0, 900}));
    v->levelText = Ref(Text("Level", c, {300, 900}));
    auto* avatar = Node("Avatar", c, {120, 120}, {440, 900})->AddComponent<pu::Image>();
    avatar->raycastTarget = false;
    v->avatar = Ref(avatar);
  });
  pu::PopupDatabase::Register(PopupNoEnergyService::kPopupName, [](pe::GameObject& root) {
    auto* panel = pu::RectTransform::Of(Node("Panel", Content(root), {800, 700}));
    panel->GetGameObject()->AddComponent<pu::Image>();
    auto* v = root.AddComponent<PopupNoEnergy>();
    v->timeText = Ref(Text("Time", panel, {0, 150}));
    v->adButton = Ref(Btn("AdButton", panel, {-200, -200}));
    v->hardButton = Ref(Btn("HardButton", panel, {200, -200}));
  });
  pu::PopupDatabase::Register(PopupNoSpaceService::kPopupName, [](pe::GameObject& root) {
    auto* panel = pu::RectTransform::Of(Node("Panel", Content(root), {800, 600}));
    panel->GetGameObject()->AddComponent<pu::Image>();
    auto* v = root.AddComponent<PopupNoSpace>();
    v->titleText = Ref(Text("Title", panel, {0, 200}));
    v->bodyText = Ref(Text("Body", panel, {0, 50}));
    v->retryButton = Ref(Btn("RetryButton", panel, {0, -180}));
    v->buttonText = Ref(Text("Label", pu::RectTransform::Of(v->retryButton->GetGameObject())));
  });
  pu::PopupDatabase::Register(PopupConfirmActionService::kPopupName, [](pe::GameObject& root) {
    auto* panel = pu::RectTransform::Of(Node("Panel", Content(root), {800, 700}));
    panel->GetGameObject()->AddComponent<pu::Image>();
    auto* v = root.AddComponent<PopupConfirmAction>();
    v->titleText = Ref(Text("Title", panel, {0, 250}));
    v->bodyText = Ref(Text("Body", panel, {0, 50}));
    v->confirmButton = Ref(Btn("ConfirmButton", panel, {-200, -200}));
    v->noBt = Ref(Btn("NoButton", panel, {200, -200}));
    // The no button closes the popup, as its layout does.
    pe::WeakRef<pu::Popup> self(root.GetComponent<pu::Popup>());
    v->noBt->OnClick.Action = [self] {
      if (self.IsAlive()) self->Hide();
    };
    v->okBt = Ref(Btn("OkButton", panel, {0, -200}));
    v->okBt->GetGameObject()->SetActive(false);
  });
  for (const char* name : {"PopupPremium", "PopupPremiumSlotInfo"})
    pu::PopupDatabase::Register(name, [](pe::GameObject& root) {
      auto* panel = pu::RectTransform::Of(Node("Panel", Content(root), {800, 700}));
      panel->GetGameObject()->AddComponent<pu::Image>();
      auto* v = root.AddComponent<PopupPremium>();
      v->vipEnergy = Ref(Text("Energy", panel, {0, 200}));
      v->timerGO = Ref(Node("Timer", panel, {600, 100}, {0, -100}));
      v->vipTimeRemaining = Ref(Text("TimeLeft", pu::RectTransform::Of(v->timerGO.Get())));
    });
  for (const char* name : {"PopupTournamentPrize10", "PopupTournamentPrize100"})
    pu::PopupDatabase::Register(name, [](pe::GameObject& root) {
      auto* panel = pu::RectTransform::Of(Node("Panel", Content(root), {800, 700}));
      panel->GetGameObject()->AddComponent<pu::Image>();
      auto* v = root.AddComponent<PopupTournamentResult>();
      v->resultText = Ref(Text("Result", panel, {0, 200}));
      v->placeText = Ref(Text("Place", panel, {0, 0}));
    });
  for (const char* name : {"FacebookPopup", "FacebookPopup2"})
    pu::PopupDatabase::Register(name, [](pe::GameObject& root) {
      auto* panel = pu::RectTransform::Of(Node("Panel", Content(root), {800, 600}));
      panel->GetGameObject()->AddComponent<pu::Image>();
      root.AddComponent<PopupFacebook>()->loginBt = Ref(Btn("LoginButton", panel, {0, -150}));
    });
  pu::PopupDatabase::Register(PopupPolicyService::kPopupName, [](pe::GameObject& root) {
    auto* panel = pu::RectTransform::Of(Node("Panel", Content(root), {800, 800}));
    panel->GetGameObject()->AddComponent<pu::Image>();
    auto* v = root.AddComponent<PopupPolicy>();
    v->okButton = Ref(Btn("OkButton", panel, {0, -250}));
    auto* terms = Node("TermsButton", panel, {400, 100}, {0, 0});
    terms->AddComponent<pu::Image>();
    v->termsButton = Ref(terms->AddComponent<pu::Button>());
  });
  pu::PopupDatabase::Register(PopupNewVersionService::kPopupName, [](pe::GameObject& root) {
    auto* panel = pu::RectTransform::Of(Node("Panel", Content(root), {800, 600}));
    panel->GetGameObject()->AddComponent<pu::Image>();
    root.AddComponent<PopupNewVersion>()->marketLinkBt = Ref(Btn("MarketButton", panel, {0, -150}));
  });
  pu::PopupDatabase::Register(PopupBlueprintInfoService::kPopupName, [](pe::GameObject& root) {
    auto* panel = pu::RectTransform::Of(Node("Panel", Content(root), {800, 500}, {0, 500}));
    panel->GetGameObject()->AddComponent<pu::Image>();
    auto* v = root.AddComponent<PopupBlueprintInfo>();
    v->carNameText = Ref(Text("CarName", panel, {0, 150}));
    v->progressor = Ref(Node("Progress", panel, {600, 60}, {0, 0})->AddComponent<pu::ProgressBar>());
    v->currentBlueprintText = Ref(Text("Current", panel, {-100, -100}));
    v->blueprintCountText = Ref(Text("Needed", panel, {100, -100}));
    pe::GameObject* tile = Node("CarTile", panel, {320, 320}, {-300, 0});
    ui::menus::CarGarageItem::BuildTemplate(*tile);
    v->carGarageItem = Ref(tile->GetComponent<ui::menus::CarGarageItem>());
  });
  pu::PopupDatabase::Register(PopupGarageAdsService::kPopupName, [](pe::GameObject& root) {
    auto* panel = pu::RectTransform::Of(Node("Panel", Content(root), {800, 600}));
    panel->GetGameObject()->AddComponent<pu::Image>();
    auto* v = root.AddComponent<PopupGarageAds>();
    v->rarityImage = Ref(Node("Rarity", panel, {200, 200}, {0, 150})->AddComponent<pu::Image>());
    v->materialImage = Ref(Node("Material", panel, {160, 160}, {0, 150})->AddComponent<pu::Image>());
    v->time = Ref(Text("Time", panel, {0, -20}));
    v->speedUpBt = Ref(Btn("SpeedUpButton", panel, {0, -180}));
  });
  pu::PopupDatabase::Register(PopupCarPaintService::kPopupName, [](pe::GameObject& root) {
    auto* panel = pu::RectTransform::Of(Node("Panel", Content(root), {1000, 900}));
    panel->GetGameObject()->AddComponent<pu::Image>();
    auto* v = root.AddComponent<PopupCarPaint>();
    constexpr int kCells = 24, kColumns = 6;
    for (int i = 0; i < kCells; ++i) {
      auto* cellGo = Node("Color" + std::to_string(i), panel, {140, 140},
                          {-375.0f + 150.0f * (i % kColumns), 300.0f - 150.0f * (i / kColumns)});
      auto* rect = pu::RectTransform::Of(cellGo);
      auto* cell = cellGo->AddComponent<ui::menus::UiColorItem>();
      cell->colorIcons.push_back(Ref(cellGo->AddComponent<pu::Image>()));
      cell->button = Ref(cellGo->AddComponent<pu::UIButton>());
      cell->avaliable = Ref(Node("Available", rect, {140, 140}));
      cell->unavaliable = Ref(Node("Locked", rect, {140, 140}));
      cell->unlockAnim = Ref(Node("UnlockAnim", rect, {140, 140}));
      cell->unlockAnim->SetActive(false);
      cell->selected = Ref(Node("Selected", rect, {150, 150}));
      cell->saved = Ref(Node("Saved", rect, {40, 40}, {50, 50}));
      v->colorItems.push_back(Ref(cell));
    }
    v->saveButton = Ref(Btn("SaveButton", panel, {0, -350}));
  });
  pu::PopupDatabase::Register(PopupLevelUpService::kPopupName, [](pe::GameObject& root) {
    pu::RectTransform* c = Content(root);
    auto* panel = pu::RectTransform::Of(Node("Panel", c, {700, 900}));
    panel->GetGameObject()->AddComponent<pu::Image>();
    auto* view = root.AddComponent<PopupLevelUp>();
    view->levelText = Ref(Text("Level", panel, {0, 300}));
    view->chestContainer = Ref(Node("ChestContainer", panel, {400, 400}, {0, -100}));
  });
  pu::PopupDatabase::Register(PopupGetChestService::kPopupName, [](pe::GameObject& root) {
    pu::RectTransform* c = Content(root);
    auto* view = root.AddComponent<PopupGetChest>();
    view->chestSlot = Ref(Node("ChestSlot", c, {400, 400}));
    view->slotAnimator = Ref(root.AddComponent<pu::Animator>());
    auto* listener = root.AddComponent<pu::GameEventListener>();
    listener->ListenForAllGameEvents = true;
    view->gameEvents = Ref(listener);
    // Each slot's flight ends on the slot it reached: "ShakeChestSlot<n>".
    root.AddComponent<ui::menus::AnimationEventActions>();
    for (int slot = 1; slot <= 4; ++slot) {
      const std::string shake = "ShakeChestSlot" + std::to_string(slot);
      pu::AnimationClip flight;
      flight.length = 0.8f;
      flight.events.push_back({0.8f, "SendEvent", shake});
      view->slotAnimator->AddState("ChestFlight" + std::to_string(slot), std::move(flight));
    }
  });
}

}  // namespace ui::popups
