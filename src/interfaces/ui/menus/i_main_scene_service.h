#pragma once

#include "interfaces/core/i_disposable.h"

namespace ui::menus {

// The main menu's counters, currency buttons and resume refresh.
class IMainSceneService : public core::IDisposable {
 public:
  // True while a chest-reveal popup is open.
  virtual bool IsChestPopupOpened() = 0;
};

}  // namespace ui::menus
