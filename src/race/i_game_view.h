#pragma once

#include <string>

#include "platform/engine/routine.h"

namespace race {

// What the race flow asks of the race view.
class IGameView {
 public:
  virtual ~IGameView() = default;
  // The countdown from the shared start time (room clock, seconds).
  virtual platform::engine::Routine TimerRoutine(double startTime) = 0;
  // The signed-in player's car has crossed the line.
  virtual void Finish(const std::string& name) = 0;
};

// The command that leaves a race; "GameExit" carries it to the race flow.
class IGameCommand {
 public:
  virtual ~IGameCommand() = default;
  virtual void Execute() = 0;
};

}  // namespace race
