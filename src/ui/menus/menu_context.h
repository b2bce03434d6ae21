#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/engine/object.h"
#include "ui/menus/experience_row.h"
#include "ui/menus/main_scene.h"

namespace platform::engine {
class GameObject;
}
namespace race {
class TrackVisualController;
class UiMatchMaking;
}  // namespace race
namespace services {
class LeaderboardManager;
}

namespace ui::menus {

class LevelProgressController;
class TempSceneCar;
class TempSceneCarController;
class UiLeaderboardBehaviour;
class UiLeaderboardTopBehaviour;
class UiProfileBehaviour;

// A Cars row as the level-unlock garage reads it.
struct CarRow {
  int id = 0;
  int color = 0, sortID = 0, groupID = 0;
  std::string name, stringID;
};

// Where the menu reads what it does not own: the design tables, the player,
// the connection and the social login. Game() reads them as the game has them;
// a test puts its own in their place.
struct MenuSources {
  std::function<std::vector<ExperienceRow>()> experienceRows;
  std::function<std::vector<CarRow>()> carRows;
  std::function<bool()> tablesLoaded;
  std::function<bool()> hasAttrs;
  std::function<int()> playerLevel;
  // A position in [0, n).
  std::function<int(int)> random;
  // The signed-in player's id (0 before a login).
  std::function<std::int32_t()> selfId;
  std::function<bool()> connected;
  // nullopt while the social SDK is not up.
  std::function<std::optional<bool>()> socialLoggedIn;
  // The race's skin list while one is loaded.
  std::function<race::TrackVisualController*()> trackSkins;

  static MenuSources Game();
};

// What the menu's components reach beyond themselves: the sources, and the
// other components, filled in as the menu's scenes build them. One context
// serves the menu and its showroom; every component built for them is handed
// it by its builder.
struct MenuContext {
  MenuSources sources = MenuSources::Game();

  MainScene scene;
  platform::engine::WeakRef<LevelProgressController> track;
  platform::engine::WeakRef<UiProfileBehaviour> profile;
  platform::engine::WeakRef<UiLeaderboardBehaviour> leaderboard;
  platform::engine::WeakRef<UiLeaderboardTopBehaviour> leaderboardTop;
  platform::engine::WeakRef<services::LeaderboardManager> boards;
  platform::engine::WeakRef<race::UiMatchMaking> matchmaking;
  platform::engine::WeakRef<TempSceneCar> stand;
  platform::engine::WeakRef<TempSceneCarController> showroomCar;

  // The sources' answers, false or empty where a source is unset.
  std::vector<ExperienceRow> ExperienceRows() const;
  bool TablesLoaded() const;
  bool Connected() const;
  std::optional<bool> SocialLoggedIn() const;
  std::vector<CarRow> CarRows() const;
  bool HasAttrs() const;
  int PlayerLevel() const;
  // 0 where the source is unset.
  int Random(int n) const;
  // nullopt where the source is unset.
  std::optional<std::int32_t> SelfId() const;
  race::TrackVisualController* TrackSkins() const;
};

// A menu component that reaches other parts only through its context. Until
// a builder hands one in it has its own, with the game's sources and no
// components.
class WithMenuContext {
 public:
  virtual ~WithMenuContext() = default;
  void SetMenuContext(std::shared_ptr<MenuContext> context) { context_ = std::move(context); }
  const std::shared_ptr<MenuContext>& MenuContextPtr();
  MenuContext& Context() { return *MenuContextPtr(); }

 protected:
  // A copy (a row made from a template) reaches what the original reaches.
  void CopyMenuContextTo(WithMenuContext& copy) const { copy.context_ = context_; }

 private:
  std::shared_ptr<MenuContext> context_;
};

// Hands `context` to every component under `root` (inactive ones included)
// that takes one.
void HandInMenuContext(platform::engine::GameObject* root, const std::shared_ptr<MenuContext>& context);

}  // namespace ui::menus
