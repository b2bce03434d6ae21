#pragma once

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "core/mono_singleton.h"
#include "platform/engine/subscriptions.h"

namespace race {

// One track skin.
struct TrackVisual {
  int ind = 0;
  bool avaliable = false;
  int openingLevel = 0;
};

// The skins unlocked by level and the name of the current one, by which the
// race, the blocks and the showroom load their skin resources.
class TrackVisualController final : public core::MonoSingleton<TrackVisualController> {
 public:
  struct ExperienceRow {
    int id = 0;
    std::string rewardType;
  };

  std::string visualPrefix = "Variant";
  std::vector<TrackVisual> visualList;
  bool hasConstructed = false;

  // Where the list comes from; the defaults read the "Experience" design
  // table and the player's attributes (nullopt while they are absent).
  std::function<std::vector<ExperienceRow>()> experienceRows;
  std::function<std::optional<int>()> playerLevel;
  // Called after UnlockVisual, for the showroom.
  std::function<void()> visualUnlocked;

  // "Default" when no skin is unlocked, else the prefix and the highest
  // unlocked skin's number. Without a controller the answer is "Default".
  std::string GetCurrentVisualString() const;
  static std::string CurrentVisualString();
  // The live controller (registered when it wakes), never created; nullptr
  // without one.
  static TrackVisualController* Current();

  void Init();
  void ConstructTrackVisuals();
  void RecalculateTrackVisualsAvalibility();
  void UnlockVisual();

 protected:
  void InitSingleton() override;
  void Start() override;
  void OnDisable() override;

 private:
  void OnUpdateUserInfo() { Init(); }
  std::vector<ExperienceRow> Rows() const;
  std::optional<int> Level() const;
  platform::engine::Subscriptions subscriptions_;
};

}  // namespace race
