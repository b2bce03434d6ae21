#pragma once

#include "platform/ui/event_system.h"

namespace ui::menus {

class Utils {
 public:
  // True when an object on the UI layer is hit at the pointer position (the
  // mouse position, which is also the first touch).
  static bool IsPointerOverUIObject() { return platform::ui::EventSystem::IsPointerOverUiLayer(); }
};

}  // namespace ui::menus
