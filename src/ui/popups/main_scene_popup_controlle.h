#pragma once

#include <vector>

#include "core/mono_singleton.h"
#include "platform/engine/object.h"
#include "platform/ui/popup.h"

namespace ui::popups {

// The scene-component form of the menu's popup queue: it keeps popup
// instances (already made, hidden) instead of requests and shows them one
// at a time with the menu's input locked. Entries that are gone by their
// turn are passed over.
class MainScenePopupControlle : public core::MonoSingleton<MainScenePopupControlle> {
 public:
  static constexpr float kDelay = 0.5f;

  std::vector<platform::engine::WeakRef<platform::ui::Popup>> popups;
  bool popupIsShowning = false;
  bool queueIsLocked = false;

  void AddPopupToQueue(platform::ui::Popup* popup);
  void AddPopupToQueueHightPriority(platform::ui::Popup* popup);
  void LockPopupQueue() { queueIsLocked = true; }
  void UnlockPopupQueue();
  void FbPopupFailFix() { popupIsShowning = false; }
  void TryShowPopup();
  void OnPopupClosed();

 private:
  void ScheduleTryShow();
  void DequeuePopup();
};

}  // namespace ui::popups
