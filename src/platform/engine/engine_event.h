#pragma once

#include <cstddef>
#include <functional>
#include <utility>
#include <vector>

namespace platform::engine {

// A small multicast notification of the engine (scene loaded, ...). Handlers
// may add or remove handlers while it is raised: removed ones are not called
// again, added ones run from the next raise.
template <class... Args>
class EngineEvent {
 public:
  using Handler = std::function<void(Args...)>;

  int Add(Handler handler) {
    int id = ++lastId_;
    handlers_.push_back({id, std::move(handler)});
    return id;
  }
  void Remove(int id) {
    for (auto& h : handlers_)
      if (h.id == id) h.id = 0;
    if (raising_ == 0) Compact();
  }
  void Clear() {
    for (auto& h : handlers_) h.id = 0;
    if (raising_ == 0) Compact();
  }
  std::size_t Count() const {
    std::size_t n = 0;
    for (const auto& h : handlers_) n += h.id != 0;
    return n;
  }
  void Invoke(Args... args) {
    ++raising_;
    const std::size_t n = handlers_.size();
    for (std::size_t i = 0; i < n; ++i) {
      if (handlers_[i].id == 0) continue;
      Handler copy = handlers_[i].handler;  // the vector may grow while it runs
      copy(args...);
    }
    if (--raising_ == 0) Compact();
  }

 private:
  struct Entry {
    int id;
    Handler handler;
  };
  void Compact() {
    std::erase_if(handlers_, [](const Entry& e) { return e.id == 0; });
  }
  std::vector<Entry> handlers_;
  int lastId_ = 0;
  int raising_ = 0;
};

}  // namespace platform::engine
