#pragma once

#include "platform/engine/component.h"
#include "platform/engine/object.h"
#include "platform/engine/routine.h"
#include "platform/ui/label.h"

namespace core {

// Frames-per-second label, shown in test mode only, refreshed once a second.
class DevelopmentInfoOptimized : public platform::engine::Component {
 public:
  float fps = 0.0f;
  platform::engine::WeakRef<platform::ui::Label> textFPS;

 protected:
  void Start() override;

 private:
  platform::engine::Routine FpsRoutine();
};

}  // namespace core
