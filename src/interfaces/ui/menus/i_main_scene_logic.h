#pragma once

#include "platform/engine/engine_local.h"

namespace ui::menus {

// What the services ask of the menu's flow while a race is being matched.
// The menu registers itself as Current() while it exists; callers skip what
// needs it when it is absent.
class IMainSceneLogic {
 public:
  virtual ~IMainSceneLogic() = default;
  virtual void HideBottomBts() = 0;
  virtual void OnRaceMatchmakingAdded() = 0;
  virtual void OnRoomCreated() = 0;
  virtual void ActivateMainMenu() = 0;
  // The matchmaking screen's back button goes once the room is joined.
  virtual void DeactivateBackBt() = 0;
  // The tutorial race has ended: the menu reports the game ready once it shows.
  virtual void SetFromTutor() = 0;

  static IMainSceneLogic*& Current() {
    static platform::engine::EngineLocal<IMainSceneLogic*> current;
    return *current;
  }
};

}  // namespace ui::menus
