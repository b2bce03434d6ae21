#pragma once

#include "platform/engine/component.h"

namespace core {

// Desktop capture helper; it only points the developer to the editor.
class CaptureScreenshotPlaymode : public platform::engine::Component {
 protected:
  void Start() override;
};

}  // namespace core
