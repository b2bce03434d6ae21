#pragma once

// A WebSocket server on 127.0.0.1 (ephemeral port) that runs inside the test
// process on its own network thread, for testing clients against a real peer.
//
//   test_support::WsTestServer server;            // listening at once
//   client.Connect(server.Url());                 // "ws://127.0.0.1:<port>/"
//   ASSERT_TRUE(server.WaitForFrames(1));
//   auto frame = server.Frames()[0];              // bytes the client sent
//   server.SendBinary(reply);                     // to every open connection
//
// Every method is thread-safe. Waits poll in real time up to a bounded limit
// and return false when it runs out, so a broken client fails a test instead
// of hanging it. Connections are numbered 0, 1, ... in accept order; the
// "latest" connection is the one accepted last.

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace test_support {

class WsTestServer {
 public:
  enum class Mode {
    // Accepts TCP and completes the WebSocket handshake.
    Normal,
    // Accepts TCP and never reads or answers the handshake (a hung server).
    StallHandshake,
  };

  struct Frame {
    int connection = 0;
    bool binary = true;
    std::vector<std::uint8_t> bytes;
  };

  // Called on the server's thread for each received data frame; `reply`
  // sends a binary frame back on the same connection (it may be kept and
  // called later, from any thread).
  using FrameHook = std::function<void(const Frame& frame, const std::function<void(std::vector<std::uint8_t>)>& reply)>;

  static constexpr std::chrono::milliseconds kDefaultWait{3000};

  explicit WsTestServer(Mode mode = Mode::Normal);
  ~WsTestServer();
  WsTestServer(const WsTestServer&) = delete;
  WsTestServer& operator=(const WsTestServer&) = delete;

  std::uint16_t Port() const;
  std::string Url() const;

  // A port on 127.0.0.1 where nothing listens: connecting is refused.
  static std::uint16_t RefusingPort();
  static std::string RefusingUrl();

  void SetFrameHook(FrameHook hook);

  // TCP connections accepted so far (also counted in StallHandshake mode),
  // and WebSocket handshakes completed.
  int AcceptedCount() const;
  int OpenedCount() const;
  // Connections open right now.
  int OpenCount() const;
  bool WaitForAccepted(int count, std::chrono::milliseconds timeout = kDefaultWait) const;
  bool WaitForOpened(int count, std::chrono::milliseconds timeout = kDefaultWait) const;
  // Waits until exactly `count` connections are open (e.g. 0 after a close).
  bool WaitForOpenCount(int count, std::chrono::milliseconds timeout = kDefaultWait) const;

  // Data frames received so far, in arrival order.
  std::vector<Frame> Frames() const;
  int FrameCount() const;
  bool WaitForFrames(int count, std::chrono::milliseconds timeout = kDefaultWait) const;
  void ClearFrames();

  // Pings received so far (all connections).
  int PingCount() const;
  bool WaitForPings(int count, std::chrono::milliseconds timeout = kDefaultWait) const;

  // Frames to every open connection (or to one, by number).
  void SendBinary(std::vector<std::uint8_t> bytes);
  void SendBinaryTo(int connection, std::vector<std::uint8_t> bytes);
  void SendText(std::string text);
  // Bytes written straight onto the TCP socket, outside any WebSocket
  // frame: the client sees a protocol violation (send at least a whole frame
  // header, e.g. {0xff, 0x00}, or the client just waits for the rest).
  void SendRawGarbage(std::vector<std::uint8_t> bytes);
  // Close handshake on every open connection.
  void CloseAll();
  // Cuts every TCP connection without a close frame.
  void DropAll();
  // Stops accepting; later connects are refused. Open connections stay.
  void StopListening();

  struct Impl;

 private:
  std::shared_ptr<Impl> impl_;
};

}  // namespace test_support
