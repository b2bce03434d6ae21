#pragma once

#include <cstddef>
#include <exception>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "platform/engine/event.h"

namespace platform::ui {

// A widget's multicast event (a button's click, a toggle's value change):
// listeners are added and removed, and may change while it is raised.
namespace detail {
void LogListenerFailure(std::exception_ptr failure);
}

template <class... Args>
class UiAction {
 public:
  using Listener = std::function<void(Args...)>;

  using Token = typename engine::Event<Args...>::Token;

  // Returns a token for RemoveListener.
  Token AddListener(Listener listener) { return event_.Add(std::move(listener)); }
  void RemoveListener(Token token) { event_.Remove(token); }
  // The scoped form: hold the connection in a ScopedConnection.
  [[nodiscard]] engine::Connection Connect(Listener listener) { return event_.Connect(std::move(listener)); }
  void RemoveAllListeners() { event_.Clear(); }
  std::size_t ListenerCount() const { return event_.Count(); }
  // A listener's failure is logged and the others still run.
  void Invoke(Args... args) { event_.Raise(LogFailure, args...); }

 private:
  static void LogFailure(std::exception_ptr e) { detail::LogListenerFailure(e); }
  engine::Event<Args...> event_;
};

// One action per trigger of a framework button (click, pointer down, ...):
// assigning the action replaces the one before. The trigger may also send
// named UI game events.
struct ButtonTrigger {
  bool Enabled = true;
  std::function<void()> Action;
  std::vector<std::string> GameEvents;

  void Invoke() const;
};

}  // namespace platform::ui
