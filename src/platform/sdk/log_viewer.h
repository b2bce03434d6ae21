#pragma once

#include "platform/engine/component.h"

namespace platform::sdk {

// The in-game log viewer. Testers open it by drawing circles on the screen;
// the game only chooses how many circles it takes. It keeps itself across
// scene loads, like the platform tool it stands for.
class LogViewer : public platform::engine::Component {
 public:
  int NumOfCircleToShow() const { return numOfCircleToShow_; }
  void SetNumOfCircleToShow(int count) { numOfCircleToShow_ = count; }

 protected:
  void Awake() override;

 private:
  int numOfCircleToShow_ = 10;
};

}  // namespace platform::sdk
