/*
 * Delivers named events to listeners, views and GameEventListener components. The listener lists
 * live in the engine's UiSystem; Send raises the list of that name, then the list for all names,
 * and finally lets the views react. Exceptions caught while raising go to LogListenerFailure.
 */
#include "platform/ui/ui_events.h"

#include <exception>

#include "platform/engine/log.h"
#include "platform/ui/ui_system.h"
#include "platform/ui/view.h"

namespace platform::ui {

namespace detail {
// Rethrowing is the way to reach the message inside an exception_ptr; the pointer must not be
// null.
void LogListenerFailure(std::exception_ptr failure) {
  try {
    std::rethrow_exception(failure);
  } catch (const std::exception& ex) {
    engine::Log::Error(std::string("UI listener failed: ") + ex.what());
  } catch (...) {
    engine::Log::Error("UI listener failed");
  }
}
}  // namespace detail

void GameEvents::Send(std::string_view nameView) {
  // An own copy keeps the name valid through all three steps, even if a listener frees the
  // caller's text.
  std::string name(nameView);
  if (detail::UiSystem* sys = detail::UiSystem::Get()) {
    // A listener may destroy the system, so it is looked up again before the second list is used.
    engine::WeakRef<detail::UiSystem> weak(sys);
    if (auto it = sys->namedGameEvents.find(name); it != sys->namedGameEvents.end())
      it->second->Raise(detail::LogListenerFailure, name);
    if (detail::UiSystem* still = weak.Get()) still->allGameEvents.Raise(detail::LogListenerFailure, name);
  }
  View::ReactToGameEvent(name);
}

engine::ScopedConnection GameEvents::Listen(std::string name, std::function<void(const std::string&)> handler) {
  detail::UiSystem* sys = detail::UiSystem::Get();
  if (!sys || name.empty()) return {};
  // The list is made on first use and stays when its listeners have gone, until the system is
  // destroyed.
  auto& slot = sys->namedGameEvents[name];
  if (!slot) slot = std::make_unique<detail::UiSystem::GameEvent>();
  return slot->Connect(std::move(handler));
}

engine::ScopedConnection GameEvents::ListenAll(std::function<void(const std::string&)> handler) {
  detail::UiSystem* sys = detail::UiSystem::Get();
  if (!sys) return {};
  return sys->allGameEvents.Connect(std::move(handler));
}

int GameEvents::ListenerCount() {
  // Peek keeps a mere count from creating the system.
  detail::UiSystem* sys = detail::UiSystem::Peek();
  if (!sys) return 0;
  std::size_t n = sys->allGameEvents.Count();
  for (auto& [name, e] : sys->namedGameEvents) n += e->Count();
  return static_cast<int>(n);
}

void GameEventListener::OnEnable() {
  // The name and the flag are read here, so changing them on an enabled component takes effect at
  // its next enable.
  auto forward = [this](const std::string& name) { Event.Invoke(name); };
  if (ListenForAllGameEvents) connection_ = GameEvents::ListenAll(forward);
  else if (!GameEvent.empty()) connection_ = GameEvents::Listen(GameEvent, forward);
}

void GameEventListener::OnDisable() { connection_.Disconnect(); }

// Listeners of Event and the connection are not copied; the clone connects in its own OnEnable.
std::unique_ptr<engine::Component> GameEventListener::Clone() const {
  auto c = std::make_unique<GameEventListener>();
  c->GameEvent = GameEvent;
  c->ListenForAllGameEvents = ListenForAllGameEvents;
  return c;
}

}  // namespace platform::ui
