/*
 * Collects a WebSocket client's open, close and message callbacks so that a test thread can wait
 * for them. Callbacks update the record through Bump, which wakes the threads blocked in Wait; one
 * mutex guards all the recorded state.
 */
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <utility>
#include <vector>

#include "platform/net/web_socket_client.h"
#include "support/wait_limit.h"

namespace test_support {

// Records what a WebSocket client's callbacks saw; waits are bounded.
struct WebSocketEvents : std::enable_shared_from_this<WebSocketEvents> {
  std::mutex mutex;
  std::condition_variable cv;
  int opens = 0;
  int closes = 0;
  // Payload, and whether it came as a binary message.
  std::vector<std::pair<std::vector<std::uint8_t>, bool>> messages;

  // A recorder already attached to `ws`.
  static std::shared_ptr<WebSocketEvents> AttachedTo(platform::net::WebSocketClient& ws) {
    auto events = std::make_shared<WebSocketEvents>();
    events->Attach(ws);
    return events;
  }
  // The callbacks hold the recorder, so it outlives a late call.
  void Attach(platform::net::WebSocketClient& ws) {
    // Needs a shared_ptr to own the recorder already; on a plain object shared_from_this throws
    // bad_weak_ptr.
    auto self = shared_from_this();
    ws.SetOnOpen([self] { self->Bump([&] { ++self->opens; }); });
    ws.SetOnClose([self] { self->Bump([&] { ++self->closes; }); });
    ws.SetOnMessage([self](std::vector<std::uint8_t> bytes, bool binary) {
      self->Bump([&] { self->messages.emplace_back(std::move(bytes), binary); });
    });
  }
  template <class F>
  void Bump(F f) {
    std::lock_guard lock(mutex);
    f();
    cv.notify_all();
  }
  // The predicate runs with the mutex held, so it must read the fields directly: calling Opens()
  // or Closes() from it would lock the same mutex twice. Gives false if the predicate still fails
  // when the time is up.
  template <class P>
  bool Wait(P p, std::chrono::milliseconds t = kWaitLimit) {
    std::unique_lock lock(mutex);
    return cv.wait_for(lock, t, p);
  }
  bool WaitOpen() {
    return Wait([&] { return opens > 0; });
  }
  bool WaitClosed() {
    return Wait([&] { return closes > 0; });
  }
  int Closes() {
    std::lock_guard lock(mutex);
    return closes;
  }
  int Opens() {
    std::lock_guard lock(mutex);
    return opens;
  }
};

}  // namespace test_support
