/*
 * Turns the Experience rows into a prize list and moves the slider view along it. The tables must
 * load first, since they fill the list and build the view; after that, a load of "TempScene" calls
 * StartProgress, which either jumps to the player's state or starts a run. A run is a loop over
 * several methods: OnExpDataUpdated compares the totals, OnExpGained advances one prize, and the
 * closing popup leads back to OnExpDataUpdated until nothing is left to show. trueExp and
 * truePrize hold the player's real state, while tempExp and tempPrize hold what the track has
 * shown so far.
 */
#include "ui/menus/level_progress_controller.h"

#include <algorithm>

#include "core/coroutine_controller.h"
#include "core/event_controller.h"
#include "core/event_message.h"
#include "core/localization_controller.h"
#include "core/main_controller.h"
#include "core/player_prefs_helper.h"
#include "platform/engine/log.h"
#include "platform/engine/scene_manager.h"
#include "platform/ui/button.h"
#include "platform/ui/popup.h"
#include "race/track_visual_controller.h"
#include "server_api/user_attributes.h"
#include "ui/menus/avatar_manager.h"
#include "ui/menus/easy_input_locker.h"
#include "ui/menus/menu_bars.h"
#include "ui/menus/profile.h"

namespace ui::menus {

namespace pe = platform::engine;
namespace pu = platform::ui;
using core::EventController;
using core::EventMessage;

// Counts the "none" rows too, which the prize list leaves out, so this is a scale of levels and
// not the number of prizes.
int LevelProgressController::RowCount() { return static_cast<int>(Context().ExperienceRows().size()); }

void LevelProgressController::InitSingleton() { ILevelProgressTrack::Current() = this; }

void LevelProgressController::Start() {
  subscriptions_ += EventController::Listen<&LevelProgressController::OnAllAttrsUpdated>(EventMessage::OnUpdateUserInfo, this);
  subscriptions_ += EventController::Listen<&LevelProgressController::OnTablesHasLoaded>(EventMessage::OnTablesLoaded, this);
  subscriptions_ += pe::SceneManager::SceneLoaded().Connect([this](pe::Scene scene, pe::LoadSceneMode) {
    // A missing "tutor" setting reads as 1 here, so the track stays still until the setting holds
    // another value.
    if (scene.Name() != "TempScene" || core::PlayerPrefsHelper::GetInt("tutor", 1) == 1) return;
    StartProgress();
    UpdateScrollPos();
  });
  // The tables may have arrived before this object subscribed; the event would then be missed, so
  // the handler is called directly.
  if (Context().TablesLoaded()) OnTablesHasLoaded();
}

void LevelProgressController::OnDestroySingleton() {
  // Cleared only while it still points here, so an instance registered later keeps its place.
  if (ILevelProgressTrack::Current() == this) ILevelProgressTrack::Current() = nullptr;
  subscriptions_.Clear();
  // A run cut short must not leave the menu frozen.
  ReleaseLocks();
}

void LevelProgressController::OnTablesHasLoaded() {
  // SetProgressData appends to the list, so a repeat after construction would add each prize a
  // second time.
  if (constructed) return;
  SetProgressData();
  if (uiController) {
    // The view is there already: build it now, so a jump in this frame finds its items.
    uiController->ConstructList(levelProgressData, 0);
    constructed = true;
    return;
  }
  // The view does not exist yet; the routine waits for the weak reference to come alive and then
  // builds the same list.
  core::CoroutineController::StartCoroutine(Construct(), "ConstructUserProgressBar");
}

pe::Routine LevelProgressController::Construct() {
  co_await pe::WaitUntil([this] { return uiController.IsAlive(); });
  uiController->ConstructList(levelProgressData, 0);
  constructed = true;
}

// Fills the list in row order, which has to be ascending in experience because
// GetCurrnentPrizeByExp stops at the first larger threshold. Rows of type "none" are skipped, so
// an index into the list is not a level.
void LevelProgressController::SetProgressData() {
  auto* main = core::MainController::Instance();
  std::vector<int> table = main ? main->ExpTable() : std::vector<int>{};
  if (table.empty() && main) {
    main->BuildExpTable();
    table = main->ExpTable();
  }
  for (const ExperienceRow& row : Context().ExperienceRows()) {
    if (row.rewardType == "none") continue;
    LevelProgressItem item;
    item.level = row.id;
    // Row ids count from 1 and the table from 0: row 3 reads table[2]. An id outside the table
    // gets 0.
    item.exp = row.id - 1 >= 0 && row.id - 1 < static_cast<int>(table.size()) ? table[row.id - 1] : 0;
    item.prizeType = LevelProgressItem::GetPrizeTypeByString(row.rewardType);
    item.prizeInd1 = row.reward1ID;
    item.prizeInd2 = row.reward2ID;
    levelProgressData.Add(item);
  }
}

// Gives the index of the last prize reached, or -1 before the first. With thresholds 100, 250 and
// 400, a total of 300 gives 1 and a total of 50 gives -1. Where prizes share a threshold, the last
// of them is returned.
int LevelProgressController::GetCurrnentPrizeByExp(int exp) const {
  int result = -1;
  for (const auto& prize : levelProgressData.LevelProgress) {
    if (prize.exp > exp) break;
    ++result;
  }
  return result;
}

// Gives the share of the way from prize i to prize i + 1, where i = -1 measures from zero. With
// thresholds 100 and 250, i = 0 and a total of 175 give 75 / 150 = 0.5. Past the last prize there
// is no next threshold and the result is 0.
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
  // Leaves before firstUpdate is cleared, so the next call still jumps instead of playing a run
  // from zero.
  if (!main || !main->HasAllAttrs() || !uiController) return;
  trueExp = main->AllAttrs()->exp();
  // The jump sets the shown state equal to the real one, so prizes earned earlier bring no popups.
  // For a changed user the avatars and the skin are worked out again as well.
  if (firstUpdate || userChanged) {
    tempExp = trueExp;
    tempPrize = truePrize = GetCurrnentPrizeByExp(trueExp);
    uiController->SetStartState(truePrize, GetProgressForPrize(truePrize, trueExp));
    uiController->SetScroll(LevelOf(trueExp), RowCount());
    if (userChanged) {
      AvatarManager::Instance()->CalculateAvatarsAvaliability();
      UnlockSkin();
      UpdateScrollPos();
      userChanged = false;
    }
  } else if (trueExp != lastUpdateExp && trueExp != tempExp) {
    // Remembers the total this run was started for; another scene load with the same total then
    // starts no second run.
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

// Gives back only what the flags say is held. It can therefore follow an early release of the
// queue in OnExpGained, or run again on destruction, without unlocking anything twice.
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
  // Outlives the run: ReleaseLocks clears runActive_ but not this flag, so a later run waits until
  // the menu calls Unlock or clears the flag itself. trueExp is read after the wait and includes
  // what was gained meanwhile.
  locked = true;
  StartCoroutine(OnExpDataUpdated(trueExp, 0.1f));
}

pe::Routine LevelProgressController::OnExpDataUpdated(int exp, float delay) {
  // Real time, so a stopped game clock does not hold it up. Without a delay it still yields one
  // frame, which keeps the steps from prize to prize from nesting inside each other's calls.
  if (delay > 0) co_await pe::WaitForSecondsRealtime{delay};
  else co_await pe::NextFrame{};
  if (uiController) uiController->SetScroll(LevelOf(trueExp), RowCount());
  tempPrize = GetCurrnentPrizeByExp(tempExp);
  truePrize = GetCurrnentPrizeByExp(exp);
  trueExp = exp;
  if (tempExp != exp) OnExpGained(exp, truePrize);
  else UnlockUiByNoPrize();  // nothing left to show
}

// Handles one step of a run. With thresholds 100, 250 and 400, shown total 50 and new total 300,
// the first pass fills item 0 and sets tempExp to 100, and the second fills item 1 and sets it to
// 250. The third finds both indices at 1, moves item 2 to 50 / 150 and ends the run.
void LevelProgressController::OnExpGained(int exp, int prizeInd) {
  const int prizes = static_cast<int>(levelProgressData.LevelProgress.size());
  auto later = [this] {
    // The controller is passed as a parameter because a coroutine copies its parameters into its
    // own frame, whereas captures would die with this temporary lambda.
    StartCoroutine([](LevelProgressController* self) -> pe::Routine {
      co_await pe::WaitForSeconds{0.5f};
      self->UnlockUiByNoPrize();
    }(this));
  };
  if (tempPrize + 1 >= prizes) {
    later();
  } else if (prizeInd == tempPrize) {
    // No prize is reached in this step, so the popup queue is released at once, while the input
    // stays locked for the half second of the slider's move.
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
    // Advanced only after the slider call, whose progress is measured from the previous prize.
    // tempExp then becomes that prize's threshold, which is how the next two methods find the
    // prize again.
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
  // A car gets no popup here; the run goes on as if one had closed.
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
  // The run continues from this callback, so the locks stay held until the popup has finished
  // hiding.
  popup->OnHideFinished = [self] {
    if (self) self->OnPrizePopupClosed();
  };
  // A tap on the overlay closes the popup only once it is fully shown, so a tap during the opening
  // does not dismiss it.
  popup->OnShowFinished = [weak] {
    if (weak) weak->HideOnClickOverlay = true;
  };
  // The menu stays locked behind it; the popup itself sits above the blocker.
  popup->Show();
}

// Applies the effect of the prize just passed, whether or not it had a popup, and then decides how
// the run goes on.
void LevelProgressController::OnPrizePopupClosed() {
  const int index = GetCurrnentPrizeByExp(tempExp);
  if (index >= 0 && index < static_cast<int>(levelProgressData.LevelProgress.size())) {
    const PrizeType type = levelProgressData.LevelProgress[index].prizeType;
    if (type == PrizeType::AVATAR) {
      if (auto profile = Context().profile) profile->EnableAvatarMark();
      if (auto bar = Context().scene.bottom) bar->EnableProfileMark();
      AvatarManager::Instance()->UnlockAvatar();
    } else if (type == PrizeType::TOWN) {
      UnlockSkin();
    }
  }
  // Experience remains beyond this prize, so another step follows. A total that ends exactly on
  // the threshold, such as 250 on 250, leaves nothing over and releases the locks here.
  if (expAfterPrize && tempExp != trueExp) {
    core::MonoSingleton<EasyInputLocker>::Instance()->LockInput();
    inputHeld_ = true;
    StartCoroutine(OnExpDataUpdated(trueExp, 0));
  } else {
    ReleaseLocks();
  }
}

void LevelProgressController::UnlockSkin() {
  if (auto* skins = Context().TrackSkins()) skins->UnlockVisual();
}

void LevelProgressController::UpdateScrollPos() {
  if (!uiController) return;
  auto* main = core::MainController::Instance();
  const int level = LevelOf(trueExp);
  uiController->UpdatePosition(level, main ? main->GetProgressToLevel(level, trueExp) : 0.0f);
}

void LevelProgressController::OnAllAttrsUpdated() {
  auto* main = core::MainController::Instance();
  if (!main || !main->HasAllAttrs() || !Context().TablesLoaded()) return;
  if (pe::SceneManager::GetActiveScene().Name() == "RaceScene") return;
  // Only a change of user is handled at once; an ordinary gain waits for the next load of
  // "TempScene". During a race the flag stays set and is dealt with later.
  if (userChanged) StartProgress();
}

void LevelProgressController::OnTempSceneLoaded() { pe::Log::Error("OnTempSceneLoaded"); }

void LevelProgressController::ShowPrize() { pe::Log::Error("ShowPrize"); }

}  // namespace ui::menus
