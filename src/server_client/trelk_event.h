#pragma once

#include <cstdint>
#include <exception>
#include <functional>
#include <memory>
#include <string>
#include <mutex>
#include <utility>
#include <vector>

namespace server_client {

// A multicast event of the client library. Adding and removing handlers is
// safe from any thread; a raise calls a snapshot of the handlers in the order
// they were added, so a handler may add or remove handlers while it runs (a
// removed one that is still in the snapshot is skipped).
template <class... Args>
class TrelkEvent {
 public:
  using Handler = std::function<void(Args...)>;
  // Identifies one added handler; 0 is "none".
  using Token = std::uint64_t;

  Token Add(Handler handler) {
    std::lock_guard lock(mutex_);
    Token token = ++lastToken_;
    handlers_.push_back({token, std::make_shared<Handler>(std::move(handler))});
    return token;
  }
  // Removes the handler; no effect for 0 or an unknown token.
  void Remove(Token token) {
    if (token == 0) return;
    std::lock_guard lock(mutex_);
    std::erase_if(handlers_, [&](const Entry& e) { return e.token == token; });
  }
  void Clear() {
    std::lock_guard lock(mutex_);
    handlers_.clear();
  }
  bool HasHandlers() const {
    std::lock_guard lock(mutex_);
    return !handlers_.empty();
  }
  std::size_t Count() const {
    std::lock_guard lock(mutex_);
    return handlers_.size();
  }

  // Calls every handler; a failure in one goes to `on_error` and the next
  // handler still runs.
  void Raise(const std::function<void(std::exception_ptr)>& on_error, Args... args) {
    for (const Entry& e : Snapshot()) {
      if (!Contains(e.token)) continue;
      try {
        (*e.handler)(args...);
      } catch (...) {
        if (on_error) on_error(std::current_exception());
      }
    }
  }

 private:
  struct Entry {
    Token token;
    std::shared_ptr<Handler> handler;
  };
  std::vector<Entry> Snapshot() const {
    std::lock_guard lock(mutex_);
    return handlers_;
  }
  bool Contains(Token token) const {
    std::lock_guard lock(mutex_);
    for (const Entry& e : handlers_)
      if (e.token == token) return true;
    return false;
  }

  mutable std::mutex mutex_;
  std::vector<Entry> handlers_;
  Token lastToken_ = 0;
};

// The message of a caught failure, for log lines.
inline std::string ErrorMessage(std::exception_ptr error) {
  try {
    if (error) std::rethrow_exception(error);
  } catch (const std::exception& e) {
    return e.what();
  } catch (...) {
    return "unknown error";
  }
  return "";
}

}  // namespace server_client
