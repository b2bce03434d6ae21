#include "ui/menus/level_progress_controller.h"

#include <algorithm>

#include "core/coroutine_controller.h"
#include "core/event_controller.h"
#include "core/event_message.h"
#include "core/localization_controller.h"
#include "core/main_controller.h"
#include "core/player_prefs_helper.h"
#include "platform/engine/log.h"
#include "platform/ui/button.h"
#include "platform/ui/popup.h"
#include "race/track_visual_controller.h"
#include "server_api/trelk_api.h"
#include "server_api/trelk_tables.h"
#include "server_api/user_attributes.h"
#include "ui/menus/avatar_manager.h"
#include "ui/menus/easy_input_locker.h"
#include "ui/menus/layouts/menu_layouts.h"
#include "ui/menus/menu_bars.h"
#include "ui/menus/profile.h"

namespace ui::menus {

namespace pe = platform::engine;
namespace pu = platform::ui;
using core::EventController;
using core::EventMessage;

namespace {
constexpr const char* kTag = "<color=cyan>[LevelProgressController]: </color>";

void Show(const pe::WeakRef<pe::GameObject>& go, bool on) {
  if (go) go->SetActive(on);
}

std::string FormatLevel(std::string text, int level) {
  const std::string key = "{0}";
  for (std::size_t at = text.find(key); at != std::string::npos; at = text.find(key, at))
    text.replace(at, key.size(), std::to_string(level));
  return text;
}
}  // namespace

PrizeType LevelProgressItem::GetPrizeTypeByString(const std::string& rewardType) {
  if (rewardType == "avatar") return PrizeType::AVATAR;
  if (rewardType == "car") return PrizeType::CAR;
  if (rewardType == "carColor") return PrizeType::CAR_COLOR;
  if (rewardType == "chest") return PrizeType::CHEST;
  return PrizeType::TOWN;
}

// --- popup and items

void UiPrizePopup::Init(PrizeType type, int prizeInd) {
  for (auto* go : {&locationObj, &carObj, &paintObj, &avatarObj}) Show(*go, false);
  switch (type) {
    case PrizeType::TOWN:
      Show(locationObj, true);
      if (prizeInd >= 1 && prizeInd <= static_cast<int>(locationIcons.size())) Show(locationIcons[prizeInd - 1], true);
      else pe::Log::Warning(std::string(kTag) + "no location icon " + std::to_string(prizeInd));
      break;
    case PrizeType::AVATAR: Show(avatarObj, true); break;
    case PrizeType::CAR: Show(carObj, true); break;
    case PrizeType::CAR_COLOR: Show(paintObj, true); break;
    case PrizeType::CHEST: break;
  }
}

void UiPrizePopup::InitDescription(PrizeType type, int prizeInd, int level) {
  Init(type, prizeInd);
  UpdateTexts(level);
}

void UiPrizePopup::UpdateTexts(int level) {
  for (auto& label : texts)
    if (label) label->SetText(FormatLevel(core::LocalizationController::GetString(label->Text()), level));
}

void UiPrizeItem::SetType(bool prizeForLevel, PrizeType prizeType, int ind) {
  type = prizeType;
  prizeInd = ind;
  if (slider) {
    slider->InstantSetValue(0);
    pe::WeakRef<UiPrizeItem> self(this);
    progressToken_ = slider->OnProgressChanged.AddListener([self](float) {
      if (!self || !self->particleForceField || !self->slider) return;
      auto* itemRect = pu::RectTransform::Of(self->GetGameObject());
      auto* barRect = pu::RectTransform::Of(self->slider->GetGameObject());
      const float x = (itemRect->SizeDelta().x - barRect->OffsetMax().y) * self->slider->Value();
      self->particleForceField->SetAnchoredPosition({x, 0});
    });
  }
  if (prizeForLevel)
    for (auto& go : levelObject) Show(go, true);
}

void UiPrizeItem::SetLevel(int value) {
  level = value;
  if (levelText) levelText->SetText(std::to_string(value));
}

void UiPrizeItem::SetExp(float value) {
  if (value == 1.0f) SetDisableState();
  if (slider) slider->InstantSetValue(value);
}

void UiPrizeItem::SetTownVariant(int value) {
  if (value < 1 || value > static_cast<int>(townSpriteVariants.size())) return;
  if (prizeSprite) prizeSprite->SetSprite(townSpriteVariants[value - 1]);
  if (prizeDoneSprite && value <= static_cast<int>(townSpriteDoneVariants.size()))
    prizeDoneSprite->SetSprite(townSpriteDoneVariants[value - 1]);
}

void UiPrizeItem::SetDisableState() {
  if (slider && progressToken_) slider->OnProgressChanged.RemoveListener(progressToken_);
  progressToken_ = 0;
}

void UiPrizeItem::OnItemClick() {
  pu::Popup* popup = pu::Popup::GetPopup(LevelProgressController::DESCRIPTION_POPUP);
  if (!popup) return;
  if (auto* content = popup->GetGameObject()->GetComponentInChildren<UiPrizePopup>(true))
    content->InitDescription(type, prizeInd, level);
  pe::WeakRef<pu::Popup> weak(popup);
  popup->OnShowFinished = [weak] {
    if (weak) weak->HideOnClickOverlay = true;
  };
  popup->Show();
}

// --- the track view

void UiProgressSlider::Start() {
  if (prizesRoot) ScrollStartPos = prizesRoot->AnchoredPosition().x;
}

UiPrizeItem* UiProgressSlider::CreateProgressItem(PrizeType type, float width, int level, bool prizeForLevel,
                                                  int variant) {
  if (!contentRoot) return nullptr;
  static const char* kNames[] = {"TownPrize", "AvatarPrize", "CarPrize", "PaintPrize", "ChestPrize"};
  UiPrizeItem* item = layouts::BuildPrizeItem(contentRoot.Get(), kNames[static_cast<int>(type)], width);
  auto* button = item->GetGameObject()->GetComponent<pu::UIButton>();
  pe::WeakRef<UiPrizeItem> weak(item);
  button->OnClick.Action = [weak] {
    if (weak) weak->OnItemClick();
  };
  item->SetType(prizeForLevel, type, variant);
  item->SetLevel(level);
  if (type == PrizeType::TOWN) item->SetTownVariant(variant);
  itemsList.emplace_back(item);
  return item;
}

void UiProgressSlider::ConstructList(const LevelProgressData& data, int /*currentLevel*/) {
  const auto& prizes = data.LevelProgress;
  for (std::size_t i = 0; i < prizes.size(); ++i) {
    const float width = i == 0 ? static_cast<float>(firstElementMargin + levelWidth)
                               : static_cast<float>(levelWidth * (prizes[i].level - prizes[i - 1].level));
    CreateProgressItem(prizes[i].prizeType, width, prizes[i].level, true, prizes[i].prizeInd1);
  }
  if (!contentRoot) return;
  if (emptyPrize) {
    pu::RectTransform::Of(emptyPrize.Get())->SetAsLastSibling();
  } else {
    emptyPrize = pu::CreateNode("EndPiece", contentRoot.Get(), {static_cast<float>(levelWidth), 108});
  }
}

void UiProgressSlider::SetStartState(int prize, float valueToNext) {
  const int count = static_cast<int>(itemsList.size());
  for (int i = 0; i <= prize && i < count; ++i)
    if (itemsList[i]) itemsList[i]->SetExp(1);
  if (prize + 1 >= 0 && prize + 1 < count - 1 && itemsList[prize + 1]) itemsList[prize + 1]->SetExp(valueToNext);
}

void UiProgressSlider::ApplyExpOnSlider(int objInd, float value) {
  if (objInd < 0 || objInd >= static_cast<int>(itemsList.size()) || !itemsList[objInd]) return;
  if (itemsList[objInd]->slider) itemsList[objInd]->slider->SetValue(value);
}

void UiProgressSlider::SetScroll(int level, int maxLevel) {
  if (!prizesRoot) return;
  const float width =
      static_cast<float>(firstElementMargin) + static_cast<float>(std::min(level + levelsVisible, maxLevel - 2) * levelWidth);
  prizesRoot->SetSizeDelta({width, prizesRoot->SizeDelta().y});
}

void UiProgressSlider::UpdatePosition(int level, float postLevel) {
  if (!prizesRoot) return;
  const float x = ScrollStartPos - (static_cast<float>(level) - 12.0f + postLevel) * static_cast<float>(levelWidth) -
                  static_cast<float>(firstElementMargin);
  prizesRoot->SetAnchoredX(x);
}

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

// --- the controller

std::function<std::vector<ExperienceRow>()>& LevelProgressController::RowsSource() {
  static std::function<std::vector<ExperienceRow>()> source = [] {
    std::vector<ExperienceRow> rows;
    const auto& tables = server_api::TrelkApi::Tables();
    if (!tables) return rows;
    for (std::int32_t k = 1;; ++k) {
      auto row = tables->Experience.Get(k);
      if (!row) break;
      rows.push_back({k, row->rewardType, row->reward1ID, row->reward2ID});
    }
    return rows;
  };
  return source;
}

std::function<bool()>& LevelProgressController::TablesLoadedProbe() {
  static std::function<bool()> probe = [] {
    const auto& tables = server_api::TrelkApi::Tables();
    return tables && tables->Loaded();
  };
  return probe;
}

int LevelProgressController::RowCount() const { return RowsSource() ? static_cast<int>(RowsSource()().size()) : 0; }

void LevelProgressController::InitSingleton() { ILevelProgressTrack::Current() = this; }

void LevelProgressController::Start() {
  EventController::AddListener<&LevelProgressController::OnAllAttrsUpdated>(EventMessage::OnUpdateUserInfo, this);
  EventController::AddListener<&LevelProgressController::OnTablesHasLoaded>(EventMessage::OnTablesLoaded, this);
  sceneHook_ = pe::SceneManager::SceneLoaded().Add([this](pe::Scene scene, pe::LoadSceneMode) {
    if (scene.Name() != "TempScene" || core::PlayerPrefsHelper::GetInt("tutor", 1) == 1) return;
    StartProgress();
    UpdateScrollPos();
  });
  subscribed_ = true;
  if (TablesLoadedProbe() && TablesLoadedProbe()()) OnTablesHasLoaded();
}

void LevelProgressController::OnDestroySingleton() {
  if (ILevelProgressTrack::Current() == this) ILevelProgressTrack::Current() = nullptr;
  if (subscribed_) {
    EventController::RemoveListener<&LevelProgressController::OnAllAttrsUpdated>(EventMessage::OnUpdateUserInfo, this);
    EventController::RemoveListener<&LevelProgressController::OnTablesHasLoaded>(EventMessage::OnTablesLoaded, this);
    pe::SceneManager::SceneLoaded().Remove(sceneHook_);
  }
  subscribed_ = false;
  // A run cut short must not leave the menu frozen.
  ReleaseLocks();
}

void LevelProgressController::OnTablesHasLoaded() {
  if (constructed) return;
  SetProgressData();
  if (uiController) {
    // The view is there already: build it now, so a jump in this frame finds its items.
    uiController->ConstructList(levelProgressData, 0);
    constructed = true;
    return;
  }
  core::CoroutineController::StartCoroutine(Construct(), "ConstructUserProgressBar");
}

pe::Routine LevelProgressController::Construct() {
  co_await pe::WaitUntil([this] { return uiController.IsAlive(); });
  uiController->ConstructList(levelProgressData, 0);
  constructed = true;
}

void LevelProgressController::SetProgressData() {
  auto* main = core::MainController::Instance();
  std::vector<int> table = main ? main->ExpTable() : std::vector<int>{};
  if (table.empty() && main) {
    main->BuildExpTable();
    table = main->ExpTable();
  }
  for (const ExperienceRow& row : RowsSource() ? RowsSource()() : std::vector<ExperienceRow>{}) {
    if (row.rewardType == "none") continue;
    LevelProgressItem item;
    item.level = row.id;
    item.exp = row.id - 1 >= 0 && row.id - 1 < static_cast<int>(table.size()) ? table[row.id - 1] : 0;
    item.prizeType = LevelProgressItem::GetPrizeTypeByString(row.rewardType);
    item.prizeInd1 = row.reward1ID;
    item.prizeInd2 = row.reward2ID;
    levelProgressData.Add(item);
  }
}

int LevelProgressController::GetCurrnentPrizeByExp(int exp) const {
  int result = -1;
  for (const auto& prize : levelProgressData.LevelProgress) {
    if (prize.exp > exp) break;
    ++result;
  }
  return result;
}

float LevelProgressController::GetProgressForPrize(int i, int exp) const {
  const auto& prizes = levelProgressData.LevelProgress;
  if (i + 1 < 0 || i + 1 >= static_cast<int>(prizes.size())) return 0;
  const int next = prizes[i + 1].exp;
  const int previous = i >= 0 ? prizes[i].exp : 0;
  // Two prizes on one threshold: reached or not, nothing in between.
  if (next == previous) return exp >= next ? 1.0f : 0.0f;
  return std::clamp(static_cast<float>(exp - previous) / static_cast<float>(next - previous), 0.0f, 1.0f);
}

int LevelProgressController::LevelOf(int exp) const {
  auto* main = core::MainController::Instance();
  return main ? main->CalculateLevel(exp)[0] : 0;
}

void LevelProgressController::StartProgress() {
  auto* main = core::MainController::Instance();
  if (!main || !main->HasAllAttrs() || !uiController) return;
  trueExp = main->AllAttrs()->exp();
  if (firstUpdate || userChanged) {
    tempExp = trueExp;
    tempPrize = truePrize = GetCurrnentPrizeByExp(trueExp);
    uiController->SetStartState(truePrize, GetProgressForPrize(truePrize, trueExp));
    uiController->SetScroll(LevelOf(trueExp), RowCount());
    if (userChanged) {
      AvatarManager::Instance()->CalculateAvatarsAvaliability();
      if (auto* skins = FindObjectOfType<race::TrackVisualController>(true)) skins->UnlockVisual();
      UpdateScrollPos();
      userChanged = false;
    }
  } else if (trueExp != lastUpdateExp && trueExp != tempExp) {
    lastUpdateExp = trueExp;
    StartCoroutine(StartStarAnim(GetCurrnentPrizeByExp(tempExp)));
  }
  firstUpdate = false;
}

void LevelProgressController::TakeLocks() {
  runActive_ = true;
  if (!queueHeld_)
    if (auto* main = core::MainController::Instance()) main->LockPopupQueue();
  queueHeld_ = true;
  core::MonoSingleton<EasyInputLocker>::Instance()->LockInput();
  inputHeld_ = true;
}

void LevelProgressController::ReleaseLocks() {
  if (queueHeld_)
    if (auto* main = core::MainController::Instance()) main->UnlockPopupQueue();
  queueHeld_ = false;
  if (inputHeld_) core::MonoSingleton<EasyInputLocker>::Instance()->UnlockInput();
  inputHeld_ = false;
  runActive_ = false;
}

pe::Routine LevelProgressController::StartStarAnim(int /*itemInd*/) {
  // An earlier run, or a menu not shown again since, goes first; nothing is
  // held while waiting, so the queue (the terms popup) keeps going.
  co_await pe::WaitWhile([this] { return locked || runActive_; });
  TakeLocks();
  locked = true;
  StartCoroutine(OnExpDataUpdated(trueExp, 0.1f));
}

pe::Routine LevelProgressController::OnExpDataUpdated(int exp, float delay) {
  if (delay > 0) co_await pe::WaitForSecondsRealtime{delay};
  else co_await pe::NextFrame{};
  if (uiController) uiController->SetScroll(LevelOf(trueExp), RowCount());
  tempPrize = GetCurrnentPrizeByExp(tempExp);
  truePrize = GetCurrnentPrizeByExp(exp);
  trueExp = exp;
  if (tempExp != exp) OnExpGained(exp, truePrize);
  else UnlockUiByNoPrize();  // nothing left to show
}

void LevelProgressController::OnExpGained(int exp, int prizeInd) {
  const int prizes = static_cast<int>(levelProgressData.LevelProgress.size());
  auto later = [this] {
    StartCoroutine([](LevelProgressController* self) -> pe::Routine {
      co_await pe::WaitForSeconds{0.5f};
      self->UnlockUiByNoPrize();
    }(this));
  };
  if (tempPrize + 1 >= prizes) {
    later();
  } else if (prizeInd == tempPrize) {
    if (queueHeld_)
      if (auto* main = core::MainController::Instance()) main->UnlockPopupQueue();
    queueHeld_ = false;
    expAfterPrize = false;
    if (uiController) uiController->ApplyExpOnSlider(tempPrize + 1, GetProgressForPrize(tempPrize, exp));
    later();
  } else {
    core::MonoSingleton<EasyInputLocker>::Instance()->LockInput();
    inputHeld_ = true;
    expAfterPrize = true;
    if (uiController) uiController->ApplyExpOnSlider(tempPrize + 1, GetProgressForPrize(tempPrize, exp));
    tempPrize = tempPrize + 1;
    tempExp = levelProgressData.LevelProgress[tempPrize].exp;
    OnPrizeAnimEnded();
  }
}

void LevelProgressController::UnlockUiByNoPrize() { ReleaseLocks(); }

void LevelProgressController::OnPrizeAnimEnded() {
  const int index = GetCurrnentPrizeByExp(tempExp);
  if (index < 0 || index >= static_cast<int>(levelProgressData.LevelProgress.size())) {
    OnPrizePopupClosed();
    return;
  }
  const LevelProgressItem& prize = levelProgressData.LevelProgress[index];
  if (prize.prizeType == PrizeType::CAR) {
    OnPrizePopupClosed();
    return;
  }
  pu::Popup* popup = pu::Popup::GetPopup(PRIZE_POPUP);
  if (!popup) {
    // No popup to wait for: go on as if it had closed.
    OnPrizePopupClosed();
    return;
  }
  if (auto* content = popup->GetGameObject()->GetComponentInChildren<UiPrizePopup>(true)) {
    content->Init(prize.prizeType, prize.prizeInd1);
    // Its texts are term keys, read with the prize's level, as the description's are.
    content->UpdateTexts(prize.level);
  }
  pe::WeakRef<pu::Popup> weak(popup);
  if (auto* button = popup->GetGameObject()->GetComponentInChildren<pu::UIButton>(true))
    button->OnClick.Action = [weak] {
      if (weak) weak->Hide();
    };
  pe::WeakRef<LevelProgressController> self(this);
  popup->OnHideFinished = [self] {
    if (self) self->OnPrizePopupClosed();
  };
  popup->OnShowFinished = [weak] {
    if (weak) weak->HideOnClickOverlay = true;
  };
  // The menu stays locked behind it; the popup itself sits above the blocker.
  popup->Show();
}

void LevelProgressController::OnPrizePopupClosed() {
  const int index = GetCurrnentPrizeByExp(tempExp);
  if (index >= 0 && index < static_cast<int>(levelProgressData.LevelProgress.size())) {
    const PrizeType type = levelProgressData.LevelProgress[index].prizeType;
    if (type == PrizeType::AVATAR) {
      if (auto* profile = FindObjectOfType<UiProfileBehaviour>(true)) profile->EnableAvatarMark();
      if (auto* bar = FindObjectOfType<UiMainBottom>(true)) bar->EnableProfileMark();
      AvatarManager::Instance()->UnlockAvatar();
    } else if (type == PrizeType::TOWN) {
      if (auto* skins = FindObjectOfType<race::TrackVisualController>(true)) skins->UnlockVisual();
    }
  }
  if (expAfterPrize && tempExp != trueExp) {
    core::MonoSingleton<EasyInputLocker>::Instance()->LockInput();
    inputHeld_ = true;
    StartCoroutine(OnExpDataUpdated(trueExp, 0));
  } else {
    ReleaseLocks();
  }
}

void LevelProgressController::UpdateScrollPos() {
  if (!uiController) return;
  auto* main = core::MainController::Instance();
  const int level = LevelOf(trueExp);
  uiController->UpdatePosition(level, main ? main->GetProgressToLevel(level, trueExp) : 0.0f);
}

void LevelProgressController::OnAllAttrsUpdated() {
  auto* main = core::MainController::Instance();
  if (!main || !main->HasAllAttrs() || !(TablesLoadedProbe() && TablesLoadedProbe()())) return;
  if (pe::SceneManager::GetActiveScene().Name() == "RaceScene") return;
  if (userChanged) StartProgress();
}

void LevelProgressController::OnTempSceneLoaded() { pe::Log::Error("OnTempSceneLoaded"); }

void LevelProgressController::ShowPrize() { pe::Log::Error("ShowPrize"); }

}  // namespace ui::menus
