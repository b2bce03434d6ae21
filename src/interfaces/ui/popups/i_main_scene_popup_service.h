#pragma once

#include "interfaces/core/i_disposable.h"
#include "interfaces/ui/popups/popup_model.h"

namespace ui::popups {

// The main menu's queue that shows queued popups one at a time.
class IMainScenePopupService : public core::IDisposable {
 public:
  virtual void LockPopupQueue() = 0;
  virtual void UnlockPopupQueue() = 0;
  // Right behind the popup being shown, or first when the queue is empty.
  virtual void AddPopupToQueue(PopupModel popup) = 0;
  virtual void AddPopupToQueueHighPriority(PopupModel popup) = 0;
};

}  // namespace ui::popups
