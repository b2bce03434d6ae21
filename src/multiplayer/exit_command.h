#pragma once

#include "platform/engine/routine.h"
#include "race/i_game_view.h"

namespace platform::realtime {
class IRealtimeClient;
}

namespace multiplayer {

// Leaves the race: after a delay hands the master role on (or ends the race
// state when alone), disconnects and loads "TempScene" once disconnected.
class ExitCommand final : public race::IGameCommand {
 public:
  ExitCommand(float delay, platform::realtime::IRealtimeClient* client) : _delay(delay), client_(client) {}
  void Execute() override;
  // The routine owns what it needs; it outlives the command.
  static platform::engine::Routine FinishRoutine(float delay, platform::realtime::IRealtimeClient* client);

 private:
  float _delay;
  platform::realtime::IRealtimeClient* client_;
};

}  // namespace multiplayer
