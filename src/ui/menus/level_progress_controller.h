#pragma once

#include <functional>
#include <vector>

#include "core/mono_singleton.h"
#include "interfaces/ui/menus/i_level_progress_track.h"
#include "platform/engine/object.h"
#include "platform/engine/routine.h"
#include "platform/engine/subscriptions.h"
#include "ui/menus/experience_row.h"
#include "ui/menus/level_progress_data.h"
#include "ui/menus/menu_context.h"
#include "ui/menus/ui_prize_popup.h"
#include "ui/menus/ui_prize_item.h"
#include "ui/menus/ui_progress_slider.h"

namespace ui::menus {

// The level-prize track's controller: builds the prize list from the
// Experience table, jumps to the player's state on a first start or a change
// of user, and after a gain of experience steps from prize to prize with a
// popup for each, holding the input and the popup queue while it runs.
class LevelProgressController : public core::MonoSingleton<LevelProgressController>,
                                public ILevelProgressTrack,
                                public WithMenuContext {
 public:
  static constexpr const char* PRIZE_POPUP = "PrizePopup";
  static constexpr const char* DESCRIPTION_POPUP = "PrizeDescriptionPopup";

  LevelProgressData levelProgressData;
  int tempPrize = -1, tempExp = 0, truePrize = -1, trueExp = 0, lastUpdateExp = 0;
  bool expAfterPrize = false;
  bool firstUpdate = true;
  bool userChanged = false;
  bool constructed = false;
  // Set once a run has begun; the menu clears it when it is shown again.
  bool locked = false;
  platform::engine::WeakRef<UiProgressSlider> uiController;
  platform::engine::WeakRef<platform::engine::GameObject> backgroundGlow;

  void SetProgressData();
  int GetCurrnentPrizeByExp(int exp) const;
  float GetProgressForPrize(int i, int exp) const;
  void StartProgress();
  void UpdateScrollPos();
  void Unlock() override { locked = false; }
  void Lock() { locked = true; }
  void SetUserChanged() override { userChanged = true; }
  void SetUserBinded() { SetUserChanged(); }
  void OnPrizeAnimEnded();
  void OnPrizePopupClosed();
  void OnTempSceneLoaded();
  void ShowPrize();

  // While a run holds the input and the popup queue.
  bool RunActive() const { return runActive_; }

  void OnAllAttrsUpdated();
  void OnTablesHasLoaded();

 protected:
  void InitSingleton() override;
  void Start() override;
  void OnDestroySingleton() override;

 private:
  platform::engine::Routine StartStarAnim(int itemInd);
  platform::engine::Routine OnExpDataUpdated(int exp, float delay);
  platform::engine::Routine Construct();
  void OnExpGained(int exp, int prizeInd);
  void UnlockUiByNoPrize();
  void TakeLocks();
  void ReleaseLocks();
  int LevelOf(int exp) const;
  int RowCount();
  void UnlockSkin();

  bool runActive_ = false;
  bool inputHeld_ = false;
  bool queueHeld_ = false;
  platform::engine::Subscriptions subscriptions_;
};

}  // namespace ui::menus
