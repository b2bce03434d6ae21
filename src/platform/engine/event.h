#pragma once

#include <algorithm>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <exception>
#include <functional>
#include <memory>
#include <mutex>
#include <utility>
#include <vector>

namespace platform::engine {

namespace detail {

// What a connection and its event share: the slot outlives whichever of the
// two goes first, so neither ever points at freed memory.
struct EventSlotBase {
  std::atomic<bool> live{true};
  std::uint64_t token = 0;
};

inline std::uint64_t NextEventToken() {
  static std::atomic<std::uint64_t> last{0};
  return ++last;
}

}  // namespace detail

// One handler added to an event. Copies refer to the same handler; dropping
// a Connection leaves the handler connected (ScopedConnection does not).
class Connection {
 public:
  Connection() = default;
  // A subscription that is not a handler of an Event (a bus listener, a
  // callback target): `disconnect` undoes it, once, on the first Disconnect.
  explicit Connection(std::function<void()> disconnect)
      : action_(std::make_shared<Action>(std::move(disconnect))) {}

  // Later raises skip the handler. Idempotent, safe from any thread (an
  // action runs on the thread that disconnects).
  void Disconnect() {
    if (auto slot = slot_.lock()) slot->live.store(false, std::memory_order_release);
    slot_.reset();
    if (auto action = std::exchange(action_, nullptr); action && action->live.exchange(false) && action->run)
      action->run();
  }
  bool Connected() const {
    if (action_) return action_->live.load(std::memory_order_acquire);
    auto slot = slot_.lock();
    return slot && slot->live.load(std::memory_order_acquire);
  }
  explicit operator bool() const { return Connected(); }

 private:
  template <class...>
  friend class Event;
  struct Action {
    explicit Action(std::function<void()> f) : run(std::move(f)) {}
    std::atomic<bool> live{true};
    std::function<void()> run;
  };
  explicit Connection(std::weak_ptr<detail::EventSlotBase> slot) : slot_(std::move(slot)) {}
  std::weak_ptr<detail::EventSlotBase> slot_;
  std::shared_ptr<Action> action_;
};

// Disconnects its handler when it goes out of scope or is given another.
class ScopedConnection {
 public:
  ScopedConnection() = default;
  ScopedConnection(Connection connection) : connection_(std::move(connection)) {}  // NOLINT
  ScopedConnection(const ScopedConnection&) = delete;
  ScopedConnection& operator=(const ScopedConnection&) = delete;
  ScopedConnection(ScopedConnection&& other) noexcept : connection_(std::move(other.connection_)) {
    other.connection_ = {};
  }
  ScopedConnection& operator=(ScopedConnection&& other) noexcept {
    if (this != &other) {
      connection_.Disconnect();
      connection_ = std::exchange(other.connection_, {});
    }
    return *this;
  }
  ScopedConnection& operator=(Connection connection) {
    connection_.Disconnect();
    connection_ = std::move(connection);
    return *this;
  }
  ~ScopedConnection() { connection_.Disconnect(); }

  void Disconnect() { connection_.Disconnect(); }
  bool Connected() const { return connection_.Connected(); }
  explicit operator bool() const { return Connected(); }
  // Hands the handler back without disconnecting it.
  Connection Release() { return std::exchange(connection_, {}); }

 private:
  Connection connection_;
};

// A multicast event. Connecting and disconnecting are safe from any thread
// and while the event is raised: a raise calls the handlers connected when it
// began, in connection order, skipping any disconnected meanwhile.
template <class... Args>
class Event {
 public:
  using Handler = std::function<void(Args...)>;
  // The number of an added handler, for callers that keep one; 0 is "none".
  using Token = std::uint64_t;

  Event() = default;
  Event(const Event&) = delete;
  Event& operator=(const Event&) = delete;
  ~Event() { Clear(); }

  [[nodiscard]] Connection Connect(Handler handler) { return Connection(Insert(std::move(handler))); }

  // Adds a handler that stays until Remove(token) or Clear().
  Token Add(Handler handler) { return Insert(std::move(handler))->token; }
  void Remove(Token token) {
    if (token == 0) return;
    std::lock_guard lock(mutex_);
    for (const auto& slot : *slots_)
      if (slot->token == token) slot->live.store(false, std::memory_order_release);
  }

  void Clear() {
    std::lock_guard lock(mutex_);
    for (const auto& slot : *slots_) slot->live.store(false, std::memory_order_release);
    slots_ = std::make_shared<List>();
  }

  std::size_t Count() const {
    std::lock_guard lock(mutex_);
    std::size_t n = 0;
    for (const auto& slot : *slots_) n += slot->live.load(std::memory_order_acquire);
    return n;
  }
  bool HasHandlers() const { return Count() != 0; }

  // A handler's failure stops the raise and reaches the caller.
  void Raise(Args... args) { Raise(nullptr, args...); }
  // A handler's failure goes to `on_error` (when set; otherwise it reaches
  // the caller) and the next handler still runs.
  void Raise(const std::function<void(std::exception_ptr)>& on_error, Args... args) {
    std::shared_ptr<const List> snapshot;
    {
      std::lock_guard lock(mutex_);
      snapshot = slots_;
    }
    bool sawDead = false;
    for (const auto& slot : *snapshot) {
      if (!slot->live.load(std::memory_order_acquire)) {
        sawDead = true;
        continue;
      }
      if (!slot->handler) continue;
      if (!on_error) {
        slot->handler(args...);
        continue;
      }
      try {
        slot->handler(args...);
      } catch (...) {
        on_error(std::current_exception());
      }
    }
    if (sawDead) {
      std::lock_guard lock(mutex_);
      Compact();
    }
  }
  void Invoke(Args... args) { Raise(nullptr, args...); }

 private:
  struct Slot : detail::EventSlotBase {
    Handler handler;
  };
  using List = std::vector<std::shared_ptr<Slot>>;

  std::shared_ptr<Slot> Insert(Handler handler) {
    auto slot = std::make_shared<Slot>();
    slot->token = detail::NextEventToken();
    slot->handler = std::move(handler);
    std::lock_guard lock(mutex_);
    // Dead slots go when the list has doubled since the last sweep, so a
    // long run of connects and disconnects stays linear.
    if (slots_->size() >= sweepAt_) {
      Compact();
      sweepAt_ = std::max<std::size_t>(16, slots_->size() * 2);
    }
    Writable().push_back(slot);
    return slot;
  }

  // Copy on write: a raise in progress keeps reading its own list.
  List& Writable() {
    if (slots_.use_count() > 1) slots_ = std::make_shared<List>(*slots_);
    return *slots_;
  }
  void Compact() {
    bool any = false;
    for (const auto& slot : *slots_) any |= !slot->live.load(std::memory_order_acquire);
    if (!any) return;
    std::erase_if(Writable(), [](const auto& slot) { return !slot->live.load(std::memory_order_acquire); });
  }

  mutable std::mutex mutex_;
  std::shared_ptr<List> slots_ = std::make_shared<List>();
  std::size_t sweepAt_ = 16;
};

}  // namespace platform::engine
