/*
 * Shows queued popup instances one after another, locking the menu's input before each show.
 * Adding a popup or unlocking the queue schedules an attempt after kDelay; the attempt takes the
 * first live entry if nothing is showing and the queue is unlocked. The popup's hide callback then
 * leads on to the next entry.
 */
#include "ui/popups/main_scene_popup_controlle.h"

#include "core/coroutine_controller.h"
#include "ui/menus/easy_input_locker.h"

namespace ui::popups {

namespace pe = platform::engine;

namespace {
ui::menus::EasyInputLocker* Locker() { return core::MonoSingleton<ui::menus::EasyInputLocker>::Instance(); }
}  // namespace

void MainScenePopupControlle::AddPopupToQueue(platform::ui::Popup* popup) {
  // An ordinary popup goes in right behind the head, not at the end: with A, B queued, adding C
  // gives A, C, B.
  auto at = popups.empty() ? popups.begin() : popups.begin() + 1;
  popups.insert(at, pe::WeakRef<platform::ui::Popup>(popup));
  ScheduleTryShow();
}

void MainScenePopupControlle::AddPopupToQueueHightPriority(platform::ui::Popup* popup) {
  popups.insert(popups.begin(), pe::WeakRef<platform::ui::Popup>(popup));
  ScheduleTryShow();
}

void MainScenePopupControlle::UnlockPopupQueue() {
  queueIsLocked = false;
  ScheduleTryShow();
}

void MainScenePopupControlle::ScheduleTryShow() {
  // Each call waits on its own; a pending one is not replaced.
  pe::WeakRef<MainScenePopupControlle> self(this);
  core::CoroutineController::WaitForSeconds(
      [self] {
        if (self.IsAlive()) self->TryShowPopup();
      },
      kDelay);
}

void MainScenePopupControlle::TryShowPopup() {
  if (!popupIsShowning && !queueIsLocked) DequeuePopup();
}

void MainScenePopupControlle::DequeuePopup() {
  while (!popups.empty() && !popups.front().IsAlive()) popups.erase(popups.begin());
  if (popups.empty()) return;
  platform::ui::Popup* popup = popups.front().Get();
  popups.erase(popups.begin());
  Locker()->LockInput();
  // Set before Show, so a scheduled attempt that comes due meanwhile finds the queue busy.
  popupIsShowning = true;
  pe::WeakRef<MainScenePopupControlle> self(this);
  popup->OnHideFinished = [self] {
    if (self.IsAlive()) self->OnPopupClosed();
  };
  popup->Show();
}

void MainScenePopupControlle::OnPopupClosed() {
  popupIsShowning = false;
  DequeuePopup();
  if (!popups.empty()) ScheduleTryShow();
  else Locker()->UnlockInput();
}

}  // namespace ui::popups
