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
#include "ui/menus/easy_input_locker.h"

namespace ui::popups {

namespace {
constexpr const char* kTag = "<color=cyan>[MainScenePopupService]: </color>";

ui::menus::EasyInputLocker* Locker() { return core::MonoSingleton<ui::menus::EasyInputLocker>::Instance(); }
}  // namespace

MainScenePopupService::MainScenePopupService(std::shared_ptr<IPopupService> popupService)
    : _popupService(std::move(popupService)) {
  core::EventController::AddListener<&MainScenePopupService::OnPopupClosed>(core::EventMessage::OnPopupClosed, this);
  core::EventController::AddListener<&MainScenePopupService::OnSoftRestart>(core::EventMessage::OnSoftRestart, this);
}

void MainScenePopupService::LockPopupQueue() { _queueIsLocked = true; }

void MainScenePopupService::UnlockPopupQueue() {
  _queueIsLocked = false;
  StartShowRoutine();
}

void MainScenePopupService::AddPopupToQueue(PopupModel popup) {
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
        if (life.expired()) return;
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
    if (ShowPopup(next)) return;
  }
  Locker()->UnlockInput();
}

bool MainScenePopupService::ShowPopup(const PopupModel& popup) {
  _popupIsShowing = true;
  const std::string& name = popup.popupType.Name();
  try {
    std::shared_ptr<IPopup> service = _popupService ? _popupService->GetPopup(popup.popupType) : nullptr;
    if (!service) {
      platform::engine::Log::Error(std::string(kTag) + "no popup service for " + name);
    } else {
      // An open popup ignores the request (or, for one that waits its turn,
      // shows it later by itself); either way nothing new opened now.
      platform::engine::GameObject* before = service->Popup();
      service->ShowPopup(popup.popupData);
      platform::engine::GameObject* after = service->Popup();
      if (after && after != before) return true;
      platform::engine::Log::Warning(std::string(kTag) + name + (before ? " is already open" : " did not open"));
    }
  } catch (const std::exception& e) {
    platform::engine::Log::Error(std::string(kTag) + name + " failed to open: " + e.what());
  } catch (...) {
    platform::engine::Log::Error(std::string(kTag) + name + " failed to open");
  }
  _popupIsShowing = false;
  return false;
}

void MainScenePopupService::OnPopupClosed() {
  _popupIsShowing = false;
  DequeuePopup();
  if (!_popupQueue.empty()) StartShowRoutine();
  else Locker()->UnlockInput();
}

void MainScenePopupService::OnSoftRestart() {
  _popupQueue.clear();
  _popupIsShowing = false;
}

}  // namespace ui::popups
