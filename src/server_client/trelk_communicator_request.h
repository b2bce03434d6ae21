#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "platform/engine/event.h"
#include "platform/engine/object.h"
#include "server_client/trelk_object.h"

namespace server_client {

class TrelkCommunicator;

// One request/response exchange with the game server. `Request(callback)`
// sends once and calls back at most once, error code first. Meanwhile the
// request waits for what it needs (the connection for authorisation
// messages, the login for the rest, a joined room for room messages), shares
// the id of an equal request already in flight, retries a busy service and
// sends itself again after a reconnect. Main thread only.
class TrelkCommunicatorRequest : public std::enable_shared_from_this<TrelkCommunicatorRequest> {
 public:
  static inline std::atomic<int> RETRIES_COUNT{3};
  // Milliseconds of engine real time between "serviceOffline" retries.
  static inline std::atomic<int> RETRY_DELAY{1000};

  using ResponseHandler = std::function<void(const std::string& error_code, const TrelkObjectPtr& response_data)>;

  // The shared empty body given with local error codes; do not change it.
  static const TrelkObjectPtr& EMPTY_DATA();

  std::string MessageType;
  TrelkObjectPtr Data;
  bool WaitingForRoomJoined = false;
  // The local error code of a request whose connection was lost for good.
  static constexpr const char* CONNECTION_LOST = "connectionLost";

  // Registers the new request in the communicator's list.
  static std::shared_ptr<TrelkCommunicatorRequest> Create(TrelkCommunicator* communicator, std::string message_type);
  virtual ~TrelkCommunicatorRequest();
  TrelkCommunicatorRequest(const TrelkCommunicatorRequest&) = delete;
  TrelkCommunicatorRequest& operator=(const TrelkCommunicatorRequest&) = delete;

  virtual void Dispose();
  // Calls back once with a local error code (when not answered yet), then disposes.
  void Fail(const std::string& error_code) { InvokeCallback(error_code, EMPTY_DATA()); }
  virtual void Request(ResponseHandler callback);
  void RequestAuth(const TrelkObjectPtr& data, ResponseHandler callback);

  std::int32_t RequestId() const { return mRequestId; }
  bool IsAuthorization() const { return mAuthorization; }
  bool Sent() const { return mSent; }
  bool Disposed() const { return !mCommunicator.IsAlive(); }

 protected:
  TrelkCommunicatorRequest(TrelkCommunicator* communicator, std::string message_type);

 private:
  friend class TrelkCommunicator;
  void Send();
  void OnCommunicatorReady();
  void DoSendRequest();
  void OnMessageReceived(const std::string& type, const std::string& error_code, const TrelkObjectPtr& data,
                         std::int32_t request_id);
  void OnConnectionClosed(bool will_rety);
  void InvokeCallback(const std::string& error_code, const TrelkObjectPtr& response_data);
  void DetachAll();
  void StopWatching(TrelkCommunicator& comm);
  void StopFlight(TrelkCommunicator& comm);
  void SetRequestId(TrelkCommunicator& comm, std::int32_t id);
  TrelkCommunicator* Communicator() const { return mCommunicator.Get(); }

  platform::engine::WeakRef<TrelkCommunicator> mCommunicator;
  ResponseHandler mCallback;
  std::int32_t mRequestId = 0;
  std::int32_t mRetriesLeft;
  bool mSent = false;
  bool mWaitingForResponse = false;
  bool mAuthorization = false;
  bool mRetryPending = false;
  // Place in the communicator's list and index.
  std::uint64_t mNumber = 0;
  bool mListed = false;
  bool mWatching = false;
  bool mInFlight = false;
  std::size_t mFlightKey = 0;
  platform::engine::ScopedConnection mLoginWait, mConnectedWait, mFailedWait;
};

}  // namespace server_client
