#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "core/mono_singleton.h"
#include "interfaces/ui/menus/i_level_progress_track.h"
#include "platform/engine/component.h"
#include "platform/engine/game_object.h"
#include "platform/engine/object.h"
#include "platform/engine/routine.h"
#include "platform/engine/scene_manager.h"
#include "platform/engine/sprite.h"
#include "platform/ui/animator.h"
#include "platform/ui/image.h"
#include "platform/ui/label.h"
#include "platform/ui/progress_bar.h"
#include "platform/ui/rect_transform.h"

namespace ui::menus {

enum class PrizeType { TOWN = 0, AVATAR = 1, CAR = 2, CAR_COLOR = 3, CHEST = 4 };

// One prize of the track: the level that grants it and the experience total
// at which it is reached.
struct LevelProgressItem {
  int level = 0;
  int exp = 0;
  PrizeType prizeType = PrizeType::TOWN;
  int prizeInd1 = 0;
  int prizeInd2 = 0;

  static PrizeType GetPrizeTypeByString(const std::string& rewardType);
};

struct LevelProgressData {
  std::vector<LevelProgressItem> LevelProgress;
  void Add(LevelProgressItem item) { LevelProgress.push_back(item); }
};

// An Experience row as the track reads it.
struct ExperienceRow {
  int id = 0;
  std::string rewardType;
  int reward1ID = 0;
  int reward2ID = 0;
};

// The prize popup's and the description popup's content.
class UiPrizePopup : public platform::engine::Component {
 public:
  template <class T>
  using Ref = platform::engine::WeakRef<T>;
  Ref<platform::engine::GameObject> locationObj, carObj, paintObj, avatarObj;
  std::vector<Ref<platform::engine::GameObject>> locationIcons;
  std::vector<Ref<platform::ui::Label>> texts;

  void Init(PrizeType type, int prizeInd);
  void InitDescription(PrizeType type, int prizeInd, int level);
  void UpdateTexts(int level);
};

// One prize on the track view.
class UiPrizeItem : public platform::engine::Component {
 public:
  template <class T>
  using Ref = platform::engine::WeakRef<T>;
  Ref<platform::ui::Label> levelText;
  Ref<platform::ui::ProgressBar> slider;
  Ref<platform::ui::Image> prizeSprite, prizeDoneSprite;
  std::vector<Ref<platform::engine::GameObject>> levelObject;
  std::vector<platform::engine::SpritePtr> townSpriteVariants, townSpriteDoneVariants;
  Ref<platform::ui::RectTransform> particleForceField;
  PrizeType type = PrizeType::TOWN;
  int prizeInd = 0;
  int level = 0;

  void SetType(bool prizeForLevel, PrizeType prizeType, int ind);
  void SetLevel(int value);
  void SetExp(float value);
  void SetTownVariant(int value);
  void SetDisableState();
  void OnItemClick();

 private:
  int progressToken_ = 0;
};

// The track view: one item per prize along a horizontal strip.
class UiProgressSlider : public platform::engine::Component {
 public:
  platform::engine::WeakRef<platform::ui::RectTransform> contentRoot, prizesRoot;
  int levelWidth = 120;
  int firstElementMargin = 60;
  int levelsVisible = 3;
  platform::engine::WeakRef<platform::ui::ParticleSystem> starParticles;
  std::vector<platform::engine::WeakRef<UiPrizeItem>> itemsList;
  float ScrollStartPos = 0;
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

// The level-prize track's controller: builds the prize list from the
// Experience table, jumps to the player's state on a first start or a change
// of user, and after a gain of experience steps from prize to prize with a
// popup for each, holding the input and the popup queue while it runs.
class LevelProgressController : public core::MonoSingleton<LevelProgressController>, public ILevelProgressTrack {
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

  // The Experience rows; the loaded design tables unless set (tests).
  static std::function<std::vector<ExperienceRow>()>& RowsSource();
  // Whether the design tables are loaded; the table set unless set.
  static std::function<bool()>& TablesLoadedProbe();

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
  int RowCount() const;

  bool runActive_ = false;
  bool inputHeld_ = false;
  bool queueHeld_ = false;
  bool subscribed_ = false;
  int sceneHook_ = 0;
};

}  // namespace ui::menus
