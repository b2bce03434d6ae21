#pragma once

#include <cstddef>
#include <utility>
#include <vector>

#include "platform/engine/event.h"

namespace platform::engine {

// Everything one owner listens to: event handlers, bus listeners, callback
// targets, scene notifications. Clear() drops them all, and so does the
// owner's end, so nobody pairs a subscribe with an unsubscribe by hand:
//
//   void OnEnable() override {
//     subscriptions_ += SceneManager::SceneLoaded().Connect(...);
//     subscriptions_ += EventController::Listen<&Car::OnFinish>(EventMessage::PlayerIsFinished, this);
//     subscriptions_ += client->Listen(this);
//   }
//   void OnDisable() override { subscriptions_.Clear(); }
class Subscriptions {
 public:
  Subscriptions() = default;
  Subscriptions(const Subscriptions&) = delete;
  Subscriptions& operator=(const Subscriptions&) = delete;
  Subscriptions(Subscriptions&& other) noexcept : items_(std::exchange(other.items_, {})) {}
  Subscriptions& operator=(Subscriptions&& other) noexcept {
    if (this != &other) {
      Clear();
      items_ = std::exchange(other.items_, {});
    }
    return *this;
  }
  ~Subscriptions() { Clear(); }

  Subscriptions& operator+=(Connection connection) {
    items_.push_back(std::move(connection));
    return *this;
  }

  // Disconnects everything held, the latest first; safe to call again, and
  // from a handler of one of them.
  void Clear() {
    std::vector<Connection> items = std::exchange(items_, {});
    for (auto it = items.rbegin(); it != items.rend(); ++it) it->Disconnect();
  }
  bool Empty() const { return items_.empty(); }
  std::size_t Size() const { return items_.size(); }

 private:
  std::vector<Connection> items_;
};

}  // namespace platform::engine
