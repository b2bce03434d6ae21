#pragma once

#include <memory>
#include <vector>

#include "interfaces/core/inject.h"
#include "interfaces/ui/popups/i_main_scene_popup_service.h"
#include "interfaces/ui/popups/i_popup_service.h"
#include "platform/engine/subscriptions.h"

namespace ui::popups {

// The menu's popup queue: shows the queued requests one at a time, with the
// menu's input locked, and hands over to the next one when a queued popup
// raises "OnPopupClosed". A request that opens nothing (unknown name, a wrong
// argument) is logged and passed over, so the queue never waits under a
// locked input for a popup that is not there. A request whose popup is open
// already (shown directly, or still going) stays first and shows once that
// one has gone: never two popups of the queue at once.
class MainScenePopupService : public IMainScenePopupService {
 public:
  using Dependencies = core::Inject<IPopupService>;
  explicit MainScenePopupService(std::shared_ptr<IPopupService> popupService);

  void LockPopupQueue() override;
  void UnlockPopupQueue() override;
  void AddPopupToQueue(PopupModel popup) override;
  void AddPopupToQueueHighPriority(PopupModel popup) override;
  void Dispose() override {}

  // Shows the head of the queue with the input locked.
  void DequeuePopup();
  enum class Outcome { Opened, PopupAlreadyOpen, OpenedNothing };
  // Hands one request to its popup service.
  Outcome ShowPopup(const PopupModel& popup);
  void OnPopupClosed();
  void OnSoftRestart();
  void FbPopupFailFix() { _popupIsShowing = false; }

  // For tests and the menu.
  bool PopupIsShowing() const { return _popupIsShowing; }
  bool QueueIsLocked() const { return _queueIsLocked; }
  const std::vector<PopupModel>& Queue() const { return _popupQueue; }

  static constexpr const char* kRoutineId = "ShowPopupRoutine";
  static constexpr const char* kWaitRoutineId = "WaitForOpenPopup";
  static constexpr float kDelay = 0.1f;

 private:
  void StartShowRoutine();
  // Waits for the open popup of `service` to go, in case it goes without "OnPopupClosed".
  void WaitForOpenPopup(std::shared_ptr<IPopup> service);

  std::shared_ptr<IPopupService> _popupService;
  std::vector<PopupModel> _popupQueue;
  bool _popupIsShowing = false;
  bool _queueIsLocked = false;
  std::weak_ptr<IPopup> _waitingFor;
  platform::engine::Subscriptions subscriptions_;
};

}  // namespace ui::popups
