/*
 * Runs each WebSocket connection, plain or TLS, on a network thread of its own. Connecting is a
 * chain of asynchronous steps from BeginConnect to OnHandshake, after which Read and Pump keep
 * themselves going until Finish ends the connection. Public calls post their work to the
 * connection's io_context, so the stream, the outbox and the plain flags belong to the network
 * thread and need no lock. Callbacks run on that thread too. The connection holds units of
 * NetActivity while it connects and, if messages are counted, while a sent one awaits something in
 * return.
 */
#include "platform/net/web_socket_client.h"

#include "platform/net/net_activity.h"

#include <atomic>
#include <cstdlib>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <thread>
#include <utility>

#include <boost/asio/connect.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/ssl.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/ssl.hpp>
#include <boost/beast/websocket.hpp>
#include <boost/beast/websocket/ssl.hpp>

#include <openssl/ssl.h>

namespace platform::net {

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace websocket = beast::websocket;
using tcp = asio::ip::tcp;

// Returns false for an address it cannot split, by which time out may be partly filled. After the
// scheme, "host:8080?x=1" gives host "host", port "8080" and target "/?x=1". A missing or empty
// port becomes 80 or 443 by scheme.
bool ParseWebSocketUrl(const std::string& url, WebSocketUrl& out) {
  std::string rest;
  if (url.rfind("ws://", 0) == 0) {
    out.secure = false;
    rest = url.substr(5);
  } else if (url.rfind("wss://", 0) == 0) {
    out.secure = true;
    rest = url.substr(6);
  } else {
    return false;
  }
  std::size_t slash = rest.find_first_of("/?");
  std::string authority = rest.substr(0, slash);
  out.target = slash == std::string::npos ? "/" : rest.substr(slash);
  if (!out.target.empty() && out.target[0] == '?') out.target = "/" + out.target;
  if (authority.empty()) return false;
  if (authority[0] == '[') {  // [v6]:port
    std::size_t close = authority.find(']');
    if (close == std::string::npos) return false;
    // In "[v6]:9000" the bracket closes at 3, so the host is the 2 characters from 1, "v6", and
    // the tail is ":9000". The brackets keep the colons of the address apart from the one before
    // the port.
    out.host = authority.substr(1, close - 1);
    std::string tail = authority.substr(close + 1);
    if (!tail.empty() && tail[0] != ':') return false;
    out.port = tail.empty() ? "" : tail.substr(1);
  } else {
    std::size_t colon = authority.rfind(':');
    out.host = authority.substr(0, colon);
    out.port = colon == std::string::npos ? "" : authority.substr(colon + 1);
  }
  if (out.host.empty()) return false;
  if (out.port.empty()) out.port = out.secure ? "443" : "80";
  for (char c : out.port)
    if (c < '0' || c > '9') return false;
  return true;
}

namespace {
// Never destroyed: network threads may still be ending while the process exits.
struct ThreadCount {
  std::mutex mutex;
  std::condition_variable cv;
  std::size_t count = 0;
};
ThreadCount& Threads() {
  static ThreadCount* threads = new ThreadCount();
  return *threads;
}

// Called before the thread is created, so a wait that begins in between already counts it.
void ThreadStarted() {
  static std::once_flag once;
  // Let closing connections finish before the process tears down.
  std::call_once(once, [] {
    // OpenSSL registers its own clean-up when it first starts; starting it
    // before ours makes that run after the wait, not under a connecting thread.
    OPENSSL_init_ssl(0, nullptr);
    std::atexit([] { WebSocketClient::WaitForAllThreads(2.0); });
  });
  std::lock_guard lock(Threads().mutex);
  ++Threads().count;
}
void ThreadEnded() {
  std::lock_guard lock(Threads().mutex);
  --Threads().count;
  Threads().cv.notify_all();
}
}  // namespace

// Returns false when the time runs out with threads still counted.
bool WebSocketClient::WaitForAllThreads(double seconds) {
  std::unique_lock lock(Threads().mutex);
  return Threads().cv.wait_for(lock, std::chrono::duration<double>(seconds), [] { return Threads().count == 0; });
}

std::size_t WebSocketClient::ActiveThreads() {
  std::lock_guard lock(Threads().mutex);
  return Threads().count;
}

namespace {
using PlainStream = websocket::stream<beast::tcp_stream>;
using TlsStream = websocket::stream<beast::ssl_stream<beast::tcp_stream>>;

std::chrono::steady_clock::duration Seconds(double s) {
  return std::chrono::duration_cast<std::chrono::steady_clock::duration>(std::chrono::duration<double>(s));
}
}  // namespace

// The connection itself, shared by the client object and the network thread. The thread holds a
// strong reference while the io_context runs. Handlers of the asynchronous steps hold weak ones,
// since a strong one left in the queue would keep this object alive through its own ioc.
struct WebSocketClient::Impl : std::enable_shared_from_this<Impl> {
  struct Outgoing {
    enum Kind { Binary, Text, Ping } kind;
    std::vector<std::uint8_t> bytes;
  };

  Impl(std::string u, WebSocketOptions o) : url(std::move(u)), options(std::move(o)) {}

  ~Impl() {
    ReleaseAll();
    if (thread.joinable()) {
      // The last reference can go on the network thread, when its lambda resets self, and a thread
      // cannot join itself.
      if (thread.get_id() == std::this_thread::get_id())
        thread.detach();
      else
        thread.join();
    }
  }

  std::string url;
  WebSocketOptions options;
  // Declared ahead of the resolver, the timer and the streams, which use it and so must be
  // destroyed first.
  asio::io_context ioc;
  tcp::resolver resolver{ioc};
  asio::steady_timer closeDeadline{ioc};
  std::unique_ptr<asio::ssl::context> sslContext;
  std::unique_ptr<PlainStream> plain;
  std::unique_ptr<TlsStream> tls;
  WebSocketUrl parts;
  beast::flat_buffer readBuffer;

  // Network-thread state.
  std::deque<Outgoing> outbox;
  bool writing = false;
  bool closeWanted = false;
  bool closeStarted = false;
  bool finished = false;

  std::atomic<WebSocketState> state{WebSocketState::Connecting};
  std::atomic<bool> connectCalled{false};
  std::thread thread;

  mutable std::mutex mutex;  // callbacks, lastError
  OpenHandler onOpen;
  CloseHandler onClose;
  MessageHandler onMessage;
  std::string lastError;

  // Units of NetActivity this connection holds: its connect, then one per
  // message sent and not yet followed by a received one.
  std::mutex activityMutex;
  int held = 0;
  // Once set, Hold refuses: a message sent after the final release would take a unit that nothing
  // gives back.
  bool activityClosed = false;
  bool Hold() {
    std::lock_guard lock(activityMutex);
    if (activityClosed) return false;
    ++held;
    NetActivity::Begin();
    return true;
  }
  // With two counted messages sent from onOpen, held is 3, then 2 when the connect's unit goes,
  // then 1 and 0 as messages arrive. A further message finds 0 and changes nothing.
  void ReleaseOne() {
    std::lock_guard lock(activityMutex);
    if (held == 0) return;
    --held;
    NetActivity::End();
  }
  void ReleaseAll() {
    std::lock_guard lock(activityMutex);
    activityClosed = true;
    for (; held > 0; --held) NetActivity::End();
  }

  template <class F>
  void WithStream(F&& f) {
    if (plain)
      f(*plain);
    else if (tls)
      f(*tls);
  }

  beast::tcp_stream* Lowest() {
    if (plain) return &beast::get_lowest_layer(*plain);
    if (tls) return &beast::get_lowest_layer(*tls);
    return nullptr;
  }

  void Start() {
    // connectCalled is not reset, so a client connects once; another attempt takes a new client.
    if (connectCalled.exchange(true)) return;
    Hold();
    // This copy lasts until thread has been assigned, so the network thread cannot destroy the
    // object during the assignment.
    auto self = shared_from_this();
    asio::post(ioc, [self] { self->BeginConnect(); });
    ThreadStarted();
    thread = std::thread([self]() mutable {
      self->ioc.run();
      // Let go before the count drops, so that WaitForAllThreads also covers the destructor if it
      // runs here.
      self.reset();
      ThreadEnded();
    });
  }

  void BeginConnect() {
    // A close posted from another thread can get in ahead of this first step.
    if (closeWanted) return Finish("closed before connecting");
    if (!ParseWebSocketUrl(url, parts)) return Finish("bad address: " + url);
    if (parts.secure) {
      sslContext = std::make_unique<asio::ssl::context>(asio::ssl::context::tls_client);
      beast::error_code ec;
      sslContext->set_default_verify_paths(ec);
      if (!options.extraCaPem.empty())
        sslContext->add_certificate_authority(asio::buffer(options.extraCaPem), ec);
      if (options.verifyPeer) {
        sslContext->set_verify_mode(asio::ssl::verify_peer);
        sslContext->set_verify_callback(asio::ssl::host_name_verification(parts.host));
      } else {
        sslContext->set_verify_mode(asio::ssl::verify_none);
      }
      // Built after the context is set up, because a TLS session takes its verification settings
      // from the context when it is created.
      tls = std::make_unique<TlsStream>(ioc, *sslContext);
    } else {
      plain = std::make_unique<PlainStream>(ioc);
    }
    std::weak_ptr<Impl> weak = weak_from_this();
    resolver.async_resolve(parts.host, parts.port,
                           [weak](beast::error_code ec, tcp::resolver::results_type results) {
                             if (auto self = weak.lock()) self->OnResolved(ec, std::move(results));
                           });
  }

  void OnResolved(beast::error_code ec, tcp::resolver::results_type results) {
    if (ec) return Finish("resolve: " + ec.message());
    if (closeWanted) return Finish("closed while connecting");
    beast::tcp_stream* lowest = Lowest();
    // One deadline covers the TCP connect and the TLS handshake: with 10 seconds and a connect
    // that takes 4, TLS has 6 left. The upgrade then gets a fresh 10.
    lowest->expires_after(Seconds(options.handshakeTimeoutSeconds));
    std::weak_ptr<Impl> weak = weak_from_this();
    lowest->async_connect(results, [weak](beast::error_code ec, const tcp::endpoint&) {
      if (auto self = weak.lock()) self->OnTcpConnected(ec);
    });
  }

  void OnTcpConnected(beast::error_code ec) {
    if (ec) return Finish("connect: " + ec.message());
    if (closeWanted) return Finish("closed while connecting");
    std::weak_ptr<Impl> weak = weak_from_this();
    if (tls) {
      // Tells a server with several names which certificate to present, so it has to be set before
      // the handshake starts.
      if (!SSL_set_tlsext_host_name(tls->next_layer().native_handle(), parts.host.c_str()))
        return Finish("tls: cannot set the server name");
      tls->next_layer().async_handshake(asio::ssl::stream_base::client,
                                        [weak](beast::error_code ec) {
                                          auto self = weak.lock();
                                          if (!self) return;
                                          if (ec) return self->Finish("tls: " + ec.message());
                                          self->BeginUpgrade();
                                        });
    } else {
      BeginUpgrade();
    }
  }

  void BeginUpgrade() {
    if (closeWanted) return Finish("closed while connecting");
    // The WebSocket layer keeps its own time-outs; the TCP deadline set earlier would otherwise
    // still run during the upgrade and after it.
    Lowest()->expires_never();
    std::weak_ptr<Impl> weak = weak_from_this();
    std::string host = parts.host + ":" + parts.port;
    WithStream([&](auto& ws) {
      websocket::stream_base::timeout t{};
      t.handshake_timeout = Seconds(options.handshakeTimeoutSeconds);
      t.idle_timeout = websocket::stream_base::none();
      t.keep_alive_pings = false;
      ws.set_option(t);
      ws.read_message_max(options.maxMessageBytes);
      ws.binary(true);
      ws.async_handshake(host, parts.target, [weak](beast::error_code ec) {
        if (auto self = weak.lock()) self->OnHandshake(ec);
      });
    });
  }

  void OnHandshake(beast::error_code ec) {
    if (ec) return Finish("handshake: " + ec.message());
    if (closeWanted) {
      // Opened after the caller gave up: close without reporting the open.
      state = WebSocketState::Closing;
      return BeginClose();
    }
    state = WebSocketState::Open;
    OpenHandler handler;
    {
      std::lock_guard lock(mutex);
      // Copied out to run without the lock; a handler that replaces a callback or reads LastError
      // would otherwise deadlock.
      handler = onOpen;
    }
    if (handler) handler();
    // Comes after the handler, so that counted messages sent there hold their units before the
    // connect's goes, and the pending count does not dip to zero between.
    ReleaseOne();
    Read();
    Pump();
  }

  void Read() {
    std::weak_ptr<Impl> weak = weak_from_this();
    WithStream([&](auto& ws) {
      ws.async_read(readBuffer, [weak](beast::error_code ec, std::size_t) {
        if (auto self = weak.lock()) self->OnRead(ec);
      });
    });
  }

  void OnRead(beast::error_code ec) {
    if (ec) {
      // The peer's close, or an abort after our own request to close, is a normal end and leaves
      // lastError empty.
      if (ec == websocket::error::closed || (closeWanted && ec == asio::error::operation_aborted))
        return Finish("");
      return Finish("read: " + ec.message());
    }
    bool binary = true;
    WithStream([&](auto& ws) { binary = ws.got_binary(); });
    auto data = readBuffer.data();
    std::vector<std::uint8_t> payload(static_cast<const std::uint8_t*>(data.data()),
                                      static_cast<const std::uint8_t*>(data.data()) + data.size());
    readBuffer.consume(readBuffer.size());
    MessageHandler handler;
    {
      std::lock_guard lock(mutex);
      handler = onMessage;
    }
    if (handler) handler(std::move(payload), binary);
    ReleaseOne();
    if (!finished) Read();
  }

  // The unit is taken on the calling thread, not in the posted handler, so Pending() counts the
  // message as soon as the send returns.
  void Enqueue(Outgoing out) {
    // A message is waited on until something comes back (pings excepted).
    const bool held = out.kind != Outgoing::Ping && options.countMessages && Hold();
    std::weak_ptr<Impl> weak = weak_from_this();
    asio::post(ioc, [weak, held, out = std::move(out)]() mutable {
      auto self = weak.lock();
      if (!self) return;
      // Tested again because the connection may have begun to close since the caller's check. The
      // dropped message will get no reply, so its unit goes back.
      if (self->state != WebSocketState::Open || self->closeWanted) {
        if (held) self->ReleaseOne();
        return;
      }
      self->outbox.push_back(std::move(out));
      self->Pump();
    });
  }

  // Starts the next write, or the close, unless a write is running. It is called whenever one may
  // have become possible: after the open, a queued message, a finished write or a close request.
  void Pump() {
    if (writing || finished) return;
    if (closeWanted) {
      // Messages not yet started are dropped. One being written is left to finish, and its
      // completion calls Pump again to come here.
      outbox.clear();
      if (!closeStarted) BeginClose();
      return;
    }
    if (outbox.empty()) return;
    writing = true;
    std::weak_ptr<Impl> weak = weak_from_this();
    // async_write does not copy the bytes, so the message stays in the outbox until its completion
    // pops it. Queuing more meanwhile is fine, as a deque's push_back leaves references to its
    // elements valid.
    Outgoing& front = outbox.front();
    WithStream([&](auto& ws) {
      // The variadic tail takes the byte count that async_write passes and async_ping does not.
      auto done = [weak](beast::error_code ec, auto&&...) {
        auto self = weak.lock();
        if (!self) return;
        self->writing = false;
        if (!self->outbox.empty()) self->outbox.pop_front();
        if (ec) {
          self->Finish("write: " + ec.message());
          return;
        }
        self->Pump();
      };
      switch (front.kind) {
        case Outgoing::Binary:
          ws.binary(true);
          ws.async_write(asio::buffer(front.bytes), done);
          break;
        case Outgoing::Text:
          ws.text(true);
          ws.async_write(asio::buffer(front.bytes), done);
          break;
        case Outgoing::Ping:
          ws.async_ping({}, [done](beast::error_code ec) { done(ec); });
          break;
      }
    });
  }

  void RequestClose() {
    std::weak_ptr<Impl> weak = weak_from_this();
    asio::post(ioc, [weak] {
      auto self = weak.lock();
      if (!self || self->finished || self->closeWanted) return;
      self->closeWanted = true;
      WebSocketState s = self->state;
      if (s == WebSocketState::Open) {
        self->state = WebSocketState::Closing;
        self->Pump();
      } else if (s == WebSocketState::Connecting) {
        // Abort whatever step of the connect runs now; its handler finishes.
        self->resolver.cancel();
        // Cancelling the resolver covers the name lookup; closing the socket covers the TCP, TLS
        // and upgrade steps. With no stream yet, there is no socket to close.
        if (beast::tcp_stream* lowest = self->Lowest()) {
          beast::error_code ec;
          lowest->socket().close(ec);
        }
      }
    });
  }

  // The closing handshake needs the peer's answer. If the deadline passes first, closing the
  // socket fails the pending operations, whose handlers then call Finish.
  void BeginClose() {
    closeStarted = true;
    std::weak_ptr<Impl> weak = weak_from_this();
    closeDeadline.expires_after(Seconds(options.closeTimeoutSeconds));
    closeDeadline.async_wait([weak](beast::error_code ec) {
      auto self = weak.lock();
      if (ec || !self || self->finished) return;
      if (beast::tcp_stream* lowest = self->Lowest()) {
        beast::error_code ignored;
        lowest->socket().close(ignored);
      }
    });
    WithStream([&](auto& ws) {
      ws.async_close(websocket::close_code::normal, [weak](beast::error_code ec) {
        auto self = weak.lock();
        if (!self) return;
        if (ec && ec != websocket::error::closed && ec != asio::error::operation_aborted)
          self->Finish("close: " + ec.message());
        else
          self->Finish("");
      });
    });
  }

  // Reached from failed connects, broken connections and normal closes alike. One closed socket
  // can fail several operations; the first to arrive sets lastError and calls onClose, and later
  // ones return at once.
  void Finish(std::string error) {
    if (finished) return;
    finished = true;
    state = WebSocketState::Closed;
    beast::error_code ignored;
    closeDeadline.cancel();
    resolver.cancel();
    if (beast::tcp_stream* lowest = Lowest()) lowest->socket().close(ignored);
    outbox.clear();
    CloseHandler handler;
    {
      std::lock_guard lock(mutex);
      lastError = std::move(error);
      handler = onClose;
    }
    // The state is already Closed here. ReleaseAll waits until after the handler, so a new
    // connection started there holds its unit before this one's are gone.
    if (handler) handler();
    ReleaseAll();
    // Nothing useful is left to run; timers of aborted operations would
    // otherwise keep the thread alive until they expire.
    ioc.stop();
  }

  void Shutdown() {
    {
      std::lock_guard lock(mutex);
      // The owner is going away, so no callback may be picked up from here on.
      onOpen = nullptr;
      onClose = nullptr;
      onMessage = nullptr;
    }
    if (!connectCalled) return;
    // The close finishes on the network thread, which keeps this state alive
    // until then; the caller never waits for the peer.
    RequestClose();
  }
};

std::shared_ptr<WebSocketClient> WebSocketClient::Create(std::string url, WebSocketOptions options) {
  return std::shared_ptr<WebSocketClient>(
      new WebSocketClient(std::make_shared<Impl>(std::move(url), std::move(options))));
}

WebSocketClient::WebSocketClient(std::shared_ptr<Impl> impl) : impl_(std::move(impl)) {}

WebSocketClient::~WebSocketClient() { impl_->Shutdown(); }

const std::string& WebSocketClient::Url() const { return impl_->url; }

void WebSocketClient::SetOnOpen(OpenHandler handler) {
  std::lock_guard lock(impl_->mutex);
  impl_->onOpen = std::move(handler);
}
void WebSocketClient::SetOnClose(CloseHandler handler) {
  std::lock_guard lock(impl_->mutex);
  impl_->onClose = std::move(handler);
}
void WebSocketClient::SetOnMessage(MessageHandler handler) {
  std::lock_guard lock(impl_->mutex);
  impl_->onMessage = std::move(handler);
}

void WebSocketClient::ConnectAsync() { impl_->Start(); }

void WebSocketClient::CloseAsync() {
  // Before ConnectAsync no thread runs the io_context; a posted close would wait there and abort a
  // later connect.
  if (!impl_->connectCalled) return;
  impl_->RequestClose();
}

void WebSocketClient::SendBinary(std::span<const std::uint8_t> bytes) {
  // Copied because the write happens after this call returns, when the caller's bytes may be gone.
  SendBinary(std::vector<std::uint8_t>(bytes.begin(), bytes.end()));
}
void WebSocketClient::SendBinary(std::vector<std::uint8_t> bytes) {
  if (!IsOpen()) return;
  impl_->Enqueue({Impl::Outgoing::Binary, std::move(bytes)});
}
void WebSocketClient::SendText(std::string text) {
  if (!IsOpen()) return;
  impl_->Enqueue({Impl::Outgoing::Text, std::vector<std::uint8_t>(text.begin(), text.end())});
}
void WebSocketClient::Ping() {
  if (!IsOpen()) return;
  impl_->Enqueue({Impl::Outgoing::Ping, {}});
}

WebSocketState WebSocketClient::ReadyState() const {
  // Impl starts out as Connecting, so a client not yet asked to connect is reported as Closed
  // here.
  if (!impl_->connectCalled) return WebSocketState::Closed;
  return impl_->state;
}

std::string WebSocketClient::LastError() const {
  std::lock_guard lock(impl_->mutex);
  return impl_->lastError;
}

}  // namespace platform::net
