#pragma once

namespace ui::menus {

// The main menu's counters, currency buttons and resume refresh.
class IMainSceneService {
 public:
  virtual ~IMainSceneService() = default;
  // True while a chest-reveal popup is open.
  virtual bool IsChestPopupOpened() = 0;
  virtual void Dispose() = 0;
};

}  // namespace ui::menus
