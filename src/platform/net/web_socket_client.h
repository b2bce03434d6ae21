#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <span>
#include <string>
#include <vector>

namespace platform::net {

enum class WebSocketState { Connecting, Open, Closing, Closed };

struct WebSocketOptions {
  // Backstop for the TCP connect and the opening handshake. Callers that need
  // a shorter limit close the socket themselves.
  double handshakeTimeoutSeconds = 30.0;
  // How long a close waits for the peer's close frame before the TCP
  // connection is cut.
  double closeTimeoutSeconds = 1.0;
  // A received message over this is refused (the connection closes with
  // "message too big"): a small frame must not cost gigabytes to read.
  std::size_t maxMessageBytes = kMaxMessageBytes;
  static constexpr std::size_t kMaxMessageBytes = 4 * 1024 * 1024;
  // Off: messages sent are not counted in NetActivity (a caller that knows
  // which of its messages get an answer counts those itself).
  bool countMessages = true;
  // wss only: verify the server's certificate chain and host name.
  bool verifyPeer = true;
  // wss only: extra trusted certificate in PEM form (on top of the system's).
  std::string extraCaPem;
};

// One WebSocket connection (ws:// and wss://) on its own network thread.
//
//   auto ws = WebSocketClient::Create("ws://127.0.0.1:9000/");
//   ws->SetOnOpen(...); ws->SetOnMessage(...); ws->SetOnClose(...);
//   ws->ConnectAsync();
//   ws->SendBinary(bytes);        // from any thread
//
// Callbacks run on the client's network thread, one at a time. OnClose fires
// exactly once per ConnectAsync, whether the connection failed, was closed by
// either side or broke. Setting a callback to an empty function detaches it:
// it is not called again, but a call already under way on the network thread
// may still be finishing, so callbacks should reach their owner through a
// weak reference.
//
// Destroying the last handle detaches the callbacks and starts the close; it
// never waits for the peer. The network thread finishes the close on its own
// (within the close time-out) and then ends.
class WebSocketClient {
 public:
  using OpenHandler = std::function<void()>;
  using CloseHandler = std::function<void()>;
  // Payload bytes of one whole message; `binary` false for a text frame.
  using MessageHandler = std::function<void(std::vector<std::uint8_t> payload, bool binary)>;

  static std::shared_ptr<WebSocketClient> Create(std::string url, WebSocketOptions options = {});
  ~WebSocketClient();
  WebSocketClient(const WebSocketClient&) = delete;
  WebSocketClient& operator=(const WebSocketClient&) = delete;

  const std::string& Url() const;

  void SetOnOpen(OpenHandler handler);
  void SetOnClose(CloseHandler handler);
  void SetOnMessage(MessageHandler handler);

  // Starts resolving, connecting and the handshake; returns at once. Only the
  // first call does anything.
  void ConnectAsync();
  // Starts the close handshake (or aborts a connect in progress); returns at
  // once. OnClose follows.
  void CloseAsync();
  // Queues one binary frame; dropped unless the socket is open. Thread-safe;
  // frames leave in the order they were queued.
  void SendBinary(std::span<const std::uint8_t> bytes);
  void SendBinary(std::vector<std::uint8_t> bytes);
  void SendText(std::string text);
  // Queues a ping; returns at once (never waits for the pong).
  void Ping();

  WebSocketState ReadyState() const;
  bool IsOpen() const { return ReadyState() == WebSocketState::Open; }
  // Why the connection ended (empty while it lives or after a clean close).
  std::string LastError() const;

  // Network threads still running (closing connections included), and a
  // bounded wait for all of them to end (process shut-down, tests).
  static std::size_t ActiveThreads();
  static bool WaitForAllThreads(double seconds);

  struct Impl;

 private:
  explicit WebSocketClient(std::shared_ptr<Impl> impl);
  std::shared_ptr<Impl> impl_;
};

// Splits "ws://host:port/path?query" into its parts. False for anything that
// is not a ws:// or wss:// address with a host.
struct WebSocketUrl {
  bool secure = false;
  std::string host;
  std::string port;
  std::string target;  // path and query, "/" at least
};
bool ParseWebSocketUrl(const std::string& url, WebSocketUrl& out);

}  // namespace platform::net
