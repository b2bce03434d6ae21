#pragma once

#include <cstddef>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "platform/engine/engine_event.h"

namespace platform::ui {

// A widget's multicast event (a button's click, a toggle's value change):
// listeners are added and removed, and may change while it is raised.
template <class... Args>
class UiAction {
 public:
  using Listener = std::function<void(Args...)>;

  // Returns an id for RemoveListener.
  int AddListener(Listener listener) { return event_.Add(std::move(listener)); }
  void RemoveListener(int id) { event_.Remove(id); }
  void RemoveAllListeners() { event_.Clear(); }
  std::size_t ListenerCount() const { return event_.Count(); }
  void Invoke(Args... args) { event_.Invoke(args...); }

 private:
  engine::EngineEvent<Args...> event_;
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

// Disconnects a listener when it goes out of scope (or on Disconnect()).
class Connection {
 public:
  Connection() = default;
  explicit Connection(std::function<void()> disconnect) : disconnect_(std::move(disconnect)) {}
  Connection(Connection&& o) noexcept : disconnect_(std::exchange(o.disconnect_, nullptr)) {}
  Connection& operator=(Connection&& o) noexcept {
    if (this != &o) {
      Disconnect();
      disconnect_ = std::exchange(o.disconnect_, nullptr);
    }
    return *this;
  }
  Connection(const Connection&) = delete;
  Connection& operator=(const Connection&) = delete;
  ~Connection() { Disconnect(); }

  void Disconnect() {
    if (auto d = std::exchange(disconnect_, nullptr)) d();
  }
  bool Connected() const { return static_cast<bool>(disconnect_); }
  // Keeps the listener for the rest of its life.
  void Release() { disconnect_ = nullptr; }

 private:
  std::function<void()> disconnect_;
};

}  // namespace platform::ui
