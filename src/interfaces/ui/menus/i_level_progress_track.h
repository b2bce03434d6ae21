#pragma once

#include "platform/engine/engine_local.h"

namespace ui::menus {

// The menu's level-prize track as the services reach it. The track
// registers itself as Current() while it exists.
class ILevelProgressTrack {
 public:
  virtual ~ILevelProgressTrack() = default;
  // Lets the track's pending progress run.
  virtual void Unlock() = 0;
  // The next progress jumps to the (new) player's state instead of stepping
  // through the prizes in between.
  virtual void SetUserChanged() = 0;

  static ILevelProgressTrack*& Current() {
    static platform::engine::EngineLocal<ILevelProgressTrack*> current;
    return *current;
  }
};

}  // namespace ui::menus
