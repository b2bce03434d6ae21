/*
 * Keeps one WebSocket session: requests get an id, wait in a queue and leave one per main-thread
 * pass as MessagePack, while incoming frames are parsed, matched to awaited ids and raised as
 * events. Delayed work is outdated rather than cancelled: the send loop, heartbeat, dead-link
 * check and login wait each carry a generation number and stop once their counter has moved on.
 * Socket callbacks carry their wrapper's address, so late news from a replaced socket is ignored.
 * Lost links and unanswered logins both go through OnWebSocketClosed to Disconnect, which resets
 * the session before it raises ConnectionClosed. Frames may arrive on the socket's thread, hence
 * the separate locks.
 */
#include "server_client/trelk_client.h"

#include <algorithm>
#include <chrono>

#include "platform/engine/dispatcher.h"
#include "platform/engine/engine.h"
#include "platform/engine/log.h"
#include "server_client/debug_logger.h"
#include "server_client/masked_json.h"
#include "server_client/message_pack_deserializer.h"
#include "server_client/message_pack_serializer.h"
#include "server_client/trelk_config.h"
#include "server_client/web_socket_wrapper.h"

namespace server_client {

namespace {

std::string Prefix(const std::string& connection_id) { return "[TrelkClient] [" + connection_id + "] "; }

// The messages of logging in: until one is answered, nothing else proves
// the link alive.
bool IsLoginExchange(const std::string& type) {
  return type == "user.login" || type == "auth.register" || type == "auth.reset";
}

}  // namespace

// The client has to be owned by a shared_ptr, because its callbacks and timers reach it through
// weak_from_this.
std::shared_ptr<TrelkClient> TrelkClient::Create() { return std::shared_ptr<TrelkClient>(new TrelkClient()); }

// The clock is chosen once. With an engine running only a pointer to its clock is kept, so that
// clock must outlive the client; otherwise the client owns a real one.
TrelkClient::TrelkClient() {
  if (auto* engine = platform::engine::Engine::Current()) {
    mClock = &engine->GetClock();
  } else {
    mOwnClock = std::make_unique<platform::engine::RealClock>();
    mClock = mOwnClock.get();
  }
}

// Closes without raising ConnectionClosed. Posted calls need no cancelling, since their weak
// pointers have already expired.
TrelkClient::~TrelkClient() {
  AnswerNone();
  StopHeartbeat();
  std::shared_ptr<WebSocketWrapper> wrapper;
  {
    std::lock_guard lock(mWebSocketLock);
    wrapper = std::move(mWebSocket);
  }
  if (wrapper) wrapper->Dispose();
}

bool TrelkClient::Connected() const {
  auto wrapper = Wrapper();
  return wrapper && wrapper->Connected();
}

bool TrelkClient::LoggedIn() const { return mLoggedIn && Connected(); }

std::string TrelkClient::ConnectionId() const {
  std::lock_guard lock(mConnectionIdLock);
  return mConnectionId;
}

// A negative send time means that nothing has been sent yet and gives 0. With a send at 10.0 and
// the clock at 12.5 the result is 2.5.
double TrelkClient::CurrentRequestElapsed() const {
  double last = mLastSendTime;
  return last < 0 ? 0.0 : Now() - last;
}

std::size_t TrelkClient::QueuedCount() const {
  std::shared_ptr<SendQueue> queue;
  {
    // The queue pointer and the queue's contents have separate locks, taken one after the other.
    // The copied pointer keeps the queue alive if StopSendTask drops it in between.
    std::lock_guard lock(mQueueLock);
    queue = mSendMessages;
  }
  if (!queue) return 0;
  std::lock_guard lock(queue->mutex);
  return queue->items.size();
}

std::shared_ptr<WebSocketWrapper> TrelkClient::Wrapper() const {
  std::lock_guard lock(mWebSocketLock);
  return mWebSocket;
}

// The pointer serves only as an identity and is never dereferenced, so it may belong to a wrapper
// that is already gone.
bool TrelkClient::IsCurrent(const WebSocketWrapper* source) const {
  std::lock_guard lock(mWebSocketLock);
  return mWebSocket && mWebSocket.get() == source;
}

void TrelkClient::Connect() {
  // A wrapper that is still opening counts too, so repeated calls do not start a second
  // connection.
  if (Wrapper()) return;
  // Clears what an earlier session left, such as timers and awaited ids, without telling
  // listeners.
  Disconnect(false);
  std::string url = TrelkConfig::GetServerUrl().value_or("");
  DebugLogger::Log("[TrelkClient] WebSocket Connect to " + url);
  auto wrapper = WebSocketWrapper::Create();
  // The client owns the wrapper and the wrapper owns these callbacks, so a strong capture of
  // either would form a cycle that is never freed.
  std::weak_ptr<TrelkClient> weak = weak_from_this();
  const WebSocketWrapper* id = wrapper.get();
  wrapper->OnConnectionOpened = [weak, id] {
    if (auto self = weak.lock()) self->OnWebSocketConnected(id);
  };
  wrapper->OnConnectionClosed = [weak, id] {
    if (auto self = weak.lock()) self->OnWebSocketClosed(id);
  };
  wrapper->ProcessMessage = [weak, id](std::vector<std::uint8_t> bytes) {
    auto self = weak.lock();
    if (self && self->IsCurrent(id)) self->ProcessMessage(bytes);
  };
  {
    std::lock_guard lock(mWebSocketLock);
    // Stored before connecting: an open event that arrives at once would otherwise fail the
    // IsCurrent check and be lost.
    mWebSocket = wrapper;
  }
  wrapper->Connect(url);
}

void TrelkClient::OnWebSocketConnected(const WebSocketWrapper* source) {
  if (!IsCurrent(source)) return;
  DebugLogger::Log("[TrelkClient] OnWebSocketConnected");
  mConnected = true;
  ConnectionOpened.Raise([](std::exception_ptr e) {
    DebugLogger::LogError("[TrelkClient] OnWebSocketConnected - ConnectionOpened invokation error: " + ErrorMessage(e));
  });
}

void TrelkClient::OnWebSocketClosed(const WebSocketWrapper* source) {
  // A wrapper that was already replaced or dropped has nothing to report;
  // the dead-link check passes null for the current one.
  if (source && !IsCurrent(source)) return;
  DebugLogger::Log("[TrelkClient] OnWebSocketClosed");
  // Only an address that never opened is given up for the next one; a link that opened and then
  // dropped retries the same address. This must come before Disconnect, which clears the flag.
  if (!mConnected) TrelkConfig::NextServerUrl();
  Disconnect(true);
}

// The event comes last, when the wrapper is gone and the flags are reset, so a handler may call
// Connect at once and gets a fresh session.
void TrelkClient::Disconnect(bool raise_event) {
  mConnected = false;
  mLoggedIn = false;
  AnswerNone();
  {
    std::lock_guard lock(mConnectionIdLock);
    mConnectionId.clear();
  }
  StopSendTask();
  StopHeartbeat();
  // Outdates a pending login timeout so that it cannot close the next connection.
  ++mLoginWaitGeneration;
  std::shared_ptr<WebSocketWrapper> wrapper;
  {
    std::lock_guard lock(mWebSocketLock);
    // Taken out under the lock but disposed after it, so the lock is not held while the socket
    // closes.
    wrapper = std::move(mWebSocket);
  }
  if (wrapper) wrapper->Dispose();  // forgets our callbacks, then closes
  wrapper.reset();
  if (raise_event) {
    ConnectionClosed.Raise([](std::exception_ptr e) {
      DebugLogger::LogError("[TrelkClient] OnWebSocketClosed - ConnectionClosed invokation error: " + ErrorMessage(e) +
                            "\n" + platform::engine::Log::StackTrace());
    });
  }
}

std::int32_t TrelkClient::SendRequest(const std::string& message_type, const TrelkObjectPtr& data) {
  auto message = std::make_shared<TrelkObject>();
  message->Set("t", message_type);
  if (data) message->Set("data", data);
  return SendRequest(message);
}

// Returns the id the answer will be matched by, or 0 when nothing was queued. The caller's message
// is changed in place.
std::int32_t TrelkClient::SendRequest(const TrelkObjectPtr& message) {
  if (!message || !Connected()) return 0;
  // Disconnect does not reset the counter, so a late timeout from an old connection cannot hit a
  // newer request with the same id.
  mRequestId += 1;
  message->Set("id", mRequestId);
  // Until login succeeds each request also carries the client key in its data; missing data, or
  // data that is not an object, is replaced by a new object to hold it.
  if (!mLoggedIn) {
    TrelkObjectPtr body = (*message)["data"].AsObject();
    if (!body) {
      body = std::make_shared<TrelkObject>();
      message->Set("data", body);
    }
    body->Set("ckey", TrelkConfig::ClientKey);
  }
  std::shared_ptr<SendQueue> queue;
  {
    std::lock_guard lock(mQueueLock);
    queue = mSendMessages;
  }
  // The loop starts with the first request of a session, not with the connection.
  if (!queue) {
    StartSendTask();
    std::lock_guard lock(mQueueLock);
    queue = mSendMessages;
  }
  {
    std::lock_guard lock(queue->mutex);
    queue->items.push_back(message);
  }
  return mRequestId;
}

void TrelkClient::StartSendTask() {
  auto queue = std::make_shared<SendQueue>();
  std::uint64_t generation;
  {
    std::lock_guard lock(mQueueLock);
    // Raising the generation ends a loop that may still be posted, so two loops never send side by
    // side.
    generation = ++mSendGeneration;
    mSendMessages = queue;
  }
  auto dispatcher = platform::engine::MainThreadDispatcher::Main();
  if (!dispatcher) {
    DebugLogger::LogError("[TrelkClient] StartSendTask - no main thread to send from");
    return;
  }
  std::weak_ptr<TrelkClient> weak = weak_from_this();
  dispatcher->Post([weak, generation, queue] {
    if (auto self = weak.lock()) self->SendPass(generation, queue);
  });
}

// Messages still queued are dropped with the queue, and the dead-link check ends as well.
void TrelkClient::StopSendTask() {
  StopCheckConnection();
  std::lock_guard lock(mQueueLock);
  ++mSendGeneration;
  mSendMessages.reset();
}

// One pass of the send loop: at most one envelope, then the next pass is
// posted for the next frame.
void TrelkClient::SendPass(std::uint64_t generation, std::shared_ptr<SendQueue> queue) {
  if (mSendGeneration != generation || !Connected()) {
    std::lock_guard lock(mQueueLock);
    // Clears the pointer only if it is still this loop's queue; a newer loop may have installed
    // its own.
    if (mSendMessages == queue) mSendMessages.reset();
    return;
  }
  TrelkObjectPtr message;
  bool emptyNow = false;
  {
    std::lock_guard lock(queue->mutex);
    if (!queue->items.empty()) {
      message = queue->items.front();
      queue->items.pop_front();
      // Only the message that empties the queue arms the dead-link check. With three queued, the
      // first two passes send without it and the third starts it.
      emptyNow = queue->items.empty();
    }
  }
  if (message) {
    // Armed before the send: an answer that comes back at once must find
    // the check to cancel.
    if (emptyNow) StartCheckConnection();
    DoSendRequest(message);
  }
  auto dispatcher = platform::engine::MainThreadDispatcher::Main();
  if (!dispatcher) return;
  std::weak_ptr<TrelkClient> weak = weak_from_this();
  // Posted even when there was nothing to send: the loop keeps polling until its generation is
  // outdated or the link is down.
  dispatcher->Post([weak, generation, queue] {
    if (auto self = weak.lock()) self->SendPass(generation, queue);
  });
}

void TrelkClient::DoSendRequest(const TrelkObjectPtr& message) {
  if (!message || !Connected()) return;
  DebugLogger::Log("[TrelkClient] DoSendRequest - " + MaskedJSONString(*message));
  std::vector<std::uint8_t> bytes = MessagePackSerializer::Serialize(*message);
  // Armed before the send: the answer may come back at once, on the socket's
  // thread, and must find the waits to cancel.
  const std::int32_t id = message->SafeGetValue<std::int32_t>("id", 0);
  if (id > 0) Await(id);
  if (const std::string type = message->SafeGetValue<std::string>("t", ""); !mLoggedIn && IsLoginExchange(type))
    StartLoginWait(type);
  bool sent = false;
  {
    // The lock is held during the send so that Disconnect cannot take the wrapper away midway; the
    // wrapper is tested again because the link may have dropped since the check at the top.
    std::lock_guard lock(mWebSocketLock);
    if (mWebSocket) {
      mWebSocket->SendRequest(bytes);
      sent = true;
    }
  }
  // Nothing went out, so no answer can come and the wait is released now instead of at its
  // timeout.
  if (!sent && id > 0) Answered(id);
  mLastSendTime = Now();
  if (mHeartbeatEnabled) ResetHeartbeatTimer();
}

void TrelkClient::ProcessMessage(std::span<const std::uint8_t> raw_data_buffer) {
  double last = mLastSendTime;
  // Measured from the latest send to this frame, whether or not the frame answers that send.
  if (last >= 0) mServerReaction = Now() - last;
  // Counted before parsing, because even an unreadable frame shows that the link is alive.
  ++mFramesReceived;
  StopCheckConnection();

  TrelkObjectPtr message;
  try {
    message = MessagePackDeserializer::Parse(raw_data_buffer).AsObject();
  } catch (const std::exception& e) {
    DebugLogger::LogWarning(std::string("[TrelkClient] ProcessMessage - dropped an unreadable frame: ") + e.what());
    return;
  }
  if (!message) {
    DebugLogger::LogWarning("[TrelkClient] ProcessMessage - dropped a frame that is not a map");
    return;
  }

  const std::string type = message->SafeGetValue<std::string>("t", "");
  const std::string errorCode = message->SafeGetValue<std::string>("errorCode", "");
  const std::int32_t id = message->SafeGetValue<std::int32_t>("id", 0);
  if (id > 0) Answered(id);
  const TrelkObjectPtr data = (*message)["data"].AsObject();
  std::string connectionId = ConnectionId();
  DebugLogger::LogFormat("[TrelkClient] [{0}] ProcessMessage - {1} - {2} {3} {4}", connectionId, id, type, errorCode,
                         data ? MaskedJSONString(*data) : std::string());

  // A refusal ends the wait as well as a success does; a follow-up login request starts its own.
  if (IsLoginExchange(type)) ++mLoginWaitGeneration;
  if (!mLoggedIn && type == "user.login") {
    if (errorCode == "ok" || errorCode == "alreadyLoggedIn") {
      DebugLogger::Log(Prefix(connectionId) + "ProcessMessage - Login Succeeded");
      // Set before the event is raised, so that requests sent by its handlers already count as
      // logged in and go out without the client key.
      mLoggedIn = true;
      {
        std::lock_guard lock(mConnectionIdLock);
        mConnectionId = data ? data->SafeGetValue<std::string>("connectionID", "") : std::string();
        // Refreshes the local copy so that the log lines below carry the new id.
        connectionId = mConnectionId;
      }
      LoginSucceeded.Raise([&](std::exception_ptr e) {
        DebugLogger::LogError(Prefix(connectionId) + "ProcessMessage - LoginSucceeded invokation error: " + ErrorMessage(e));
      });
      if (mHeartbeatEnabled) StartHeartbeat();
    } else {
      DebugLogger::Log(Prefix(connectionId) + "ProcessMessage - Login Failed");
      LoginFailed.Raise(
          [&](std::exception_ptr e) {
            DebugLogger::LogError(Prefix(connectionId) + "ProcessMessage - LoginFailed invokation error: " +
                                  ErrorMessage(e));
          },
          errorCode);
    }
  }

  // Login answers arrive here too, after LoginSucceeded or LoginFailed has been raised.
  if (MessageReceived.HasHandlers()) {
    MessageReceived.Raise(
        [&](std::exception_ptr e) {
          DebugLogger::LogError(Prefix(connectionId) + "ProcessMessage - MessageReceived invokation error: " +
                                ErrorMessage(e) + "\n" + platform::engine::Log::StackTrace());
        },
        type, errorCode, data, id);
  } else {
    DebugLogger::Log(Prefix(connectionId) + "ProcessMessage - no MessageReceived listeners");
  }
  // Both incoming and outgoing traffic push the next ping back, so pings go out only on a quiet
  // link.
  if (mHeartbeatEnabled) ResetHeartbeatTimer();
}

// Holds a network activity scope for the request until its answer, a disconnect or the ANSWER_WAIT
// timeout, whichever comes first. The later calls find no entry and do nothing.
void TrelkClient::Await(std::int32_t id) {
  {
    std::lock_guard lock(mAwaitingLock);
    mAwaiting[id] = std::make_unique<platform::net::NetActivityScope>();
  }
  auto dispatcher = platform::engine::MainThreadDispatcher::Main();
  if (!dispatcher) return;
  std::weak_ptr<TrelkClient> weak = weak_from_this();
  dispatcher->PostDelayed(ANSWER_WAIT.load(), [weak, id] {
    if (auto self = weak.lock()) self->Answered(id);
  });
}

void TrelkClient::Answered(std::int32_t id) {
  // Declared before the lock, so it is destroyed after the lock is released and the scope's
  // destructor runs unlocked.
  std::unique_ptr<platform::net::NetActivityScope> done;
  std::lock_guard lock(mAwaitingLock);
  if (auto it = mAwaiting.find(id); it != mAwaiting.end()) {
    done = std::move(it->second);
    mAwaiting.erase(it);
  }
}

void TrelkClient::AnswerNone() {
  // Declared ahead of the lock for the same reason as in Answered: the scopes end once it is
  // released.
  std::map<std::int32_t, std::unique_ptr<platform::net::NetActivityScope>> done;
  std::lock_guard lock(mAwaitingLock);
  done.swap(mAwaiting);
}

// With an interval of 30 and the clock at 100 the ping is due at 130; traffic at 110 moves it to
// 140.
void TrelkClient::ResetHeartbeatTimer() { mHeartbeatTriggerTicks = Now() + HEARTBEAT_INTERVAL.load(); }

// The keep-alive runs on the engine clock through the main-thread
// dispatcher's delayed calls, as the dead-link check does: no thread of its
// own, and a fake clock drives it.
void TrelkClient::StartHeartbeat() {
  // A second start outdates the earlier chain of ticks, so only one keeps running.
  const std::uint64_t generation = ++mHeartbeatGeneration;
  ResetHeartbeatTimer();
  ScheduleHeartbeat(generation);
}

void TrelkClient::StopHeartbeat() { ++mHeartbeatGeneration; }

void TrelkClient::ScheduleHeartbeat(std::uint64_t generation) {
  auto dispatcher = platform::engine::MainThreadDispatcher::Main();
  if (!dispatcher) {
    DebugLogger::LogError("[TrelkClient] StartHeartbeat - no main thread to keep the link alive from");
    return;
  }
  std::weak_ptr<TrelkClient> weak = weak_from_this();
  // The delay is kept in milliseconds and the dispatcher takes seconds: 500 becomes 0.5.
  dispatcher->PostDelayed(HEARTBEAT_TASK_DELAY.load() / 1000.0, [weak, generation] {
    if (auto self = weak.lock()) self->HeartbeatTick(generation);
  });
}

void TrelkClient::HeartbeatTick(std::uint64_t generation) {
  // Returning without scheduling again is what ends the chain.
  if (mHeartbeatGeneration != generation || !Connected()) return;
  // The due time is only looked at on each tick, so a ping can be late by about one tick delay.
  if (Now() >= mHeartbeatTriggerTicks) {
    {
      std::lock_guard lock(mWebSocketLock);
      if (mWebSocket) mWebSocket->Ping();
    }
    ResetHeartbeatTimer();
    DebugLogger::Log(Prefix(ConnectionId()) + "Heartbeat ping");
  }
  ScheduleHeartbeat(generation);
}

void TrelkClient::StartCheckConnection() {
  // Before login this check stays off; StartLoginWait watches the link then.
  if (!LoggedIn()) return;
  std::uint64_t generation = ++mCheckGeneration;
  // Any frame received after this point proves the link alive.
  const std::uint64_t framesBefore = mFramesReceived.load();
  auto dispatcher = platform::engine::MainThreadDispatcher::Main();
  if (!dispatcher) return;
  std::weak_ptr<TrelkClient> weak = weak_from_this();
  dispatcher->PostDelayed(CHECK_CONNECTION_TIMEOUT.load() / 1000.0, [weak, generation, framesBefore] {
    auto self = weak.lock();
    // Both values must be unchanged. If seven frames had arrived when the check was armed and the
    // counter now says eight, the link is alive and nothing happens.
    if (!self || self->mCheckGeneration != generation || self->mFramesReceived.load() != framesBefore) return;
    DebugLogger::Log(Prefix(self->ConnectionId()) + "CheckConnectionTask - Disconnect detected");
    self->OnWebSocketClosed(nullptr);
  });
}

void TrelkClient::StopCheckConnection() { ++mCheckGeneration; }

void TrelkClient::StartLoginWait(const std::string& type) {
  // A newer login request replaces the wait of the one before it, so just the latest can time out.
  const std::uint64_t generation = ++mLoginWaitGeneration;
  auto dispatcher = platform::engine::MainThreadDispatcher::Main();
  if (!dispatcher) return;
  std::weak_ptr<TrelkClient> weak = weak_from_this();
  dispatcher->PostDelayed(LOGIN_ANSWER_TIMEOUT, [weak, generation, type] {
    auto self = weak.lock();
    // Besides an outdated generation, a link that is already down or a login that has succeeded
    // leaves nothing to time out.
    if (!self || self->mLoginWaitGeneration != generation || !self->Connected() || self->LoggedIn()) return;
    DebugLogger::Log(Prefix(self->ConnectionId()) + "LoginTimeout - no answer to " + type + ", disconnecting");
    self->OnWebSocketClosed(nullptr);
  });
}

}  // namespace server_client
