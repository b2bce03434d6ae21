#include "platform/ui/ui_events.h"

#include <vector>

#include "platform/engine/log.h"
#include "platform/ui/ui_system.h"
#include "platform/ui/view.h"

namespace platform::ui {

namespace {

Connection Add(std::string name, std::function<void(const std::string&)> handler) {
  detail::UiSystem* sys = detail::UiSystem::Get();
  if (!sys) return {};
  int id = sys->nextListenerId++;
  sys->gameEventListeners.push_back({id, std::move(name), std::move(handler)});
  engine::WeakRef<detail::UiSystem> weak(sys);
  return Connection([weak, id] {
    if (detail::UiSystem* s = weak.Get())
      for (auto& e : s->gameEventListeners)
        if (e.id == id) e.id = 0;
  });
}

}  // namespace

void GameEvents::Send(std::string_view nameView) {
  std::string name(nameView);
  if (detail::UiSystem* sys = detail::UiSystem::Get()) {
    ++sys->sending;
    const std::size_t n = sys->gameEventListeners.size();
    for (std::size_t i = 0; i < n && i < sys->gameEventListeners.size(); ++i) {
      if (sys->gameEventListeners[i].id == 0) continue;
      if (!sys->gameEventListeners[i].name.empty() && sys->gameEventListeners[i].name != name) continue;
      auto handler = sys->gameEventListeners[i].handler;
      try {
        handler(name);
      } catch (const std::exception& ex) {
        engine::Log::Error("UI game event '" + name + "' listener failed: " + ex.what());
      }
    }
    if (--sys->sending == 0)
      std::erase_if(sys->gameEventListeners, [](const detail::GameEventEntry& e) { return e.id == 0; });
  }
  View::ReactToGameEvent(name);
}

Connection GameEvents::Listen(std::string name, std::function<void(const std::string&)> handler) {
  if (name.empty()) return {};
  return Add(std::move(name), std::move(handler));
}

Connection GameEvents::ListenAll(std::function<void(const std::string&)> handler) {
  return Add(std::string(), std::move(handler));
}

int GameEvents::ListenerCount() {
  detail::UiSystem* sys = detail::UiSystem::Peek();
  if (!sys) return 0;
  int n = 0;
  for (auto& e : sys->gameEventListeners) n += e.id != 0;
  return n;
}

void GameEventListener::OnEnable() {
  auto forward = [this](const std::string& name) { Event.Invoke(name); };
  if (ListenForAllGameEvents) connection_ = GameEvents::ListenAll(forward);
  else if (!GameEvent.empty()) connection_ = GameEvents::Listen(GameEvent, forward);
}

void GameEventListener::OnDisable() { connection_.Disconnect(); }

std::unique_ptr<engine::Component> GameEventListener::Clone() const {
  auto c = std::make_unique<GameEventListener>();
  c->GameEvent = GameEvent;
  c->ListenForAllGameEvents = ListenForAllGameEvents;
  return c;
}

}  // namespace platform::ui
