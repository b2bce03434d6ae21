#pragma once

#include <atomic>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "platform/engine/component.h"
#include "platform/engine/object.h"
#include "platform/engine/routine.h"
#include "server_client/trelk_event.h"
#include "server_client/trelk_object.h"
#include "server_client/trelk_request_index.h"

namespace server_client {

class TrelkClient;
class TrelkCommunicatorRequest;
class TrelkAuthCommunicator;

// The process-wide entry point of the client library, a component on the
// persistent object "[TrelkCommunicator]". It owns the client and the live
// requests; whatever the socket threads learn for game code is queued and
// run on the main thread, one action per frame, so every event below is
// raised on the main thread with each handler isolated from the others'
// failures. It logs in when the socket opens, tracks the server room and
// reconnects with a growing delay while attempts are left.
class TrelkCommunicator final : public platform::engine::Component {
 public:
  static inline std::atomic<double> RETRY_INIT_CLIENT_DELAY{0.75};
  static inline std::atomic<double> RETRY_INIT_CLIENT_RANDOM_DELAY{0.5};
  static inline std::atomic<double> RETRY_INIT_CLIENT_MAX_DELAY{60.0};
  // Logins refused with "wrongToken" or "userNotFound" that are tried again
  // in a row; the next refusal fails the authorisation for good.
  static constexpr int MAX_REAUTHORIZATIONS = 3;

  // Handed the result of an authorisation: the error code and the user id
  // (0 when it failed).
  using AuthResultHandler = std::function<void(const std::string& error_code, std::int64_t user_id)>;
  // Runs the account authorisation (login, registration) on the main thread
  // once the socket is open.
  using Authorizer = std::function<void(AuthResultHandler on_result)>;

  const std::int32_t INSTANCE_ID;

  TrelkEvent<> ConnectionSucceeded;
  TrelkEvent<bool> ConnectionFailed;  // will_restore
  TrelkEvent<> LoginSucceeded;
  TrelkEvent<const std::string&, const std::string&, const TrelkObjectPtr&, std::int32_t> MessageReceived;
  TrelkEvent<> PreDestroy;

  std::int32_t RestoreConnectionAttempts = 10;
  bool AllowRequestsToWaitForLogin = true;
  std::vector<std::string> DontMergeRequests;

  TrelkCommunicator();
  ~TrelkCommunicator() override;

  // Creates the component on first use (main thread, running engine).
  static TrelkCommunicator* Instance();
  static bool InstanceInitialized();
  static void DestroyInstance();

  void SetAuthorizer(Authorizer authorizer);
  // The account login that runs whenever the socket opens.
  TrelkAuthCommunicator& Auth();

  void StartCommunicator(bool autologin = true);
  void InitClient();
  void InvokeInMainThread(std::function<void()> action);
  void Authorize();
  void Disconnect();
  void Dispose();
  void DisposeRequests();
  void DisposeRoomRequests();
  // Answers every live request with a local error code, then forgets it.
  void FailRequests(const std::string& error_code);

  std::shared_ptr<TrelkCommunicatorRequest> CreateRequest(const std::string& message_type,
                                                          const TrelkObjectPtr& parameters = nullptr);
  void Request(const std::string& message_type, const TrelkObjectPtr& parameters = nullptr);
  std::shared_ptr<TrelkCommunicatorRequest> CreateActionRunRequest(const std::string& action_id,
                                                                   TrelkObjectPtr parameters = nullptr);
  void RequestActionRun(const std::string& action_id, TrelkObjectPtr parameters = nullptr);

  bool Connected() const;
  bool LoggedIn() const;
  // The room flag while logged in; no value otherwise.
  std::optional<bool> RoomJoined() const;
  std::string ConnectionId() const;
  double ServerReaction() const;
  double CurrentRequestElapsed() const;
  std::string UserName() const;
  const std::shared_ptr<TrelkClient>& Client() const { return mClient; }
  // The live requests, oldest first (main thread).
  const std::vector<std::shared_ptr<TrelkCommunicatorRequest>>& Requests() const;
  // Actions waiting for the main thread.
  std::size_t PendingActions() const;
  std::int32_t RestoreConnectionAttempt() const { return mRestoreConnectionAttempt; }

 protected:
  void Awake() override;
  void OnDestroy() override;

 private:
  friend class TrelkCommunicatorRequest;

  platform::engine::Routine DrainMainThreadActions();
  platform::engine::Routine WaitAndInitClient(double delay);
  void OnClientConnectionOpened();
  void OnClientConnectionClosed();
  void OnClientMessageReceived(const std::string& type, const std::string& error_code, const TrelkObjectPtr& data,
                               std::int32_t request_id);
  void OnConnectionFailed();
  void OnAuthResult(const std::string& error_code, std::int64_t user_id);
  void DetachClient();
  void SetRoomFlag(int value) { mRoomJoined = value; }
  std::string Tag() const;
  template <class... Args, class... Passed>
  void RaiseEvent(TrelkEvent<Args...>& event, const char* name, Passed&&... args);
  void AddRequest(std::shared_ptr<TrelkCommunicatorRequest> request);
  void RemoveRequest(TrelkCommunicatorRequest* request);
  void DispatchToRequests(const std::string& type, const std::string& error_code, const TrelkObjectPtr& data,
                          std::int32_t request_id);
  std::vector<std::shared_ptr<TrelkCommunicatorRequest>> TakeRequests();
  void RunNextFrame(std::function<void()> action);

  // The client's events reach this component from socket threads; they go
  // through this guard, which OnDestroy empties, so a late event never
  // touches a destroyed component.
  struct Guard {
    std::recursive_mutex mutex;
    TrelkCommunicator* owner = nullptr;
  };
  std::shared_ptr<Guard> mGuard = std::make_shared<Guard>();
  template <class F>
  static auto Guarded(std::shared_ptr<Guard> guard, F f);

  std::shared_ptr<TrelkClient> mClient;
  platform::engine::ScopedConnection mOpened, mClosed, mMessage;
  Authorizer mAuthorizer;
  mutable std::mutex mUserNameLock;
  std::string mUserName;
  std::atomic<std::int32_t> mRestoreConnectionAttempt{0};
  std::atomic<bool> mAutoLogin{true};
  std::atomic<bool> mDisconnecting{false};
  std::atomic<int> mReauthorizations{0};
  // -1 no value, 0 false, 1 true.
  std::atomic<int> mRoomJoined{-1};
  // Dropped requests leave a gap that is closed once gaps are half the list.
  mutable std::vector<std::shared_ptr<TrelkCommunicatorRequest>> mRequests;
  mutable std::size_t mDroppedRequests = 0;
  TrelkRequestIndex mIndex;

  mutable std::mutex mActionsLock;
  std::deque<std::function<void()>> mMainThreadActions;
  platform::engine::RoutineHandle mDrain;
};

}  // namespace server_client
