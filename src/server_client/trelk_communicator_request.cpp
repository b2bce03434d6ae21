/*
 * Carries one request from its first send to its single answer. Send either goes on to
 * OnCommunicatorReady or parks the request through OnConnectionClosed(true) on a login or
 * connection event, which leads back to OnCommunicatorReady. From there DoSendRequest sends at
 * once, or OnMessageReceived does so after the room is joined. Answers and local errors end in
 * InvokeCallback, which disposes the request before calling back. mWatching and mInFlight mirror
 * entries in the communicator's index under mNumber, so flag and entry must change together.
 */
#include "server_client/trelk_communicator_request.h"

#include <algorithm>

#include "platform/engine/dispatcher.h"
#include "server_client/debug_logger.h"
#include "server_client/masked_json.h"
#include "server_client/trelk_client.h"
#include "server_client/trelk_communicator.h"
#include "server_client/trelk_request_index.h"

namespace server_client {

namespace {
constexpr const char* kTag = "[TrelkCommunicatorRequest] ";
}

const TrelkObjectPtr& TrelkCommunicatorRequest::EMPTY_DATA() {
  static const TrelkObjectPtr empty = std::make_shared<TrelkObject>();
  return empty;
}

std::shared_ptr<TrelkCommunicatorRequest> TrelkCommunicatorRequest::Create(TrelkCommunicator* communicator,
                                                                           std::string message_type) {
  // The constructor is protected, out of reach of std::make_shared, hence the plain new.
  std::shared_ptr<TrelkCommunicatorRequest> request(
      new TrelkCommunicatorRequest(communicator, std::move(message_type)));
  if (communicator) {
    // The number comes before registration because every index call is keyed by it. Without a
    // communicator the request stays unlisted, and sending it answers "notReady".
    request->mNumber = communicator->mIndex.Number();
    communicator->AddRequest(request);
  }
  return request;
}

TrelkCommunicatorRequest::TrelkCommunicatorRequest(TrelkCommunicator* communicator, std::string message_type)
    : MessageType(std::move(message_type)), mCommunicator(communicator), mRetriesLeft(RETRIES_COUNT.load()) {}

// Dropping a request makes no callback; it only takes its entries out of the events and the index.
TrelkCommunicatorRequest::~TrelkCommunicatorRequest() { DetachAll(); }

void TrelkCommunicatorRequest::Request(ResponseHandler callback) {
  // A second call is ignored along with its callback. Retries call Send directly and so pass this
  // guard.
  if (mSent) return;
  mCallback = std::move(callback);
  Send();
}

void TrelkCommunicatorRequest::RequestAuth(const TrelkObjectPtr& data, ResponseHandler callback) {
  // Set before Request, because Send reads it to let the message go out on a connection without a
  // login.
  mAuthorization = true;
  Data = data;
  Request(std::move(callback));
}

void TrelkCommunicatorRequest::Send() {
  mSent = true;
  TrelkCommunicator* comm = Communicator();
  if (!comm) return InvokeCallback("notReady", EMPTY_DATA());
  // Only a known "not joined" refuses the leave; an empty optional does not equal false and
  // passes.
  if (comm->LoggedIn() && comm->RoomJoined() == std::optional<bool>(false) && MessageType == "room.leave")
    return InvokeCallback("notReady", EMPTY_DATA());
  if (MessageType.empty() && Data) MessageType = Data->SafeGetValue<std::string>("t", "");
  if (MessageType.empty()) return InvokeCallback("invalidData", EMPTY_DATA());
  if (comm->LoggedIn() || (mAuthorization && comm->Connected())) {
    OnCommunicatorReady();
  } else {
    // True means the connection may still come, so the request waits instead of failing.
    OnConnectionClosed(true);
  }
}

void TrelkCommunicatorRequest::OnCommunicatorReady() {
  TrelkCommunicator* comm = Communicator();
  if (!comm) return;
  // Each wait ends here; a later loss attaches it again.
  mLoginWait.Disconnect();
  mConnectedWait.Disconnect();

  // rfind at position 0 is a prefix test: "room.chat" must wait for the room, while "room.join"
  // must not, or it would wait for its own result.
  const bool roomMessage = MessageType.rfind("room.", 0) == 0 && MessageType != "room.join" &&
                           MessageType != "room.leave";
  if (roomMessage && (!comm->LoggedIn() || comm->RoomJoined() != std::optional<bool>(true)))
    WaitingForRoomJoined = true;

  // The event keeps the handler, so a strong pointer in it would keep the request alive.
  std::weak_ptr<TrelkCommunicatorRequest> weak = weak_from_this();
  mFailedWait = comm->ConnectionFailed.Connect([weak](bool will_restore) {
    if (auto self = weak.lock()) self->OnConnectionClosed(will_restore);
  });

  // A room message is watched even without a callback, since it needs to hear that the room was
  // joined. "room.leave" never waits for an answer and is disposed a frame after sending.
  if ((mCallback || WaitingForRoomJoined) && MessageType != "room.leave") {
    mWaitingForResponse = true;
    // Answers reach the request through the communicator's index.
    if (!mWatching) {
      comm->mIndex.Watch(shared_from_this(), mNumber, MessageType);
      // After a reconnect mRequestId still holds the old id until DoSendRequest clears it, so the
      // new watch is moved from 0 to that id to keep both in step.
      comm->mIndex.SetId(mNumber, 0, mRequestId);
      mWatching = true;
    }
    if (WaitingForRoomJoined) comm->mIndex.Hold(shared_from_this(), mNumber);
  }
  if (!WaitingForRoomJoined) DoSendRequest();
}

void TrelkCommunicatorRequest::DoSendRequest() {
  TrelkCommunicator* comm = Communicator();
  if (!comm) return;
  // Must run while mFlightKey still holds the key of the earlier send; the new key overwrites it
  // below.
  StopFlight(*comm);
  SetRequestId(*comm, 0);
  const auto& noMerge = comm->DontMergeRequests;
  const std::size_t key = TrelkRequestIndex::KeyOf(MessageType, mAuthorization, Data);
  // These types are sent each time, as two equal increments must stay two messages. For the rest,
  // if an equal request is in flight with id 17, this one takes 17 and waits for the same answer
  // without sending.
  if (MessageType != "logic.incVar" && std::find(noMerge.begin(), noMerge.end(), MessageType) == noMerge.end())
    SetRequestId(*comm, comm->mIndex.FindEqual(*this, mNumber, key));
  if (mRequestId != 0) {
    DebugLogger::LogFormat("[TrelkCommunicatorRequest] DoSendRequest - Same request found: {0}, id = {1}",
                           MessageType, mRequestId);
    if (!mWaitingForResponse) Dispose();
    return;
  }
  if (comm->LoggedIn() || mAuthorization) SetRequestId(*comm, comm->Client()->SendRequest(MessageType, Data));
  // Zero means that nothing was sent, either because the login is gone or because SendRequest gave
  // no id.
  if (mRequestId == 0) return InvokeCallback("notReady", EMPTY_DATA());
  comm->mIndex.AddInFlight(shared_from_this(), mNumber, key);
  mInFlight = true;
  mFlightKey = key;
  if (!mWaitingForResponse) {
    // The captured pointer keeps the request alive until the next frame; meanwhile its in-flight
    // entry lets equal requests share the id.
    auto self = shared_from_this();
    comm->RunNextFrame([self] { self->Dispose(); });
  }
}

void TrelkCommunicatorRequest::OnMessageReceived(const std::string& type, const std::string& error_code,
                                                 const TrelkObjectPtr& data, std::int32_t request_id) {
  TrelkCommunicator* comm = Communicator();
  if (!comm) return;
  // Checked before the type is compared, so whichever message arrives first after the join
  // releases the held request. That message is not taken as its answer.
  if (WaitingForRoomJoined && comm->LoggedIn() && comm->RoomJoined() == std::optional<bool>(true)) {
    DebugLogger::LogFormat("[TrelkCommunicatorRequest] OnMessageReceived - Room joined. Send {0}, id = {1}",
                           MessageType, mRequestId);
    WaitingForRoomJoined = false;
    comm->mIndex.Release(mNumber);
    DoSendRequest();
    return;
  }
  // A held request has no id yet: only a push of its type (id 0) answers it.
  if (type != MessageType || (request_id != 0 && (WaitingForRoomJoined || request_id != mRequestId))) return;
  // The retry already waiting covers another "serviceOffline"; any other
  // answer in the meantime is the answer.
  if (mRetryPending && error_code == "serviceOffline") return;
  // With 3 retries the count goes 3, 2, 1, 0 over three "serviceOffline" answers, and the fourth
  // goes to the callback. The count is not refilled by a success or a reconnect.
  if (error_code == "serviceOffline" && mRetriesLeft > 0) {
    --mRetriesLeft;
    mRetryPending = true;
    auto dispatcher = platform::engine::MainThreadDispatcher::Main();
    if (!dispatcher) return InvokeCallback(error_code, data);
    std::weak_ptr<TrelkCommunicatorRequest> weak = weak_from_this();
    // Dividing by 1000.0 keeps fractions: 250 ms becomes 0.25 s, not 0.
    dispatcher->PostDelayed(RETRY_DELAY.load() / 1000.0, [weak] {
      auto self = weak.lock();
      if (!self || self->Disposed()) return;
      // Cleared before sending, or the next "serviceOffline" would be ignored as already covered.
      // Send, unlike DoSendRequest, checks login and connection again.
      self->mRetryPending = false;
      self->Send();
    });
    return;
  }
  InvokeCallback(error_code, data);
}

void TrelkCommunicatorRequest::OnConnectionClosed(bool will_rety) {
  // Whoever waits hears once that the answer will not come.
  if (!will_rety) return InvokeCallback(CONNECTION_LOST, EMPTY_DATA());
  TrelkCommunicator* comm = Communicator();
  if (!comm) return;
  mWaitingForResponse = false;
  mConnectedWait.Disconnect();
  mLoginWait.Disconnect();
  // Takes the request out of the index, so a late answer to the old id no longer reaches it.
  // OnCommunicatorReady watches again.
  StopWatching(*comm);
  std::weak_ptr<TrelkCommunicatorRequest> weak = weak_from_this();
  auto ready = [weak] {
    if (auto self = weak.lock()) self->OnCommunicatorReady();
  };
  if (mAuthorization) {
    DebugLogger::Log(std::string(kTag) + "Waiting for connection - " + MessageType);
    mConnectedWait = comm->ConnectionSucceeded.Connect(ready);
  } else if (!comm->AllowRequestsToWaitForLogin) {
    InvokeCallback("notReady", EMPTY_DATA());
  } else {
    DebugLogger::Log(std::string(kTag) + "Waiting for login - " + MessageType + " - " +
                     (Data ? MaskedJSONString(*Data) : std::string("null")));
    mLoginWait = comm->LoginSucceeded.Connect(ready);
  }
}

void TrelkCommunicatorRequest::InvokeCallback(const std::string& error_code, const TrelkObjectPtr& response_data) {
  // Dispose takes the request off the communicator's list, and MessageType is still needed for the
  // log lines below.
  auto keep = shared_from_this();
  // Moved out first because Dispose clears mCallback. A nested Fail from inside the callback then
  // finds none, which keeps it to one call.
  ResponseHandler callback = std::move(mCallback);
  mCallback = nullptr;
  Dispose();
  if (!callback) return;
  try {
    callback(error_code, response_data);
  } catch (const std::exception& e) {
    DebugLogger::LogError(std::string(kTag) + MessageType + " Callback invokation error: " + e.what());
  } catch (...) {
    DebugLogger::LogError(std::string(kTag) + MessageType + " Callback invokation error: unknown error");
  }
}

// The event connections are dropped even when the communicator is gone; the index can only be
// reached while it lives.
void TrelkCommunicatorRequest::DetachAll() {
  mLoginWait.Disconnect();
  mConnectedWait.Disconnect();
  mFailedWait.Disconnect();
  TrelkCommunicator* comm = Communicator();
  if (!comm) return;
  StopWatching(*comm);
}

void TrelkCommunicatorRequest::StopWatching(TrelkCommunicator& comm) {
  StopFlight(comm);
  // Unwatch needs the id under which the watch is filed, which is why ids change only through
  // SetRequestId.
  if (mWatching) comm.mIndex.Unwatch(mNumber, MessageType, mRequestId);
  mWatching = false;
}

void TrelkCommunicatorRequest::StopFlight(TrelkCommunicator& comm) {
  if (mInFlight) comm.mIndex.RemoveInFlight(mNumber, mFlightKey);
  mInFlight = false;
}

void TrelkCommunicatorRequest::SetRequestId(TrelkCommunicator& comm, std::int32_t id) {
  // The index needs the old id to find the entry, so it is told before mRequestId is overwritten.
  if (mWatching) comm.mIndex.SetId(mNumber, mRequestId, id);
  mRequestId = id;
}

void TrelkCommunicatorRequest::Dispose() {
  if (TrelkCommunicator* comm = Communicator()) {
    auto keep = weak_from_this().lock();
    // Needs the communicator, so it runs before the reference is cleared.
    DetachAll();
    comm->RemoveRequest(this);
  }
  // From here Disposed() is true, which stops a delayed retry, and a second Dispose skips the
  // detaching.
  mCommunicator = nullptr;
  mCallback = nullptr;
  mWaitingForResponse = false;
}

}  // namespace server_client
