#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <span>
#include <string>
#include <vector>

namespace platform::net {
class WebSocketClient;
}

namespace server_client {

// One socket to one address over the platform WebSocket client: connect with
// a time-out, binary sends under a lock, pings, and three callbacks (opened,
// closed, frame) that run on the socket's network thread. A socket that is
// replaced or closed by its owner never reports back.
class WebSocketWrapper : public std::enable_shared_from_this<WebSocketWrapper> {
 public:
  // Milliseconds of engine real time a connect may take before it is given
  // up. Tests may shorten it.
  static inline std::atomic<int> CONNECTION_TIMEOUT{3000};

  std::function<void()> OnConnectionOpened;
  std::function<void()> OnConnectionClosed;
  std::function<void(std::vector<std::uint8_t>)> ProcessMessage;

  static std::shared_ptr<WebSocketWrapper> Create();
  ~WebSocketWrapper();

  // Main thread (the time-out runs there, through the engine's dispatcher).
  void Connect(const std::string& url);
  void Disconnect();
  void SendRequest(std::span<const std::uint8_t> bytes);
  void Ping();
  void Dispose();
  bool Connected() const;

 private:
  WebSocketWrapper() = default;
  void WaitForConnection(std::shared_ptr<std::atomic<bool>> cancelled);
  void OnSocketOpened(const platform::net::WebSocketClient* socket);
  void OnSocketClosed(const platform::net::WebSocketClient* socket);
  void OnSocketMessage(const platform::net::WebSocketClient* socket, std::vector<std::uint8_t> payload);
  bool IsCurrent(const platform::net::WebSocketClient* socket) const;
  void CancelWait();

  // Guards mWebSocket and the send/ping on it (the socket object's lock).
  mutable std::mutex mSocketLock;
  std::shared_ptr<platform::net::WebSocketClient> mWebSocket;
  std::mutex mWaitLock;
  std::shared_ptr<std::atomic<bool>> mConnectionWaitingCancellation;
  // Callbacks are copied under this lock before they are invoked.
  mutable std::mutex mCallbackLock;
};

}  // namespace server_client
