/*
 * Runs a WebSocket server on one io_context thread and records what its clients do. Accepted
 * sockets become sessions that read frames continuously and send from a queue, or are parked
 * without a handshake in StallHandshake mode. Counters, frames and the hook are shared with test
 * threads under a mutex, and a condition variable signals the changes that tests wait for.
 * Sessions and parked sockets belong to the network thread, so sends, closes and drops requested
 * by a test are posted there and take effect after the call has returned.
 */
#include "support/ws_test_server.h"

#include <condition_variable>
#include <deque>
#include <map>
#include <mutex>
#include <thread>

#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/write.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/websocket.hpp>

#include "support/loopback_acceptor.h"

namespace test_support {

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace websocket = beast::websocket;
using tcp = asio::ip::tcp;

namespace {

// One client connection. Its pending callbacks hold a shared_ptr to it, so it can leave the
// server's map while an operation is still finishing.
struct Session : std::enable_shared_from_this<Session> {
  struct Out {
    enum Kind { Binary, Text, Raw, Close } kind;
    std::vector<std::uint8_t> bytes;
  };
  int id = 0;
  WsTestServer::Impl* server = nullptr;
  websocket::stream<beast::tcp_stream> ws;
  beast::flat_buffer buffer;
  std::deque<Out> outbox;
  bool writing = false;
  // Set once the handshake succeeds and not cleared afterwards; `ended` is what marks a finished
  // session.
  bool open = false;
  bool ended = false;

  explicit Session(tcp::socket socket) : ws(std::move(socket)) {}
  void Start();
  void Read();
  void Push(Out out);
  void Pump();
  void End();
  // Closes the TCP socket without a WebSocket close frame. Pending operations then complete with
  // an error, which leads their callbacks to End.
  void Drop() {
    beast::error_code ec;
    beast::get_lowest_layer(ws).socket().close(ec);
  }
};

}  // namespace

struct WsTestServer::Impl {
  Mode mode = Mode::Normal;
  asio::io_context ioc;
  tcp::acceptor acceptor{ioc};
  std::thread thread;
  std::uint16_t port = 0;

  mutable std::mutex mutex;
  mutable std::condition_variable cv;
  // The first three differ when a handshake fails: with two connections of which one fails it,
  // accepted is 2 while opened and openNow are 1. Only openNow goes down again.
  int accepted = 0;
  int opened = 0;
  int openNow = 0;
  int pings = 0;
  std::vector<Frame> frames;
  FrameHook hook;

  // Network thread only.
  std::map<int, std::shared_ptr<Session>> sessions;
  // Keeps the sockets alive, since destroying one would close the connection instead of leaving
  // the client waiting.
  std::vector<tcp::socket> stalled;

  void Accept() {
    acceptor.async_accept([this](beast::error_code ec, tcp::socket socket) {
      if (ec) return;
      int id;
      {
        std::lock_guard lock(mutex);
        // Ids are the accept order from 0, and parked connections use them up too.
        id = accepted++;
      }
      cv.notify_all();
      if (mode == Mode::StallHandshake) {
        stalled.push_back(std::move(socket));
      } else {
        auto session = std::make_shared<Session>(std::move(socket));
        session->id = id;
        session->server = this;
        sessions[id] = session;
        session->Start();
      }
      Accept();
    });
  }

  template <class F>
  bool WaitFor(std::chrono::milliseconds timeout, F predicate) const {
    // The predicate runs under the mutex, so it reads the fields directly; a locking getter such
    // as AcceptedCount() would deadlock here.
    std::unique_lock lock(mutex);
    return cv.wait_for(lock, timeout, predicate);
  }

  template <class F>
  void OnThread(F f) {
    asio::post(ioc, std::move(f));
  }

  void ForEachOpen(std::function<void(Session&)> f) {
    OnThread([this, f = std::move(f)] {
      // A session still finishing its handshake counts: its client may
      // already have seen the answer.
      for (auto& [id, s] : sessions)
        if (!s->ended) f(*s);
    });
  }
};

namespace {

void Session::Start() {
  auto self = shared_from_this();
  // The stream keeps this callback, so it must not keep the session.
  ws.control_callback([server = server](websocket::frame_type kind, beast::string_view) {
    if (kind == websocket::frame_type::ping) {
      {
        std::lock_guard lock(server->mutex);
        ++server->pings;
      }
      server->cv.notify_all();
    }
  });
  ws.async_accept([self](beast::error_code ec) {
    if (ec) return self->End();
    self->open = true;
    {
      std::lock_guard lock(self->server->mutex);
      ++self->server->opened;
      ++self->server->openNow;
    }
    self->server->cv.notify_all();
    self->Read();
    // Sends queued while the handshake was finishing: the client may see
    // the connection open before this handler runs.
    self->Pump();
  });
}

void Session::Read() {
  auto self = shared_from_this();
  ws.async_read(buffer, [self](beast::error_code ec, std::size_t) {
    if (ec) return self->End();
    auto data = self->buffer.data();
    WsTestServer::Frame frame;
    frame.connection = self->id;
    frame.binary = self->ws.got_binary();
    frame.bytes.assign(static_cast<const std::uint8_t*>(data.data()),
                       static_cast<const std::uint8_t*>(data.data()) + data.size());
    // The next read appends to the buffer, so without this its frame would begin with the bytes of
    // this one.
    self->buffer.consume(self->buffer.size());
    WsTestServer::FrameHook hook;
    {
      std::lock_guard lock(self->server->mutex);
      self->server->frames.push_back(frame);
      // Copied so that it runs unlocked and may itself call the server's getters. The frame is
      // already recorded and announced by then, so a test woken by WaitForFrames can run before
      // the hook has finished.
      hook = self->server->hook;
    }
    self->server->cv.notify_all();
    if (hook) {
      // A weak pointer lets a kept reply function outlive the connection; a reply made after that
      // is dropped.
      std::weak_ptr<Session> weak = self;
      asio::any_io_executor executor = self->ws.get_executor();
      hook(frame, [weak, executor](std::vector<std::uint8_t> bytes) {
        // May be kept and called later from any thread: the send runs on
        // the server's own thread.
        asio::post(executor, [weak, bytes = std::move(bytes)]() mutable {
          if (auto s = weak.lock()) s->Push({Out::Binary, std::move(bytes)});
        });
      });
    }
    self->Read();
  });
}

void Session::Push(Out out) {
  if (ended) return;
  outbox.push_back(std::move(out));
  Pump();
}

// Starts the next send if none is running, because a WebSocket stream allows one write at a time.
// Called after each push, after the handshake and after each finished send, so the queue drains in
// order.
void Session::Pump() {
  if (writing || ended || !open || outbox.empty()) return;
  writing = true;
  auto self = shared_from_this();
  // Stays at the front until `done` pops it, as the write only refers to its bytes. Later pushes
  // to the back of a deque leave the reference valid.
  Out& out = outbox.front();
  auto done = [self](beast::error_code ec, std::size_t = 0) {
    self->writing = false;
    if (!self->outbox.empty()) self->outbox.pop_front();
    if (ec) return self->End();
    self->Pump();
  };
  switch (out.kind) {
    case Out::Binary:
      ws.binary(true);
      ws.async_write(asio::buffer(out.bytes), done);
      break;
    case Out::Text:
      ws.text(true);
      ws.async_write(asio::buffer(out.bytes), done);
      break;
    case Out::Raw:
      // Goes to the socket beneath the WebSocket layer, so the client receives the bytes without a
      // frame header.
      asio::async_write(beast::get_lowest_layer(ws).socket(), asio::buffer(out.bytes), done);
      break;
    case Out::Close:
      ws.async_close(websocket::close_code::normal, [done](beast::error_code ec) { done(ec); });
      break;
  }
}

// Reads and writes may both fail on the same broken connection; the `ended` check makes the second
// call do nothing, so openNow drops once. The erase may release the map's last reference, so the
// caller must hold its own shared_ptr.
void Session::End() {
  if (ended) return;
  ended = true;
  Drop();
  if (open) {
    std::lock_guard lock(server->mutex);
    --server->openNow;
  }
  server->cv.notify_all();
  server->sessions.erase(id);
}

}  // namespace

WsTestServer::WsTestServer(Mode mode) : impl_(std::make_shared<Impl>()) {
  impl_->mode = mode;
  impl_->port = ListenOnLoopback(impl_->acceptor);
  impl_->Accept();
  impl_->thread = std::thread([impl = impl_.get()] { impl->ioc.run(); });
}

WsTestServer::~WsTestServer() {
  impl_->OnThread([impl = impl_.get()] {
    beast::error_code ec;
    impl->acceptor.close(ec);
    for (auto& [id, s] : impl->sessions) s->Drop();
    for (auto& s : impl->stalled) s.close(ec);
    impl->stalled.clear();
  });
  // A separate task queued behind the closing one, so the sockets are closed before the loop
  // stops.
  impl_->OnThread([impl = impl_.get()] { impl->ioc.stop(); });
  impl_->thread.join();
  // With the thread joined, nothing else uses the map.
  impl_->sessions.clear();
}

std::uint16_t WsTestServer::Port() const { return impl_->port; }
std::string WsTestServer::Url() const { return "ws://127.0.0.1:" + std::to_string(impl_->port) + "/"; }

std::uint16_t WsTestServer::RefusingPort() {
  // A port freed again could be taken by another test's listener before the
  // connect. Bound without listening (and without address reuse), the port
  // refuses connections and no one else can take it, so it is held for the
  // life of the process.
  static const std::uint16_t port = [] {
    static auto* ioc = new asio::io_context();
    static auto* holder = new tcp::socket(*ioc);
    holder->open(tcp::v4());
    holder->bind(tcp::endpoint(asio::ip::make_address("127.0.0.1"), 0));
    return holder->local_endpoint().port();
  }();
  return port;
}
std::string WsTestServer::RefusingUrl() { return "ws://127.0.0.1:" + std::to_string(RefusingPort()) + "/"; }

void WsTestServer::SetFrameHook(FrameHook hook) {
  std::lock_guard lock(impl_->mutex);
  impl_->hook = std::move(hook);
}

int WsTestServer::AcceptedCount() const {
  std::lock_guard lock(impl_->mutex);
  return impl_->accepted;
}
int WsTestServer::OpenedCount() const {
  std::lock_guard lock(impl_->mutex);
  return impl_->opened;
}
int WsTestServer::OpenCount() const {
  std::lock_guard lock(impl_->mutex);
  return impl_->openNow;
}
bool WsTestServer::WaitForAccepted(int count, std::chrono::milliseconds timeout) const {
  return impl_->WaitFor(timeout, [&] { return impl_->accepted >= count; });
}
bool WsTestServer::WaitForOpened(int count, std::chrono::milliseconds timeout) const {
  return impl_->WaitFor(timeout, [&] { return impl_->opened >= count; });
}
// Waits for an exact value, since this count can fall as well as rise. A value held only briefly
// can be missed.
bool WsTestServer::WaitForOpenCount(int count, std::chrono::milliseconds timeout) const {
  return impl_->WaitFor(timeout, [&] { return impl_->openNow == count; });
}

std::vector<WsTestServer::Frame> WsTestServer::Frames() const {
  std::lock_guard lock(impl_->mutex);
  return impl_->frames;
}
int WsTestServer::FrameCount() const {
  std::lock_guard lock(impl_->mutex);
  return static_cast<int>(impl_->frames.size());
}
bool WsTestServer::WaitForFrames(int count, std::chrono::milliseconds timeout) const {
  return impl_->WaitFor(timeout, [&] { return static_cast<int>(impl_->frames.size()) >= count; });
}
// FrameCount and WaitForFrames count from zero again after this; the connection and ping counters
// keep running.
void WsTestServer::ClearFrames() {
  std::lock_guard lock(impl_->mutex);
  impl_->frames.clear();
}

int WsTestServer::PingCount() const {
  std::lock_guard lock(impl_->mutex);
  return impl_->pings;
}
bool WsTestServer::WaitForPings(int count, std::chrono::milliseconds timeout) const {
  return impl_->WaitFor(timeout, [&] { return impl_->pings >= count; });
}

void WsTestServer::SendBinary(std::vector<std::uint8_t> bytes) {
  impl_->ForEachOpen([bytes = std::move(bytes)](Session& s) { s.Push({Session::Out::Binary, bytes}); });
}
// An id with no live session is ignored without notice.
void WsTestServer::SendBinaryTo(int connection, std::vector<std::uint8_t> bytes) {
  impl_->OnThread([impl = impl_.get(), connection, bytes = std::move(bytes)]() mutable {
    auto it = impl->sessions.find(connection);
    if (it != impl->sessions.end()) it->second->Push({Session::Out::Binary, std::move(bytes)});
  });
}
void WsTestServer::SendText(std::string text) {
  std::vector<std::uint8_t> bytes(text.begin(), text.end());
  impl_->ForEachOpen([bytes = std::move(bytes)](Session& s) { s.Push({Session::Out::Text, bytes}); });
}
void WsTestServer::SendRawGarbage(std::vector<std::uint8_t> bytes) {
  impl_->ForEachOpen([bytes = std::move(bytes)](Session& s) { s.Push({Session::Out::Raw, bytes}); });
}
// The close frame queues behind sends already waiting, so those go out first. Parked connections
// have no session and are not affected.
void WsTestServer::CloseAll() {
  impl_->ForEachOpen([](Session& s) { s.Push({Session::Out::Close, {}}); });
}
void WsTestServer::DropAll() {
  impl_->OnThread([impl = impl_.get()] {
    // End erases from the map, so the loop runs over a copy, which also keeps each session alive
    // during its own End.
    std::vector<std::shared_ptr<Session>> all;
    for (auto& [id, s] : impl->sessions) all.push_back(s);
    for (auto& s : all) s->End();
    beast::error_code ec;
    for (auto& s : impl->stalled) s.close(ec);
    impl->stalled.clear();
  });
}
// Ends the accept chain through the error its pending accept receives; sessions already running
// continue.
void WsTestServer::StopListening() {
  impl_->OnThread([impl = impl_.get()] {
    beast::error_code ec;
    impl->acceptor.close(ec);
  });
}

}  // namespace test_support
