#pragma once

#include <functional>
#include <memory>
#include <vector>

#include "core/mono_singleton.h"
#include "interfaces/services/matchmaking_start_data.h"
#include "platform/engine/game_object.h"
#include "platform/engine/object.h"
#include "platform/engine/subscriptions.h"
#include "platform/ui/animator.h"
#include "race/ui_matchmaking_item.h"
#include "server_client/trelk_object.h"

namespace race {

// The matchmaking screen: the player's slot, up to three opponents' slots
// with searching spinners as far as the player's victories allow racers,
// and the back button. It hears the race scene's start and fills in the
// line-up's opponents, then plays "RoomComplete".
class UiMatchMaking : public core::MonoSingleton<UiMatchMaking> {
 public:
  static constexpr int SLOTS = 4;

  // 0 the player, 1 to 3 the opponents in line-up order.
  std::vector<platform::engine::WeakRef<UiMatchmakingItem>> items;
  platform::engine::WeakRef<platform::ui::Animator> animator;
  platform::engine::WeakRef<platform::engine::GameObject> backBt;

  // The player's race victories; defaults to the main facade.
  std::function<int()> raceVictories;
  // The race line-up; defaults to the game facade.
  std::function<std::shared_ptr<services::MatchmakingStartData>()> lineUp;
  // Who is signed in; defaults to the client library's login.
  std::function<int()> signedInUserId;

  void StartMatchmakingClick();
  void OnRaceMatchmakingAdded(const server_client::TrelkObjectPtr& data);
  void OnUsersInRoomGot();
  void SetUserData();
  // Opponents in line-up order into slots 1 to 3; more are ignored (logged).
  void SetData(const std::vector<services::MatchmakingUser>& users);
  void ActivateBackBt();
  void DeactivateBackBt();

 protected:
  void Awake() override;
  void OnDestroy() override;

 private:
  UiMatchmakingItem* Slot(int index) const;
  int RaceVictories() const;
  int SignedInUserId() const;
  void ShowLocalAvatar(const std::string& name);

  platform::engine::Subscriptions subscriptions_;
};

}  // namespace race
