/*
 * Works through the queue of popup requests. Adding a request or unlocking the queue starts a
 * delayed routine; if nothing is showing and the queue is unlocked when it fires, DequeuePopup
 * locks the input and tries requests until one opens or finds its popup already open. The close
 * event, or the wait coroutine for a popup that was open before, calls OnPopupClosed, which moves
 * on to the next request. In between, _popupIsShowing keeps the delayed routine from starting
 * another.
 */
#include "ui/popups/main_scene_popup_service.h"

#include <exception>
#include <string>
#include <utility>

#include "core/coroutine_controller.h"
#include "core/event_controller.h"
#include "core/event_message.h"
#include "core/mono_singleton.h"
#include "platform/engine/game_object.h"
#include "platform/engine/log.h"
#include "platform/engine/routine.h"
#include "ui/menus/easy_input_locker.h"

namespace ui::popups {

namespace {
constexpr const char* kTag = "<color=cyan>[MainScenePopupService]: </color>";

ui::menus::EasyInputLocker* Locker() { return core::MonoSingleton<ui::menus::EasyInputLocker>::Instance(); }
}  // namespace

MainScenePopupService::MainScenePopupService(std::shared_ptr<IPopupService> popupService)
    : _popupService(std::move(popupService)) {
  subscriptions_ += core::EventController::Listen<&MainScenePopupService::OnPopupClosed>(core::EventMessage::OnPopupClosed, this);
  subscriptions_ += core::EventController::Listen<&MainScenePopupService::OnSoftRestart>(core::EventMessage::OnSoftRestart, this);
}

void MainScenePopupService::LockPopupQueue() { _queueIsLocked = true; }

void MainScenePopupService::UnlockPopupQueue() {
  _queueIsLocked = false;
  StartShowRoutine();
}

void MainScenePopupService::AddPopupToQueue(PopupModel popup) {
  // Ordinary requests go in right behind the head, ahead of older ones: A, B plus C gives A, C, B.
  auto at = _popupQueue.empty() ? _popupQueue.begin() : _popupQueue.begin() + 1;
  _popupQueue.insert(at, std::move(popup));
  StartShowRoutine();
}

void MainScenePopupService::AddPopupToQueueHighPriority(PopupModel popup) {
  _popupQueue.insert(_popupQueue.begin(), std::move(popup));
  StartShowRoutine();
}

void MainScenePopupService::StartShowRoutine() {
  // Starting it again replaces the one still waiting.
  core::CoroutineController::WaitForSeconds(
      [this, life = Lifetime()] {
        // The routine can outlive the service, so the token is tested before a member is touched.
        if (life.expired()) return;
        // Both flags are read when the delay ends, so a lock set while it ran still counts.
        if (!_popupIsShowing && !_queueIsLocked) DequeuePopup();
      },
      kDelay, kRoutineId);
}

void MainScenePopupService::DequeuePopup() {
  if (_popupQueue.empty()) return;
  Locker()->LockInput();
  // Requests that open nothing are passed over; the entry leaves the queue
  // before its show, so a throwing one cannot stay at the head.
  while (!_popupQueue.empty()) {
    PopupModel next = std::move(_popupQueue.front());
    _popupQueue.erase(_popupQueue.begin());
    switch (ShowPopup(next)) {
      case Outcome::Opened:
        return;
      case Outcome::PopupAlreadyOpen:
        // Back to the head, to be tried again once the open popup has gone. _popupIsShowing and
        // the input lock stay on meanwhile.
        _popupQueue.insert(_popupQueue.begin(), std::move(next));
        return;
      case Outcome::OpenedNothing:
        break;
    }
  }
  Locker()->UnlockInput();
}

MainScenePopupService::Outcome MainScenePopupService::ShowPopup(const PopupModel& popup) {
  // Raised before the call so that code run during the show sees the queue as busy; lowered below
  // only when nothing opened.
  _popupIsShowing = true;
  const std::string& name = popup.popupType.Name();
  try {
    std::shared_ptr<IPopup> service = _popupService ? _popupService->GetPopup(popup.popupType) : nullptr;
    if (!service) {
      platform::engine::Log::Error(std::string(kTag) + name + ": no popup service");
    } else if (service->Popup()) {
      // Not handed over: a service shows a request made while it is open by
      // itself (beside whatever the queue shows next) or drops it.
      platform::engine::Log::Info(std::string(kTag) + name + " is open; the request waits for it to close");
      WaitForOpenPopup(service);
      return Outcome::PopupAlreadyOpen;
    } else {
      service->ShowPopup(popup.popupData);
      if (service->Popup()) return Outcome::Opened;
      platform::engine::Log::Warning(std::string(kTag) + name + " did not open");
    }
  } catch (const std::exception& e) {
    platform::engine::Log::Error(std::string(kTag) + name + " failed to open: " + e.what());
  } catch (...) {
    platform::engine::Log::Error(std::string(kTag) + name + " failed to open");
  }
  _popupIsShowing = false;
  return Outcome::OpenedNothing;
}

void MainScenePopupService::WaitForOpenPopup(std::shared_ptr<IPopup> service) {
  _waitingFor = service;
  std::weak_ptr<IPopup> weak = service;
  // The lambda captures nothing and takes its state as parameters, which are copied into the
  // coroutine frame. Captures would die with the temporary lambda while the coroutine is still
  // suspended.
  core::CoroutineController::StartCoroutine(
      [](MainScenePopupService* self, std::weak_ptr<const void> life, std::weak_ptr<IPopup> awaited) -> platform::engine::Routine {
        auto gone = [awaited] {
          auto s = awaited.lock();
          return !s || !s->Popup();
        };
        co_await platform::engine::WaitUntil{gone};
        // While the awaited service lives, a wait ends without effect once the close event or a
        // restart has cleared _waitingFor, so one close is not handled twice.
        if (life.expired() || self->_waitingFor.lock() != awaited.lock()) co_return;
        self->OnPopupClosed();
      }(this, Lifetime(), weak),
      kWaitRoutineId);
}

void MainScenePopupService::OnPopupClosed() {
  _waitingFor.reset();
  _popupIsShowing = false;
  DequeuePopup();
  if (!_popupQueue.empty()) StartShowRoutine();
  else Locker()->UnlockInput();
}

void MainScenePopupService::OnSoftRestart() {
  _waitingFor.reset();
  _popupQueue.clear();
  _popupIsShowing = false;
}

}  // namespace ui::popups
