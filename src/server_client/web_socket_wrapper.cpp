/*
 * Keeps at most one current WebSocketClient and turns its events into the owner's callbacks.
 * Connect replaces the socket, hooks its handlers and posts a time-out, and an open, a close or a
 * Disconnect cancels that wait. Handlers carry the raw pointer of their socket, and an event whose
 * pointer no longer matches mWebSocket is dropped. Three mutexes guard the handle, the wait flag
 * and the copying of callbacks; no two are held at once, and callbacks run with none held, so they
 * may call back into the wrapper.
 */
#include "server_client/web_socket_wrapper.h"

#include "platform/engine/dispatcher.h"
#include "platform/net/web_socket_client.h"
#include "server_client/debug_logger.h"

namespace server_client {

using platform::net::WebSocketClient;

std::shared_ptr<WebSocketWrapper> WebSocketWrapper::Create() {
  // The constructor is private, so make_shared cannot reach it. Shared ownership is required,
  // because Connect relies on weak_from_this.
  return std::shared_ptr<WebSocketWrapper>(new WebSocketWrapper());
}

WebSocketWrapper::~WebSocketWrapper() {
  std::shared_ptr<WebSocketClient> socket;
  {
    std::lock_guard lock(mSocketLock);
    // By now weak.lock() in the handlers fails, so no new event gets in. The handle is moved out
    // under the lock and closed outside it.
    socket = std::move(mWebSocket);
  }
  if (socket) {
    socket->SetOnOpen(nullptr);
    socket->SetOnClose(nullptr);
    socket->SetOnMessage(nullptr);
    socket->CloseAsync();
  }
}

void WebSocketWrapper::Connect(const std::string& url) {
  Disconnect();
  auto socket = WebSocketClient::Create(url);
  // A strong reference here would form a cycle (wrapper, socket, handler, wrapper) and keep the
  // wrapper alive.
  std::weak_ptr<WebSocketWrapper> weak = weak_from_this();
  // Used only for comparison and never dereferenced, so it may outlive the socket.
  const WebSocketClient* id = socket.get();
  socket->SetOnOpen([weak, id] {
    if (auto self = weak.lock()) self->OnSocketOpened(id);
  });
  socket->SetOnClose([weak, id] {
    if (auto self = weak.lock()) self->OnSocketClosed(id);
  });
  socket->SetOnMessage([weak, id](std::vector<std::uint8_t> payload, bool) {
    if (auto self = weak.lock()) self->OnSocketMessage(id, std::move(payload));
  });
  {
    // Stored before ConnectAsync, so an open event that comes at once already passes IsCurrent.
    std::lock_guard lock(mSocketLock);
    mWebSocket = socket;
  }
  // One flag per attempt: the posted time-out keeps its own copy, so a late time-out of an earlier
  // Connect cannot end a newer one.
  auto cancelled = std::make_shared<std::atomic<bool>>(false);
  {
    std::lock_guard lock(mWaitLock);
    mConnectionWaitingCancellation = cancelled;
  }
  socket->ConnectAsync();

  auto dispatcher = platform::engine::MainThreadDispatcher::Main();
  if (!dispatcher) return;  // no engine, no frame to time out on
  // Milliseconds to seconds in floating point: 3000 gives 3.0 and 250 gives 0.25.
  dispatcher->PostDelayed(CONNECTION_TIMEOUT.load() / 1000.0, [weak, cancelled] {
    if (auto self = weak.lock()) self->WaitForConnection(cancelled);
  });
}

void WebSocketWrapper::WaitForConnection(std::shared_ptr<std::atomic<bool>> cancelled) {
  {
    std::lock_guard lock(mWaitLock);
    // Cleared only if it is still this attempt's flag; a newer Connect may have stored its own.
    if (mConnectionWaitingCancellation == cancelled) mConnectionWaitingCancellation.reset();
  }
  if (cancelled->load() || Connected()) return;
  DebugLogger::LogError("[WebSocketWrapper] WaitForConnection - Connection timed out");
  Disconnect();
  // Disconnect has detached the socket's close handler, so the owner is told of the failure from
  // here.
  std::function<void()> closed;
  {
    std::lock_guard lock(mCallbackLock);
    closed = OnConnectionClosed;
  }
  if (closed) closed();
}

void WebSocketWrapper::CancelWait() {
  std::lock_guard lock(mWaitLock);
  // The store reaches the copy held by the posted time-out; the reset below only drops this
  // member's reference.
  if (mConnectionWaitingCancellation) mConnectionWaitingCancellation->store(true);
  mConnectionWaitingCancellation.reset();
}

void WebSocketWrapper::Disconnect() {
  CancelWait();
  std::shared_ptr<WebSocketClient> socket;
  {
    std::lock_guard lock(mSocketLock);
    socket = std::move(mWebSocket);
  }
  if (!socket) return;
  // Detached first, so a socket closed by its owner never reports back.
  socket->SetOnOpen(nullptr);
  socket->SetOnClose(nullptr);
  socket->SetOnMessage(nullptr);
  socket->CloseAsync();
  // Dropping the handle here (outside every lock) lets the socket's thread
  // finish any callback it is in.
}

void WebSocketWrapper::SendRequest(std::span<const std::uint8_t> bytes) {
  std::lock_guard lock(mSocketLock);
  // The lock keeps Disconnect from taking the handle between the test and the send. With no open
  // socket the bytes are dropped without a report.
  if (mWebSocket && mWebSocket->IsOpen()) mWebSocket->SendBinary(bytes);
}

void WebSocketWrapper::Ping() {
  // The platform ping is queued and never waits for the pong.
  std::lock_guard lock(mSocketLock);
  if (mWebSocket && mWebSocket->IsOpen()) mWebSocket->Ping();
}

void WebSocketWrapper::Dispose() {
  {
    // Emptied before Disconnect, so later events find nothing to call; a callback already copied
    // out may still run.
    std::lock_guard lock(mCallbackLock);
    OnConnectionOpened = nullptr;
    OnConnectionClosed = nullptr;
    ProcessMessage = nullptr;
  }
  Disconnect();
}

bool WebSocketWrapper::Connected() const {
  std::lock_guard lock(mSocketLock);
  return mWebSocket && mWebSocket->IsOpen();
}

bool WebSocketWrapper::IsCurrent(const WebSocketClient* socket) const {
  std::lock_guard lock(mSocketLock);
  return mWebSocket.get() == socket;
}

void WebSocketWrapper::OnSocketOpened(const WebSocketClient* socket) {
  if (!IsCurrent(socket)) return;
  CancelWait();
  std::function<void()> opened;
  {
    std::lock_guard lock(mCallbackLock);
    opened = OnConnectionOpened;
  }
  if (opened) opened();
}

void WebSocketWrapper::OnSocketClosed(const WebSocketClient* socket) {
  std::string reason;
  {
    std::lock_guard lock(mSocketLock);
    if (!mWebSocket || mWebSocket.get() != socket) return;
    reason = mWebSocket->LastError();
  }
  // Why the transport ended the link (a frame over its limit, a reset, the
  // server's close), so that a close is never silent.
  DebugLogger::LogWarning("[WebSocketWrapper] OnSocketClosed - " +
                          (reason.empty() ? std::string("closed cleanly") : reason));
  // Runs before the owner's callback: if that callback calls Connect, the new socket must not be
  // torn down afterwards.
  Disconnect();
  std::function<void()> closed;
  {
    std::lock_guard lock(mCallbackLock);
    closed = OnConnectionClosed;
  }
  if (closed) closed();
}

void WebSocketWrapper::OnSocketMessage(const WebSocketClient* socket, std::vector<std::uint8_t> payload) {
  if (!IsCurrent(socket)) return;
  std::function<void(std::vector<std::uint8_t>)> process;
  {
    std::lock_guard lock(mCallbackLock);
    process = ProcessMessage;
  }
  if (process) process(std::move(payload));
}

}  // namespace server_client
