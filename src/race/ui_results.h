#pragma once

#include <functional>
#include <memory>
#include <vector>

#include "interfaces/services/matchmaking_start_data.h"
#include "platform/engine/component.h"
#include "platform/engine/object.h"
#include "platform/engine/resources.h"
#include "platform/ui/button.h"
#include "platform/ui/rect_transform.h"
#include "race/race_result.h"
#include "race/ui_result_item.h"

namespace race {

// The results table: every racer of the line-up, finished racers by their
// place, then those still racing, then those who left. Rows are rebuilt from
// scratch on every change; only a downloaded social avatar carries over, on
// the line-up user.
class UiResults : public platform::engine::Component {
 public:
  static constexpr int RACING_PLACE = 5;
  static constexpr int LEFT_PLACE = 6;
  // Places a race can give (four racers at most).
  static constexpr int MAX_PLACE = 4;

  platform::engine::WeakRef<platform::ui::Button> continueBt;
  std::vector<platform::engine::WeakRef<UiResultItem>> resultObjectList;
  const platform::engine::Prefab* resultsPrefab = nullptr;
  const platform::engine::Prefab* leftPrefab = nullptr;
  const platform::engine::Prefab* notReadyPrefab = nullptr;
  // Its children are the row slots, one per line-up position, top to bottom.
  platform::engine::WeakRef<platform::ui::RectTransform> listParent;
  std::function<void()> continueBtCallback;

  // Who is signed in (the game server's user id); defaults to the client
  // library's login.
  std::function<int()> signedInUserId;
  // The level of an experience value; defaults to the main facade.
  std::function<int(int exp)> levelOfExp;

  void CastContinueCallback();
  void SetBtCallback(std::function<void()> action) { continueBtCallback = std::move(action); }
  void SetButtonState(bool interactable);
  // Copies the line-up; avatars already downloaded for a racer are kept.
  void UpdateList(const std::vector<services::MatchmakingUser>& users);
  // A result whose place no race can give is refused with a logged line.
  void AddResult(const RaceResult& result);
  void ClearResults() { resultList.clear(); }
  void UpdateResults();

  const std::vector<std::shared_ptr<services::MatchmakingUser>>& UserList() const { return _userList; }
  const std::vector<RaceResult>& ResultList() const { return resultList; }

 protected:
  void Start() override;

 private:
  UiResultItem* MakeRow(const platform::engine::Prefab* prefab, int slot);
  int LevelOf(const services::MatchmakingUser& user) const;
  int SignedInUserId() const;
  void SortRows();

  std::vector<std::shared_ptr<services::MatchmakingUser>> _userList;
  std::vector<RaceResult> resultList;
};

}  // namespace race
