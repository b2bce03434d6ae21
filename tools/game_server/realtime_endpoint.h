#pragma once

// The realtime room hub behind a WebSocket of its own ("/realtime" on the
// game server's port): each connection is one hub connection speaking the
// hub's messages (platform/realtime/hub_messages.h). Everything runs on the
// server's network thread; the hub sets every record's sender from the
// connection it came in on.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>

#include <boost/beast/core/tcp_stream.hpp>
#include <boost/beast/http/message.hpp>
#include <boost/beast/http/string_body.hpp>

#include "platform/engine/clock.h"
#include "platform/realtime/room_hub.h"

namespace game_server {

class RealtimeSession;

class RealtimeEndpoint {
 public:
  struct Limits {
    // A larger message closes the connection.
    std::size_t maxMessageBytes = 1u << 20;
    // A connection that does not read what it is sent, beyond this much,
    // is closed rather than buffered without end.
    std::size_t maxQueuedBytes = 8u << 20;
  };

  // A member that has sent nothing for this long, not even a ping, is closed:
  // a stalled master hands its role on as a leaving one does. The client
  // pings every few seconds while it is connected.
  static constexpr std::int64_t kSilentMemberSeconds = 10;

  // Who may enter which room (HubOptions::admit and memberGone).
  struct Gate {
    std::function<std::optional<platform::realtime::Admission>(const std::string& room, const std::string& ticket)>
        admit;
    std::function<void(const std::string& room, std::int64_t identity)> memberGone;
  };

  // `now`: the server's clock in seconds, which the silence is measured on.
  RealtimeEndpoint(Limits limits, std::function<std::int64_t()> now, Gate gate);
  ~RealtimeEndpoint();
  RealtimeEndpoint(const RealtimeEndpoint&) = delete;
  RealtimeEndpoint& operator=(const RealtimeEndpoint&) = delete;

  // Takes an upgrade request for the endpoint's path.
  void Accept(boost::beast::tcp_stream&& stream, boost::beast::http::request<boost::beast::http::string_body> req);
  // The hub's own timers (members that dropped and time out), and the
  // silent connections.
  void Tick();
  // Closes every connection with a close frame, so its client knows the
  // server went away; `done` runs once all are closed (or have failed to).
  void CloseAll(std::function<void()> done);
  int OpenConnections() const;
  // Open connections without TCP_NODELAY.
  int ConnectionsThatDelaySmallFrames() const;
  platform::realtime::RoomHub& Hub() { return hub_; }

 private:
  friend class RealtimeSession;
  Limits limits_;
  std::function<std::int64_t()> now_;
  platform::engine::RealClock clock_;
  platform::realtime::RoomHub hub_;
  std::map<int, std::weak_ptr<RealtimeSession>> sessions_;
  int nextSession_ = 1;
};

}  // namespace game_server
