/*
 * Carries a room hub's messages over WebSocket connections, with one RealtimeSession for each.
 * Accept gives the stream to a new session, which attaches to the hub once the handshake is
 * through, then reads frames in a loop and submits them; what the hub delivers goes out through a
 * write queue. Pending asynchronous operations hold the lasting references to a session, while the
 * endpoint's map holds weak ones, so a session ends when its last operation does. Its destructor
 * uses the endpoint, which must therefore outlive it.
 */
#include "realtime_endpoint.h"

#include <chrono>
#include <deque>
#include <vector>

#include <boost/asio/ip/tcp.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/websocket.hpp>

#include "platform/engine/log.h"
#include "platform/realtime/hub_messages.h"
#include "ws_stream.h"

namespace game_server {

namespace beast = boost::beast;
namespace http = beast::http;
namespace websocket = beast::websocket;
namespace rt = platform::realtime;
using platform::engine::Log;
using tcp = boost::asio::ip::tcp;

namespace {

// The options carry a pointer to the clock, not a copy. The endpoint declares clock_ before hub_,
// so the clock is built first and destroyed last.
rt::HubOptions OptionsOn(const platform::engine::Clock& clock, RealtimeEndpoint::Gate gate) {
  rt::HubOptions o;
  o.clock = &clock;
  o.region = "local";
  o.admit = std::move(gate.admit);
  o.memberGone = std::move(gate.memberGone);
  return o;
}

}  // namespace

class RealtimeSession : public std::enable_shared_from_this<RealtimeSession>, public rt::detail::HubLink {
 public:
  RealtimeSession(RealtimeEndpoint& endpoint, int id, beast::tcp_stream&& stream)
      : endpoint_(endpoint), id_(id), ws_(std::move(stream)) {}

  // Runs when the last pending handler lets go. A session whose handshake failed was never
  // attached or entered in the map, so it skips Detach and the erase changes nothing.
  ~RealtimeSession() {
    if (attached_) endpoint_.hub_.Detach(connection_);
    endpoint_.sessions_.erase(id_);
  }

  void Start(http::request<http::string_body> req) {
    ws::PrepareServerStream(ws_, endpoint_.limits_.maxMessageBytes);
    ws_.async_accept(req, beast::bind_front_handler(&RealtimeSession::OnAccept, shared_from_this()));
  }

  // A close frame first; the socket goes when the client answers it or the
  // close handshake times out.
  void CloseGracefully(std::function<void()> done) {
    // A repeated call reports done at once, so a caller that counts closings still gets one
    // callback per session.
    if (closed_ || closing_) return done();
    closing_ = true;
    websocket::stream_base::timeout t = websocket::stream_base::timeout::suggested(beast::role_type::server);
    t.handshake_timeout = std::chrono::seconds(1);
    ws_.set_option(t);
    ws_.async_close(websocket::close_code::going_away,
                    [self = shared_from_this(), done = std::move(done)](beast::error_code) {
                      self->Close();
                      done();
                    });
  }

  void Close() {
    if (closed_) return;
    closed_ = true;
    ws::CloseSocket(ws_);
  }

  // An option that cannot be read counts as not set.
  bool NoDelay() {
    beast::error_code ec;
    tcp::no_delay option;
    beast::get_lowest_layer(ws_).socket().get_option(option, ec);
    return !ec && option.value();
  }

  // ---- HubLink: called by the hub on this same thread.
  void Deliver(rt::detail::Downstream message) override {
    Send(rt::EncodeHubMessage(rt::HubMessage(std::move(message))));
  }
  void HubGone() override {
    // Keeps the destructor from detaching from a hub that is gone.
    attached_ = false;
    Close();
  }

  // Closes the connection when it has been silent too long; the hub then
  // sees it go as it sees any dropped link.
  void CheckSilence(std::int64_t now) {
    // Last heard at 100, a connection is kept at 109 and closed at 110. One already closing is
    // left to its handshake timeout.
    if (closed_ || closing_ || now - lastHeard_ < RealtimeEndpoint::kSilentMemberSeconds) return;
    Log::Warning("[RealtimeEndpoint] Connection " + std::to_string(connection_) + " sent nothing for " +
                 std::to_string(now - lastHeard_) + " s; closed");
    Close();
  }

 private:
  void OnAccept(beast::error_code ec) {
    if (ec) return;
    lastHeard_ = endpoint_.now_();
    // Pings and pongs of the WebSocket itself count as signs of life too.
    ws_.control_callback([this](websocket::frame_type, beast::string_view) { lastHeard_ = endpoint_.now_(); });
    // Tick, CloseAll and OpenConnections see the session from here on; one still in its handshake
    // is not counted.
    endpoint_.sessions_[id_] = weak_from_this();
    // The hub gets a plain pointer, which the destructor must withdraw with Detach.
    connection_ = endpoint_.hub_.Attach(this);
    attached_ = true;
    Read();
  }

  void Read() { ws_.async_read(buffer_, beast::bind_front_handler(&RealtimeSession::OnRead, shared_from_this())); }

  void OnRead(beast::error_code ec, std::size_t) {
    // No further read starts after an error, so the read loop's reference goes; with no write
    // pending either, the session is destroyed and leaves the hub.
    if (ec) return;
    lastHeard_ = endpoint_.now_();
    const auto bytes = ws::BytesOf(buffer_);
    Take(bytes, ws_.got_binary());
    // A read appends to the buffer, so the handled message must go before the next one.
    buffer_.consume(buffer_.size());
    if (!closed_) Read();
  }

  void Take(std::span<const std::uint8_t> bytes, bool binary) {
    if (!binary) {
      Log::Warning("[RealtimeEndpoint] Dropped a text frame from connection " + std::to_string(connection_));
      return;
    }
    std::string why;
    auto message = rt::DecodeClientMessage(bytes, &why);
    if (!message) {
      Log::Warning("[RealtimeEndpoint] Refused " + std::to_string(bytes.size()) + " bytes from connection " +
                   std::to_string(connection_) + ": " + why);
      return;
    }
    rt::RoomHub& hub = endpoint_.hub_;
    // A ping is answered here without Submit: its own sentAt comes back beside the hub's time.
    if (const auto* ping = std::get_if<rt::PingMsg>(&*message)) {
      Send(rt::EncodeHubMessage(rt::PongMsg{ping->sentAt, hub.Now()}));
      return;
    }
    // The hub takes the sender of a record from the connection, never from
    // the record.
    hub.Submit(connection_, std::move(std::get<rt::detail::Upstream>(*message)), hub.Now());
    hub.Pump();
  }

  void Send(std::vector<std::uint8_t> bytes) {
    if (closed_ || closing_) return;
    // The frame being written still counts, as OnWrite subtracts it only when done.
    queued_ += bytes.size();
    if (queued_ > endpoint_.limits_.maxQueuedBytes) {
      Log::Warning("[RealtimeEndpoint] Connection " + std::to_string(connection_) +
                   " reads too slowly; closed with " + std::to_string(queued_) + " bytes waiting");
      Close();
      return;
    }
    queue_.push_back(std::move(bytes));
    // A stream takes one write at a time. A size of 1 means none was in flight; otherwise OnWrite
    // starts the next, which also keeps the frames in order.
    if (queue_.size() == 1) WriteNext();
  }

  void WriteNext() {
    // The write uses the front vector's memory, so it stays queued until OnWrite; push_back on a
    // deque does not move it.
    ws_.async_write(boost::asio::buffer(queue_.front()),
                    beast::bind_front_handler(&RealtimeSession::OnWrite, shared_from_this()));
  }

  void OnWrite(beast::error_code ec, std::size_t) {
    if (ec) return;
    queued_ -= queue_.front().size();
    queue_.pop_front();
    if (!queue_.empty()) WriteNext();
  }

  RealtimeEndpoint& endpoint_;
  int id_;
  int connection_ = 0;
  bool attached_ = false;
  bool closed_ = false;
  bool closing_ = false;
  websocket::stream<beast::tcp_stream> ws_;
  beast::flat_buffer buffer_;
  std::deque<std::vector<std::uint8_t>> queue_;
  std::size_t queued_ = 0;
  std::int64_t lastHeard_ = 0;
};

RealtimeEndpoint::RealtimeEndpoint(Limits limits, std::function<std::int64_t()> now, Gate gate)
    : limits_(limits), now_(std::move(now)), hub_(OptionsOn(clock_, std::move(gate))) {}

RealtimeEndpoint::~RealtimeEndpoint() = default;

void RealtimeEndpoint::Accept(beast::tcp_stream&& stream, http::request<http::string_body> req) {
  const int id = nextSession_++;
  std::make_shared<RealtimeSession>(*this, id, std::move(stream))->Start(std::move(req));
}

void RealtimeEndpoint::Tick() {
  const std::int64_t now = now_();
  // Strong references are gathered first, because a session destroyed during the walk would erase
  // itself from the map being walked.
  std::vector<std::shared_ptr<RealtimeSession>> live;
  for (auto& [id, weak] : sessions_)
    if (auto s = weak.lock()) live.push_back(std::move(s));
  for (auto& s : live) s->CheckSilence(now);
  hub_.Pump();
}

void RealtimeEndpoint::CloseAll(std::function<void()> done) {
  std::vector<std::shared_ptr<RealtimeSession>> live;
  for (auto& [id, weak] : sessions_)
    if (auto s = weak.lock()) live.push_back(std::move(s));
  if (live.empty()) return done();
  // Holds the full number before the first close starts, since CloseGracefully may call back at
  // once.
  auto left = std::make_shared<std::size_t>(live.size());
  for (auto& s : live)
    s->CloseGracefully([left, done] {
      if (--*left == 0) done();
    });
}

int RealtimeEndpoint::OpenConnections() const { return static_cast<int>(sessions_.size()); }

int RealtimeEndpoint::ConnectionsThatDelaySmallFrames() const {
  int delaying = 0;
  for (const auto& [id, weak] : sessions_)
    if (auto s = weak.lock()) delaying += s->NoDelay() ? 0 : 1;
  return delaying;
}

}  // namespace game_server
