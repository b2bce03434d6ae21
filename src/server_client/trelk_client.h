#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <span>
#include <string>
#include <thread>
#include <vector>

#include "platform/engine/clock.h"
#include "platform/net/net_activity.h"
#include "server_client/trelk_event.h"
#include "server_client/trelk_object.h"

namespace server_client {

class WebSocketWrapper;

// One connection to the game server: the envelope ("t", "data", "id"; "ckey"
// in the body until login), numbering, the send queue (one message per frame
// on the main thread), the parse of incoming frames on the socket thread,
// login tracking, the keep-alive ping and the dead-link check, both on the
// main thread. Every time is read from the engine clock, so a fake clock drives it
// in tests; the intervals are settable for the same reason.
class TrelkClient : public std::enable_shared_from_this<TrelkClient> {
 public:
  static constexpr int TRELK_VERSION = 6;
  // Seconds without traffic after which a ping goes out.
  static inline std::atomic<double> HEARTBEAT_INTERVAL{30.0};
  // Seconds (engine time) a request is waited on for its answer at most.
  static inline std::atomic<double> ANSWER_WAIT{15.0};
  // Milliseconds between two keep-alive checks.
  static inline std::atomic<int> HEARTBEAT_TASK_DELAY{5000};
  // Milliseconds the server may stay silent after the send queue emptied.
  static inline std::atomic<int> CHECK_CONNECTION_TIMEOUT{5000};
  // Seconds a "user.login", or the "auth.register" or "auth.reset" before
  // it, may stay unanswered before the link is closed (the dead-link check
  // only runs once logged in).
  static constexpr double LOGIN_ANSWER_TIMEOUT = 10.0;

  using MessageReceivedHandler = std::function<void(const std::string& message_type, const std::string& error_code,
                                                    const TrelkObjectPtr& data, std::int32_t request_id)>;

  TrelkEvent<const std::string&, const std::string&, const TrelkObjectPtr&, std::int32_t> MessageReceived;
  TrelkEvent<> ConnectionOpened;
  TrelkEvent<> ConnectionClosed;
  TrelkEvent<> LoginSucceeded;
  TrelkEvent<const std::string&> LoginFailed;

  // Main thread, with or without a running engine (without one, a real clock).
  static std::shared_ptr<TrelkClient> Create();
  ~TrelkClient();
  TrelkClient(const TrelkClient&) = delete;
  TrelkClient& operator=(const TrelkClient&) = delete;

  void Connect();
  void Disconnect(bool raise_event = true);
  // Returns the request id, or 0 when nothing was queued (socket not open).
  std::int32_t SendRequest(const std::string& message_type, const TrelkObjectPtr& data);
  std::int32_t SendRequest(const TrelkObjectPtr& message);
  // The socket's frame callback.
  void ProcessMessage(std::span<const std::uint8_t> raw_data_buffer);

  bool Connected() const;
  bool LoggedIn() const;
  std::string ConnectionId() const;
  // Seconds from the latest send to the next received frame.
  double ServerReaction() const { return mServerReaction.load(); }
  // Seconds since the latest send; 0 before any.
  double CurrentRequestElapsed() const;
  std::int32_t LastRequestId() const { return mRequestId; }
  // Envelopes waiting in the send queue.
  std::size_t QueuedCount() const;

  // The lock the communicator holds while it opens the connection.
  std::mutex& ConnectLock() { return mConnectLock; }

 private:
  TrelkClient();
  struct SendQueue {
    std::mutex mutex;
    std::deque<TrelkObjectPtr> items;
  };

  void OnWebSocketConnected(const WebSocketWrapper* source);
  void OnWebSocketClosed(const WebSocketWrapper* source);
  void DoSendRequest(const TrelkObjectPtr& message);
  void StartSendTask();
  void StopSendTask();
  void SendPass(std::uint64_t generation, std::shared_ptr<SendQueue> queue);
  void StartHeartbeat();
  void StopHeartbeat();
  void ResetHeartbeatTimer();
  void ScheduleHeartbeat(std::uint64_t generation);
  void HeartbeatTick(std::uint64_t generation);
  void StartCheckConnection();
  void StopCheckConnection();
  void StartLoginWait(const std::string& type);
  // The game waits on each numbered request until the answer with its id
  // (a push from the server answers none), the link closes or ANSWER_WAIT
  // runs out.
  void Await(std::int32_t id);
  void Answered(std::int32_t id);
  void AnswerNone();
  bool IsCurrent(const WebSocketWrapper* source) const;
  std::shared_ptr<WebSocketWrapper> Wrapper() const;
  double Now() const { return mClock->Now(); }

  const platform::engine::Clock* mClock;
  std::unique_ptr<platform::engine::Clock> mOwnClock;

  std::atomic<bool> mConnected{false};
  std::atomic<bool> mLoggedIn{false};
  mutable std::mutex mConnectionIdLock;
  std::string mConnectionId;
  bool mHeartbeatEnabled = true;
  std::atomic<double> mLastSendTime{-1.0};
  std::atomic<double> mServerReaction{0.0};
  std::int32_t mRequestId = 0;  // main thread only

  mutable std::mutex mQueueLock;
  std::shared_ptr<SendQueue> mSendMessages;
  std::atomic<std::uint64_t> mSendGeneration{0};
  std::atomic<std::uint64_t> mCheckGeneration{0};
  std::atomic<std::uint64_t> mFramesReceived{0};
  std::atomic<std::uint64_t> mLoginWaitGeneration{0};

  // The wrapper object's lock: guards the pointer and each send and ping.
  mutable std::mutex mWebSocketLock;
  std::shared_ptr<WebSocketWrapper> mWebSocket;

  std::atomic<double> mHeartbeatTriggerTicks{0.0};
  std::atomic<std::uint64_t> mHeartbeatGeneration{0};

  std::mutex mConnectLock;

  std::mutex mAwaitingLock;
  std::map<std::int32_t, std::unique_ptr<platform::net::NetActivityScope>> mAwaiting;
};

}  // namespace server_client
