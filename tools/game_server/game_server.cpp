/*
 * Puts the game logic on the network: one listening port serves table downloads, game websockets
 * and the realtime hub. A socket starts as an HttpConnection, and an upgrade request moves its
 * stream into a WsSession or the realtime endpoint. Frames pass through the fault layer into
 * GameLogic, and the Outgoing frames that come back are routed by session id through Deliver to
 * each session's write queue. While the server runs, a single thread drives the io_context and
 * touches sessions and logic; calls from outside that need them are posted to it.
 */
#include "game_server.h"

#include <atomic>
#include <deque>
#include <future>
#include <map>
#include <mutex>
#include <sstream>
#include <stdexcept>
#include <thread>

#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/write.hpp>
#include <boost/asio/strand.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>
#include <boost/beast/websocket.hpp>
#include <nlohmann/json.hpp>

#include "credentials.h"
#include "realtime_endpoint.h"
#include "ws_stream.h"
#include "platform/engine/gzip.h"

namespace game_server {

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace http = beast::http;
namespace websocket = beast::websocket;
using tcp = asio::ip::tcp;

namespace {

// A request header or table route is tiny; anything bigger is refused.
constexpr std::size_t kMaxHttpRequestBytes = 16 * 1024;
// Set anew before each request is read, so it also bounds how long an idle keep-alive connection
// may wait for its next request.
constexpr auto kHttpTimeout = std::chrono::seconds(30);


}  // namespace

class WsSession;

// Declaration order is part of the design. The tables are loaded from the settings, the logic
// keeps a reference to the tables, and the fault layer and realtime gate need the logic, so each
// must follow what it uses. Destruction runs the other way round.
struct GameServer::Impl {
  Impl(ServerSettings s, GameLogic::Clock clock, GameLogic::LogSink log)
      : settings(std::move(s)),
        tables(LoadTables(settings)),
        logic(settings, tables, std::move(clock), std::move(log)),
        faults(logic),
        realtime(RealtimeEndpoint::Limits{settings.maxRealtimeMessageBytes, settings.maxRealtimeQueuedBytes},
                 [this] { return logic.Now(); }, RealtimeGate()) {}

  // The hub admits only the members this server matched, by their tickets.
  RealtimeEndpoint::Gate RealtimeGate() {
    // Both callbacks reach into the logic, which is declared before the realtime endpoint and so
    // is still alive while the endpoint is destroyed.
    RealtimeEndpoint::Gate gate;
    gate.admit = [this](const std::string& room,
                        const std::string& ticket) -> std::optional<platform::realtime::Admission> {
      auto admitted = logic.AdmitToRealtimeRoom(room, ticket);
      if (!admitted) return std::nullopt;
      return platform::realtime::Admission{admitted->account, admitted->name, admitted->owner};
    };
    gate.memberGone = [this](const std::string& room, std::int64_t account) { logic.LeftRealtimeRoom(room, account); };
    return gate;
  }

  static DesignTables LoadTables(const ServerSettings& settings) {
    std::vector<std::string> faults;
    DesignTables t = DesignTables::Load(settings.tablesDir, faults, settings.chestModels);
    // Loading gathers its faults instead of stopping at the first, and they are reported together.
    // The exception leaves the constructor, so a server with inconsistent tables never exists or
    // opens a port.
    if (!faults.empty()) {
      std::string message = "the design tables are inconsistent:";
      for (const auto& f : faults) message += "\n  " + f;
      throw std::runtime_error(message);
    }
    return t;
  }

  void Deliver(std::vector<Outgoing> out);
  // Writes the held answers whose time has come.
  void ReleaseHeld();
  void Accept();
  void OnHttp(const http::request<http::string_body>& req, http::response<http::vector_body<std::uint8_t>>& res);
  void OnSocial(const std::string& route, const http::request<http::string_body>& req,
                http::response<http::vector_body<std::uint8_t>>& res);
  int HttpDelayMs(const std::string& target);

  ServerSettings settings;
  DesignTables tables;
  GameLogic logic;
  // Every frame reaches the logic through the faults tests may set.
  FaultTransport faults;
  std::thread thread;
  // The port really bound, which Start fills in. It differs from the setting when that is 0 and
  // the system picks one.
  std::uint16_t port = 0;
  // Atomic because callers' threads read and change it while handlers on the network thread check
  // it.
  std::atomic<bool> running{false};
  // Starts at 1 because SessionOf gives 0 for an account that is not logged in.
  SessionId nextSession = 1;
  // Weak, so being listed does not keep a session alive. Its pending handlers do that, and its
  // destructor removes the entry.
  std::map<SessionId, std::weak_ptr<WsSession>> sessions;
  std::atomic<int> open{0};
  // Guards httpCounts, which the network thread writes and HttpRequestCount reads from the
  // caller's thread.
  mutable std::mutex countsMutex;
  std::map<std::string, int> httpCounts;
  // One room hub for the whole server; before the context, so the sessions
  // its pending handlers hold go first.
  RealtimeEndpoint realtime;
  // Last, so the handlers still pending at the end (sessions that reach
  // everything above) are destroyed first.
  asio::io_context ioc{1};
  tcp::acceptor acceptor{ioc};
  asio::steady_timer acceptRetry{ioc};
  // Drives the matchmaking wait and the room time-outs.
  asio::steady_timer tick{ioc};
  void Tick() {
    // Armed again only after the work below is done, so rounds never overlap and the real period
    // is 100 ms plus the time the work took.
    tick.expires_after(std::chrono::milliseconds(100));
    tick.async_wait([this](beast::error_code ec) {
      if (ec || !running) return;
      Deliver(logic.Tick());
      ReleaseHeld();
      realtime.Tick();
      Tick();
    });
  }
};

// One game websocket. Nothing owns it for good: each pending read, write or handshake holds a
// shared pointer, and when the last one goes the destructor reports the close to the logic. The
// front of queue_ is the frame being written or held back, so at most one write is under way and
// frames leave in the order they were queued. Reading stops while the session is behind and is
// resumed from OnWrite.
class WsSession : public std::enable_shared_from_this<WsSession> {
 public:
  WsSession(GameServer::Impl& server, SessionId id, beast::tcp_stream&& stream)
      : server_(server), id_(id), ws_(std::move(stream)) {}

  ~WsSession() {
    // Also runs for a session whose handshake failed. The logic does not know its id then and
    // returns nothing.
    auto out = server_.logic.OnClose(id_);
    server_.sessions.erase(id_);
    --server_.open;
    // During shutdown the other sessions are going too, so the pushes this departure caused are
    // dropped.
    if (server_.running) server_.Deliver(std::move(out));
  }

  void Start(http::request<http::string_body> req) {
    // Counted from here, before the handshake ends. The destructor takes it back whether or not
    // the handshake succeeds.
    ++server_.open;
    ws::PrepareServerStream(ws_, server_.settings.maxMessageBytes);
    ws_.async_accept(req, beast::bind_front_handler(&WsSession::OnAccept, shared_from_this()));
  }

  void Send(std::shared_ptr<std::vector<std::uint8_t>> bytes, bool closeAfter, bool text = false,
            std::int64_t notBefore = 0) {
    // After a frame marked closeAfter has been queued, later frames are dropped, which makes that
    // frame the last one in the queue.
    if (closing_ || closed_) return;
    queued_ += bytes->size();
    // A peer that does not read its answers, or is flooded with pushes, is
    // closed before it costs the server without end.
    if (queued_ > server_.settings.maxQueuedBytes) {
      server_.logic.LogLine("[game_server] connection " + std::to_string(id_) + " reads too slowly; closed with " +
                            std::to_string(queued_) + " bytes waiting");
      Close();
      return;
    }
    queue_.push_back({std::move(bytes), closeAfter, text, notBefore});
    if (closeAfter) closing_ = true;
    // A size of 1 means the queue was empty and no write is running. Otherwise OnWrite or Release
    // reaches this frame in its turn, and a second write started here would overlap the first,
    // which Beast forbids.
    if (queue_.size() == 1) WriteNext();
  }

  // Writes a held frame once its time has come; the server's timer calls it.
  void Release() {
    // WriteNext checks the time again, so a call that comes too early simply leaves the frame
    // held.
    if (held_ && !writing_) WriteNext();
  }
  bool Held() const { return held_; }
  // A failed query gives false, so a socket that cannot be asked is counted among those that delay
  // small frames.
  bool NoDelay() {
    beast::error_code ec;
    asio::ip::tcp::no_delay option;
    beast::get_lowest_layer(ws_).socket().get_option(option, ec);
    return !ec && option.value();
  }

  void SendGarbage() {
    auto bytes = std::make_shared<std::vector<std::uint8_t>>(std::vector<std::uint8_t>{0xff, 0x00, 0xff, 0x00});
    // Written to the TCP socket underneath the websocket layer, so the bytes carry no frame
    // header. They also bypass the queue; the handler's copy of the pointer keeps the buffer alive
    // until the write ends.
    asio::async_write(beast::get_lowest_layer(ws_).socket(), asio::buffer(*bytes),
                      [self = shared_from_this(), bytes](beast::error_code, std::size_t) {});
  }

  void Close() {
    if (closed_) return;
    closed_ = true;
    ws::CloseSocket(ws_);
    // A held session has no read or write to keep it alive, only this reference to itself.
    // Dropping it lets the session end.
    keepWhileHeld_.reset();
  }

 private:
  struct Pending {
    std::shared_ptr<std::vector<std::uint8_t>> bytes;
    bool closeAfter;
    bool text;
    std::int64_t notBefore;
  };

  // Behind: a held answer, or more unsent than the pause mark. Nothing more
  // is read then, so a peer cannot queue work faster than it takes answers.
  bool Behind() const { return held_ || queued_ > server_.settings.readPauseBytes; }
  void ResumeReading() {
    // readPaused_ is true only when OnRead stopped without asking for more. Without this check a
    // finished write could start a second read beside the pending one.
    if (!readPaused_ || Behind() || closing_ || closed_) return;
    readPaused_ = false;
    if (pauseLogged_) server_.logic.LogLine("[game_server] connection " + std::to_string(id_) + " reading again");
    pauseLogged_ = false;
    Read();
  }

  void OnAccept(beast::error_code ec) {
    if (ec) return;
    // This path adds the session neither to the map nor to the logic, so no frame can be routed to
    // it while it closes.
    if (server_.faults.Current().closeOnOpen) {
      ws_.async_close(websocket::close_code::going_away, [self = shared_from_this()](beast::error_code) {});
      return;
    }
    // Listed only once the handshake is done, because frames cannot be written before that.
    server_.sessions[id_] = weak_from_this();
    beast::error_code ec2;
    const auto peer = beast::get_lowest_layer(ws_).socket().remote_endpoint(ec2);
    // If the peer has already gone, its address cannot be read and the session is opened with an
    // empty one.
    server_.logic.OnOpen(id_, ec2 ? std::string() : peer.address().to_string());
    Read();
  }

  void Read() { ws_.async_read(buffer_, beast::bind_front_handler(&WsSession::OnRead, shared_from_this())); }

  void OnRead(beast::error_code ec, std::size_t) {
    // A too-big message, a protocol violation or the peer's close ends the
    // session; Beast has already answered the close where one is due.
    if (ec) return;
    const auto bytes = ws::BytesOf(buffer_);
    auto out = server_.faults.OnFrame(id_, bytes, ws_.got_binary());
    // The bytes given to the logic are a view into this buffer, so it is emptied only after the
    // call.
    buffer_.consume(buffer_.size());
    server_.Deliver(std::move(out));
    // Delivering the answers may have closed this very session or queued its last frame, and then
    // nothing more is read.
    if (closing_ || closed_) return;
    // The mark itself is still allowed: with readPauseBytes at 1000, 1000 unsent bytes keep the
    // reading going and 1001 pause it.
    if (Behind()) {
      readPaused_ = true;
      // A throttled login is no news; a peer that does not read is.
      if (!held_) {
        pauseLogged_ = true;
        server_.logic.LogLine("[game_server] connection " + std::to_string(id_) + " is " + std::to_string(queued_) +
                              " bytes behind; reading paused");
      }
      return;
    }
    Read();
  }

  // Needs a non-empty queue and no write in progress. Only the front is examined, so a held frame
  // also holds back everything behind it and the order is kept.
  void WriteNext() {
    Pending& next = queue_.front();
    // Compared in the logic's clock. A frame not due before 105 waits while the clock shows 104
    // and goes out at 105; the default of 0 never waits.
    held_ = next.notBefore > server_.logic.Now();
    // Nothing is read or written meanwhile, so the session keeps itself.
    if (held_) {
      keepWhileHeld_ = shared_from_this();
      return;
    }
    // The caller still holds a reference here, and the write below takes its own, so the session
    // survives the gap.
    keepWhileHeld_.reset();
    writing_ = true;
    ws_.text(next.text);
    // The write uses the bytes in place, so the entry stays at the front until OnWrite. Frames
    // added meanwhile do not move it, as a deque keeps references valid when it grows at the end.
    ws_.async_write(asio::buffer(*next.bytes), beast::bind_front_handler(&WsSession::OnWrite, shared_from_this()));
  }

  void OnWrite(beast::error_code ec, std::size_t) {
    writing_ = false;
    // After a failed write the queue is left as it is and nothing is started again. The session
    // ends when its remaining handlers let go.
    if (ec) return;
    const bool closeAfter = queue_.front().closeAfter;
    queued_ -= queue_.front().bytes->size();
    queue_.pop_front();
    if (closeAfter) {
      ws_.async_close(websocket::close_code::normal, [self = shared_from_this()](beast::error_code) {});
      return;
    }
    if (!queue_.empty()) WriteNext();
    // Comes after WriteNext, which may just have found that the next frame must be held. Reading
    // then stays paused.
    ResumeReading();
  }

  GameServer::Impl& server_;
  SessionId id_;
  websocket::stream<beast::tcp_stream> ws_;
  beast::flat_buffer buffer_;
  std::deque<Pending> queue_;
  std::size_t queued_ = 0;
  bool writing_ = false;
  bool held_ = false;
  std::shared_ptr<WsSession> keepWhileHeld_;
  bool readPaused_ = false;
  bool pauseLogged_ = false;
  bool closing_ = false;
  bool closed_ = false;
};

// Serves one request at a time on a plain connection and reads the next only after the response is
// written, so responses keep the order of the requests. It lives through its pending handlers and
// ends when none is left.
class HttpConnection : public std::enable_shared_from_this<HttpConnection> {
 public:
  HttpConnection(GameServer::Impl& server, tcp::socket&& socket) : server_(server), stream_(std::move(socket)) {}

  void Start() { Read(); }

 private:
  void Read() {
    // A parser handles a single message, so each request gets a new one. The buffer is kept, as it
    // may already hold the beginning of the next request.
    parser_.emplace();
    parser_->header_limit(kMaxHttpRequestBytes);
    parser_->body_limit(kMaxHttpRequestBytes);
    stream_.expires_after(kHttpTimeout);
    http::async_read(stream_, buffer_, *parser_, beast::bind_front_handler(&HttpConnection::OnRead, shared_from_this()));
  }

  void OnRead(beast::error_code ec, std::size_t) {
    if (ec) return;
    http::request<http::string_body> req = parser_->release();
    // Tested before the general upgrade below, which would otherwise take it as a game session.
    // The whole target is compared, so the realtime path followed by a query does not match.
    if (websocket::is_upgrade(req) && req.target() == server_.settings.realtimePath) {
      server_.realtime.Accept(std::move(stream_), std::move(req));
      return;
    }
    if (websocket::is_upgrade(req)) {
      const SessionId id = server_.nextSession++;
      std::make_shared<WsSession>(server_, id, std::move(stream_))->Start(std::move(req));
      return;
    }
    auto res = std::make_shared<http::response<http::vector_body<std::uint8_t>>>();
    res->version(req.version());
    res->keep_alive(req.keep_alive());
    // Other methods never reach OnHttp and so are not counted by path either.
    if (req.method() != http::verb::get && req.method() != http::verb::head) {
      res->result(http::status::method_not_allowed);
    } else {
      server_.OnHttp(req, *res);
    }
    if (req.method() == http::verb::head) res->body().clear();
    res->prepare_payload();
    server_.logic.LogLine("[game_server] " + std::string(req.method_string()) + " " +
                          std::string(req.target().substr(0, 200)) + " " + std::to_string(res->result_int()));
    const int delayMs = server_.HttpDelayMs(std::string(req.target()));
    if (delayMs > 0) {
      // The timer is captured by its own handler, since destroying it at the end of this block
      // would cancel the wait. The answer is already decided by now; only its sending is late.
      auto timer = std::make_shared<asio::steady_timer>(stream_.get_executor(), std::chrono::milliseconds(delayMs));
      timer->async_wait([self = shared_from_this(), res, timer](beast::error_code ec) {
        if (!ec) self->Write(res);
      });
      return;
    }
    Write(res);
  }

  void Write(const std::shared_ptr<http::response<http::vector_body<std::uint8_t>>>& res) {
    // The write refers to the response without copying it, so the handler holds the pointer until
    // the write has finished.
    http::async_write(stream_, *res,
                      [self = shared_from_this(), res](beast::error_code wec, std::size_t) {
                        if (wec || !res->keep_alive()) {
                          beast::error_code ignored;
                          self->stream_.socket().shutdown(tcp::socket::shutdown_send, ignored);
                          return;
                        }
                        self->Read();
                      });
  }

  GameServer::Impl& server_;
  beast::tcp_stream stream_;
  beast::flat_buffer buffer_;
  std::optional<http::request_parser<http::string_body>> parser_;
};

// Answers only the routes it knows. For others it leaves `res` alone, and the 404 that OnHttp set
// beforehand stands.
void GameServer::Impl::OnSocial(const std::string& route, const http::request<http::string_body>& req,
                                http::response<http::vector_body<std::uint8_t>>& res) {
  auto answer = [&](http::status status, const nlohmann::json& body) {
    const std::string text = body.dump();
    res.result(status);
    res.set(http::field::content_type, "application/json");
    res.body().assign(text.begin(), text.end());
  };
  const std::string& id = settings.socialUserId;
  if (route == "login") return answer(http::status::ok, {{"user_id", id}, {"access_token", SocialToken(settings.socialSecret, id)}});
  if (route == "applink") return answer(http::status::ok, {{"url", ""}});
  if (route.rfind("graph/", 0) == 0) {
    const std::string bearer = "Bearer ";
    const std::string header(req[http::field::authorization]);
    // "Bearer abc" gives "abc". A missing header or another scheme gives an empty token, which
    // goes through the same verification.
    const std::string token = header.rfind(bearer, 0) == 0 ? header.substr(bearer.size()) : std::string();
    // Checked before the route is looked at, so an unknown graph route answers 401 without a valid
    // token and 404 with one.
    if (!VerifySocialToken(settings.socialSecret, id, token)) return answer(http::status::unauthorized, {{"error", "invalid token"}});
    if (route == "graph/me") return answer(http::status::ok, {{"id", id}, {"first_name", "Local"}, {"last_name", "Player"}});
  }
}

// Starts from a 404 that each known route overwrites. Faults come first, so a test can override a
// real table as well as a path that does not exist.
void GameServer::Impl::OnHttp(const http::request<http::string_body>& req,
                              http::response<http::vector_body<std::uint8_t>>& res) {
  const std::string target(req.target());
  // Counts and faults go by the path without its query: "/tables/version.txt?v=3" is counted as
  // "/tables/version.txt". Without a question mark the whole target is taken.
  const std::string path = target.substr(0, target.find('?'));
  {
    std::lock_guard lock(countsMutex);
    // Counted before the faults are applied, so a request answered with a forced error counts too.
    ++httpCounts[path];
  }
  // Only fixed names are looked up; no file path is built from the request.
  std::string name;
  for (const char* base : {"/tables/", "/tables2/"})
    if (path.rfind(base, 0) == 0) name = path.substr(std::string(base).size());
  res.result(http::status::not_found);
  res.set(http::field::content_type, "text/plain");
  // A copy held for the whole call, so the entry found in it stays valid and the answer follows
  // one consistent set of faults.
  const auto current = faults.Current();
  if (auto f = current.http.find(path); f != current.http.end()) {
    // A forced status wins over a spoiled body, and a corrupt table wins over an empty one. An
    // entry that only sets a delay falls through to the normal answer, and HttpDelayMs applies the
    // delay later.
    if (f->second.status != 0) {
      res.result(static_cast<http::status>(f->second.status));
      return;
    }
    if (f->second.corruptGzip || f->second.emptyTable) {
      res.result(http::status::ok);
      res.set(http::field::content_type, "application/octet-stream");
      static const std::string kEmpty = "{\"list\": []}";
      if (f->second.corruptGzip) {
        res.body() = {0x1f, 0x8b, 0x08, 0x00, 'n', 'o', 't', ' ', 'g', 'z', 'i', 'p'};
      } else if (auto gz = platform::engine::GzipCompress(
                     std::span(reinterpret_cast<const std::uint8_t*>(kEmpty.data()), kEmpty.size()))) {
        res.body() = *gz;
      }
      return;
    }
  }
  // The social-login stand-in, when a secret signs its tokens.
  if (path.rfind("/social/", 0) == 0 && !settings.socialSecret.empty()) return OnSocial(path.substr(8), req, res);
  if (name == "version.txt") {
    res.result(http::status::ok);
    const std::string& v = tables.Version();
    res.body().assign(v.begin(), v.end());
    return;
  }
  const std::string suffix = ".json.gz";
  // The length check keeps the subtraction from wrapping and requires something before the suffix.
  // "units.json.gz" has 13 characters and the suffix 8, so the table asked for is "units".
  if (name.size() > suffix.size() && name.compare(name.size() - suffix.size(), suffix.size(), suffix) == 0) {
    if (const auto* file = tables.File(name.substr(0, name.size() - suffix.size()))) {
      res.result(http::status::ok);
      // Raw gzip bytes: the client gunzips them itself, so no
      // Content-Encoding header.
      res.set(http::field::content_type, "application/octet-stream");
      res.body() = *file;
    }
  }
}

int GameServer::Impl::HttpDelayMs(const std::string& target) {
  const auto current = faults.Current();
  // Cuts the query off just as OnHttp does, so a fault set for a path also delays requests that
  // carry one.
  auto it = current.http.find(target.substr(0, target.find('?')));
  return it == current.http.end() ? 0 : it->second.delayMs;
}

void GameServer::Impl::Deliver(std::vector<Outgoing> out) {
  for (auto& o : out) {
    // Looked up afresh for each frame, because a send may close a session and remove it from the
    // map. Frames for sessions that have gone are dropped.
    auto it = sessions.find(o.session);
    if (it == sessions.end()) continue;
    if (auto s = it->second.lock())
      s->Send(std::make_shared<std::vector<std::uint8_t>>(std::move(o.bytes)), o.closeAfter, false, o.notBefore);
  }
}

void GameServer::Impl::ReleaseHeld() {
  for (auto& [id, weak] : sessions)
    if (auto session = weak.lock()) session->Release();
}

void GameServer::Impl::Accept() {
  acceptor.async_accept([self = this](beast::error_code ec, tcp::socket socket) {
    // An aborted accept means the acceptor was closed, and no new one is started.
    if (!self->running || ec == asio::error::operation_aborted) return;
    if (!ec) {
      // Small frames go out at once: a push after a reply must not wait for
      // the peer's delayed acknowledgement.
      beast::error_code ignored;
      // Set while this is still a bare socket. The option stays with it when an upgrade moves the
      // stream into a websocket session.
      socket.set_option(tcp::no_delay(true), ignored);
      std::make_shared<HttpConnection>(*self, std::move(socket))->Start();
      self->Accept();
      return;
    }
    // Out of descriptors and the like: try again shortly rather than spin.
    self->acceptRetry.expires_after(std::chrono::milliseconds(50));
    self->acceptRetry.async_wait([self](beast::error_code wec) {
      if (!wec && self->running) self->Accept();
    });
  });
}

GameServer::GameServer(ServerSettings settings, GameLogic::Clock clock, GameLogic::LogSink log)
    : impl_(std::make_shared<Impl>(std::move(settings), std::move(clock), std::move(log))) {}

// The network thread uses a plain pointer to the Impl, so it must be joined before impl_ is
// released.
GameServer::~GameServer() { Stop(); }

// Binding happens on the caller's thread with calls that throw, so a port in use is reported here
// before any thread exists. The first accept and tick are queued before the thread starts, which
// also gives the io_context work; without it, run would return at once.
void GameServer::Start() {
  tcp::endpoint endpoint(asio::ip::make_address(impl_->settings.listenHost), impl_->settings.port);
  impl_->acceptor.open(endpoint.protocol());
  impl_->acceptor.set_option(asio::socket_base::reuse_address(true));
  impl_->acceptor.bind(endpoint);
  impl_->acceptor.listen(asio::socket_base::max_listen_connections);
  impl_->port = impl_->acceptor.local_endpoint().port();
  // Set before the handlers can run, since Accept and Tick stop as soon as they see it false.
  impl_->running = true;
  impl_->Accept();
  impl_->Tick();
  impl_->thread = std::thread([impl = impl_.get()] { impl->ioc.run(); });
}

void GameServer::Stop() {
  // The exchange lets only one caller do the shutdown. A repeated call, or one before Start,
  // returns at once.
  if (!impl_->running.exchange(false)) return;
  // Posted because the acceptor, timers and sessions belong to the network thread. The context is
  // stopped only from the callback of CloseAll, so the loop keeps running for the realtime close
  // handshakes, and the join below waits for that.
  asio::post(impl_->ioc, [impl = impl_.get()] {
    beast::error_code ec;
    impl->acceptor.close(ec);
    impl->acceptRetry.cancel();
    impl->tick.cancel();
    for (auto& [id, weak] : impl->sessions)
      if (auto s = weak.lock()) s->Close();
    // Realtime clients hear that the server went away; the close handshake
    // is bounded by its own time-out.
    impl->realtime.CloseAll([impl] { impl->ioc.stop(); });
  });
  if (impl_->thread.joinable()) impl_->thread.join();
}

std::uint16_t GameServer::Port() const { return impl_->port; }
std::string GameServer::Host() const { return impl_->settings.listenHost; }
std::string GameServer::Url() const { return "ws://" + Host() + ":" + std::to_string(Port()) + "/"; }
std::string GameServer::RealtimeUrl() const {
  return "ws://" + Host() + ":" + std::to_string(Port()) + impl_->settings.realtimePath;
}
std::string GameServer::TablesUrl() const { return "http://" + Host() + ":" + std::to_string(Port()) + "/tables/"; }

std::string GameServer::ClientConfigJson() const {
  // The same settings serve the "test" and "live" modes, so a client reaches this server in
  // either.
  nlohmann::json mode = {{"client_key", impl_->settings.clientKey},
                         {"auth_websocket", Url()},
                         {"tables_path", {TablesUrl()}},
                         {"server_urls", {Url()}}};
  return nlohmann::json({{"test", mode}, {"live", mode}, {"realtime", RealtimeUrl()}}).dump(2) + "\n";
}

void GameServer::EditFaults(const std::function<void(FaultHooks&)>& edit) { impl_->faults.Edit(edit); }

void GameServer::Push(std::int64_t account, const std::string& type, server_client::TrelkObjectPtr data) {
  // The arguments are copied into the handler because it runs after this call has returned. The
  // data object itself is shared, so the caller must not change it afterwards.
  asio::post(impl_->ioc, [impl = impl_.get(), account, type, data] { impl->Deliver(impl->logic.PushTo(account, type, data)); });
}

void GameServer::SendFault(std::int64_t account, FrameFault fault) {
  asio::post(impl_->ioc, [impl = impl_.get(), account, fault] {
    // An account that is not logged in gives session 0, which is never handed out, so the fault
    // goes nowhere.
    auto it = impl->sessions.find(impl->logic.SessionOf(account));
    if (it == impl->sessions.end()) return;
    auto session = it->second.lock();
    if (!session) return;
    using Bytes = std::vector<std::uint8_t>;
    // Text and Truncated take the normal queue as proper websocket frames, behind anything still
    // waiting. Garbage goes straight to the socket.
    switch (fault) {
      case FrameFault::Text: {
        const std::string text = "{\"t\":\"user.level\"}";
        session->Send(std::make_shared<Bytes>(text.begin(), text.end()), false, true);
        break;
      }
      case FrameFault::Garbage: session->SendGarbage(); break;
      case FrameFault::Truncated: session->Send(std::make_shared<Bytes>(Bytes{0x83, 0xa1, 0x74}), false); break;
    }
  });
}

void GameServer::WithLogic(const std::function<std::vector<Outgoing>(GameLogic&)>& fn) {
  if (!impl_->running) {
    // With no network thread running, the function is called directly and the frames it returns
    // are discarded.
    fn(impl_->logic);
    return;
  }
  std::promise<void> done;
  // Captures by reference work because the caller waits below until the handler is done. Calling
  // this from the network thread would block it for ever, since it would be waiting for its own
  // handler. An exception from `fn` is passed to the waiting caller.
  asio::post(impl_->ioc, [impl = impl_.get(), &fn, &done] {
    try {
      impl->Deliver(fn(impl->logic));
      done.set_value();
    } catch (...) {
      done.set_exception(std::current_exception());
    }
  });
  done.get_future().get();
}

int GameServer::HttpRequestCount(const std::string& path) const {
  std::lock_guard lock(impl_->countsMutex);
  auto it = impl_->httpCounts.find(path);
  return it == impl_->httpCounts.end() ? 0 : it->second;
}

// Counts game websockets, including those still in their handshake. Plain HTTP and realtime
// connections are not in it.
int GameServer::OpenConnections() const { return impl_->open; }

namespace {
// Runs `fn` on the network thread and gives its result; at once when the
// server is not running.
template <class Fn>
auto OnNetworkThread(GameServer::Impl& impl, Fn fn) {
  using R = decltype(fn());
  if (!impl.running) return fn();
  std::promise<R> result;
  // The caller blocks until the result is set, which keeps the captured locals alive. As with
  // WithLogic, the network thread itself must not call this.
  asio::post(impl.ioc, [&] { result.set_value(fn()); });
  return result.get_future().get();
}
}  // namespace

int GameServer::HeldConnections() const {
  return OnNetworkThread(*impl_, [impl = impl_.get()] {
    int held = 0;
    for (auto& [id, weak] : impl->sessions)
      if (auto session = weak.lock()) held += session->Held() ? 1 : 0;
    return held;
  });
}

int GameServer::ConnectionsThatDelaySmallFrames() const {
  return OnNetworkThread(*impl_, [impl = impl_.get()] {
    // Adds the realtime connections to the game sessions that do not have no-delay set, so 0 means
    // that none was found to hold back small frames.
    int delaying = impl->realtime.ConnectionsThatDelaySmallFrames();
    for (auto& [id, weak] : impl->sessions)
      if (auto session = weak.lock()) delaying += session->NoDelay() ? 0 : 1;
    return delaying;
  });
}

int GameServer::OpenRealtimeConnections() const {
  return OnNetworkThread(*impl_, [impl = impl_.get()] { return impl->realtime.OpenConnections(); });
}

}  // namespace game_server
