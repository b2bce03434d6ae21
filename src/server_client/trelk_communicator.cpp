/*
 * Keeps one client link to the game server alive and carries its traffic to game code. InitClient
 * creates the client and hooks its events; these pass a guard, update flags at once and push the
 * remaining work as closures into mMainThreadActions, which the DrainMainThreadActions coroutine
 * works off. An opened socket leads to Authorize, a message to DispatchToRequests, and a close to
 * OnConnectionFailed, which either schedules InitClient again or fails the waiting requests.
 * mDisconnecting tells a wanted close from a lost link. StartCommunicator has to run first, since
 * queued actions stay put until it starts the drain.
 */
#include "server_client/trelk_communicator.h"

#include "server_client/trelk_auth_communicator.h"

#include <algorithm>
#include <random>

#include "platform/engine/engine.h"
#include "platform/engine/game_object.h"
#include "platform/engine/log.h"
#include "platform/engine/random.h"
#include "server_client/debug_logger.h"
#include "server_client/trelk_analytics.h"
#include "server_client/trelk_client.h"
#include "server_client/trelk_communicator_request.h"

namespace server_client {

namespace engine = platform::engine;

namespace {

// Held weakly, so the reference doesn't keep the component alive and Instance can create a new one
// after the old is destroyed. The local static is built on first use, whatever the order of static
// initialisation elsewhere.
engine::WeakRef<TrelkCommunicator>& InstanceRef() {
  static engine::WeakRef<TrelkCommunicator> instance;
  return instance;
}

std::int32_t DrawInstanceId() {
  std::random_device device;
  // The mask clears the sign bit, so the id is never negative: 0x80000005 becomes 5.
  return static_cast<std::int32_t>(device() & 0x7fffffff);
}

// The action is taken by value so that it lives in the coroutine frame across the suspension; a
// reference could dangle by the next frame.
engine::Routine RunAfterOneFrame(std::function<void()> action) {
  co_await engine::NextFrame{};
  action();
}

}  // namespace

TrelkCommunicator::TrelkCommunicator() : INSTANCE_ID(DrawInstanceId()) { mGuard->owner = this; }

// Wraps a handler so that it runs only while the component exists. The closure shares ownership of
// the guard, so the mutex outlives the component, and holding it during the call makes OnDestroy
// on another thread wait for a running handler. The mutex is recursive because a handler may set
// off another client event on the same thread.
template <class F>
auto TrelkCommunicator::Guarded(std::shared_ptr<Guard> guard, F f) {
  return [guard = std::move(guard), f](auto&&... args) {
    std::lock_guard lock(guard->mutex);
    if (guard->owner) f(guard->owner, std::forward<decltype(args)>(args)...);
  };
}

TrelkCommunicator::~TrelkCommunicator() {
  std::lock_guard lock(mGuard->mutex);
  // Repeats what OnDestroy does, which covers a component destroyed without that call.
  mGuard->owner = nullptr;
}

std::string TrelkCommunicator::Tag() const { return "[TrelkCommunicator] (" + std::to_string(INSTANCE_ID) + ") "; }

TrelkCommunicator* TrelkCommunicator::Instance() {
  if (TrelkCommunicator* live = InstanceRef().Get()) return live;
  // Without a running engine no object can be created, so callers have to expect null here.
  if (!engine::Engine::Current()) return nullptr;
  engine::GameObject* go = engine::GameObject::Create("[TrelkCommunicator]");
  TrelkCommunicator* communicator = go->AddComponent<TrelkCommunicator>();
  InstanceRef() = communicator;
  engine::Object::DontDestroyOnLoad(go);
  DebugLogger::InitInstance();
  TrelkAuthCommunicator::Of(*communicator);
  return communicator;
}

TrelkAuthCommunicator& TrelkCommunicator::Auth() { return TrelkAuthCommunicator::Of(*this); }

bool TrelkCommunicator::InstanceInitialized() { return InstanceRef().IsAlive(); }

void TrelkCommunicator::DestroyInstance() {
  if (TrelkCommunicator* live = InstanceRef().Get()) {
    // Dispose destroys the game object along with this component, so live must not be used after
    // it; only the static reference is cleared.
    live->Dispose();
    InstanceRef() = nullptr;
  }
}

void TrelkCommunicator::Awake() {
  // A component that was added without going through Instance registers itself below. If another
  // one is already alive, this one destroys its own object and leaves the registered instance
  // alone.
  if (InstanceRef().IsAlive() && InstanceRef().Get() != this) {
    engine::Object::Destroy(GetGameObject());
    return;
  }
  InstanceRef() = this;
  engine::Object::DontDestroyOnLoad(GetGameObject());
}

void TrelkCommunicator::SetAuthorizer(Authorizer authorizer) { mAuthorizer = std::move(authorizer); }

void TrelkCommunicator::StartCommunicator(bool autologin) {
  // A second call must not start a second drain: two of them would run two actions per frame.
  if (!mDrain.IsRunning()) mDrain = StartCoroutine(DrainMainThreadActions());
  mAutoLogin = autologin;
  mReauthorizations = 0;
  InitClient();
}

// Runs at most one action per pass, then yields a frame, so five queued actions need five passes.
// Actions keep the order in which they were queued.
engine::Routine TrelkCommunicator::DrainMainThreadActions() {
  while (true) {
    std::function<void()> action;
    {
      // The lock is released before the action runs, because actions call InvokeInMainThread
      // themselves and this mutex is not recursive.
      std::lock_guard lock(mActionsLock);
      if (!mMainThreadActions.empty()) {
        action = std::move(mMainThreadActions.front());
        mMainThreadActions.pop_front();
      }
    }
    if (action) {
      try {
        action();
      } catch (...) {
        DebugLogger::LogError(Tag() + "Main thread action failed: " + ErrorMessage(std::current_exception()));
      }
    }
    co_await engine::NextFrame{};
  }
}

// May be called from any thread. The action is deferred even when the caller is already on the
// main thread.
void TrelkCommunicator::InvokeInMainThread(std::function<void()> action) {
  std::lock_guard lock(mActionsLock);
  mMainThreadActions.push_back(std::move(action));
}

std::size_t TrelkCommunicator::PendingActions() const {
  std::lock_guard lock(mActionsLock);
  return mMainThreadActions.size();
}

// The action is dropped without notice when the game object is gone or inactive.
void TrelkCommunicator::RunNextFrame(std::function<void()> action) {
  if (GetGameObject() && GetGameObject()->ActiveInHierarchy()) StartCoroutine(RunAfterOneFrame(std::move(action)));
}

void TrelkCommunicator::InitClient() {
  if (mClient && mClient->LoggedIn()) {
    DebugLogger::LogWarning(Tag() + "InitClient - already logged in");
    return;
  }
  // The client is created once and reused for each reconnect, so its events are connected a single
  // time and no handler runs twice per event.
  if (!mClient) {
    mClient = TrelkClient::Create();
    mOpened = mClient->ConnectionOpened.Connect(Guarded(mGuard, [](TrelkCommunicator* self) {
      self->OnClientConnectionOpened();
    }));
    mClosed = mClient->ConnectionClosed.Connect(Guarded(mGuard, [](TrelkCommunicator* self) {
      self->OnClientConnectionClosed();
    }));
    mMessage = mClient->MessageReceived.Connect(
        Guarded(mGuard, [](TrelkCommunicator* self, const std::string& type, const std::string& code,
                           const TrelkObjectPtr& data, std::int32_t id) {
          self->OnClientMessageReceived(type, code, data, id);
        }));
  }
  {
    // Holding the client's lock makes the check and the connect one step, so two callers can't
    // both see a closed link and both open it.
    std::lock_guard lock(mClient->ConnectLock());
    if (!mClient->Connected()) {
      mDisconnecting = false;
      mClient->Connect();
    }
  }
  InvokeInMainThread([] { Trelk::Analytics::TrackEvent(Trelk::Analytics::EVENT_COMMUNICATOR_START_CONNECTION); });
}

void TrelkCommunicator::OnClientConnectionOpened() {
  DebugLogger::Log(Tag() + "Client connection opened");
  mDisconnecting = false;
  mRestoreConnectionAttempt = 0;
  // Authorize queues its action before the one below, so the login starts before
  // ConnectionSucceeded is raised.
  if (mAutoLogin) Authorize();
  InvokeInMainThread([this] {
    Trelk::Analytics::TrackEvent(Trelk::Analytics::EVENT_COMMUNICATOR_CONNECTED, "connection_type", "websocket");
    RaiseEvent(ConnectionSucceeded, "ConnectionSucceeded");
  });
}

void TrelkCommunicator::Authorize() {
  // Checked here to avoid queueing a pointless action, and again inside it because the state can
  // change before its turn comes.
  if (!Connected() || LoggedIn()) return;
  InvokeInMainThread([this] {
    // The link may have closed, or the login gone through, while this waited.
    if (!Connected() || LoggedIn()) return;
    DebugLogger::Log(Tag() + "Authorize");
    if (!mAuthorizer) {
      DebugLogger::LogWarning(Tag() + "Authorize - no authorisation is set up");
      return;
    }
    mAuthorizer([this](const std::string& code, std::int64_t user_id) { OnAuthResult(code, user_id); });
  });
}

void TrelkCommunicator::OnAuthResult(const std::string& error_code, std::int64_t user_id) {
  // A non-zero id means success, which needs nothing here: LoginSucceeded is raised from the
  // "user.login" answer in OnClientMessageReceived.
  if (user_id != 0) return;
  // A refused login that is being tried again is not the end yet.
  if ((error_code == "wrongToken" || error_code == "userNotFound") && mReauthorizations > 0 &&
      mReauthorizations <= MAX_REAUTHORIZATIONS) {
    DebugLogger::Log(Tag() + "OnAuthResult - " + error_code + ", logging in again");
    return;
  }
  DebugLogger::LogError(Tag() + "OnAuthResult - authorization failed");
  // A login that failed because the socket already closed (say, after
  // "gameServersOffline") has been reported by that close.
  if (!Connected()) return;
  // Close the socket first: a failure reported while the link stays open
  // would keep StartCommunicator from ever connecting again. The close then
  // raises ConnectionFailed(false) once, without a reconnect.
  Disconnect();
}

void TrelkCommunicator::OnClientConnectionClosed() {
  DebugLogger::Log(Tag() + "[" + (mClient ? mClient->ConnectionId() : std::string()) + "] Client connection closed");
  SetRoomFlag(-1);
  // Copied now, so the queued action reports the id as it was at the close even if the client has
  // changed it by then.
  std::string connectionId = mClient ? mClient->ConnectionId() : std::string();
  InvokeInMainThread([this, connectionId] {
    Trelk::Analytics::TrackEvent(Trelk::Analytics::EVENT_COMMUNICATOR_DISCONNECTED, "connection_id", connectionId);
    OnConnectionFailed();
  });
}

void TrelkCommunicator::OnConnectionFailed() {
  // With the default of 10, ten failures in a row each schedule a retry and the eleventh is final.
  // An opened connection sets the count back to 0, and a deliberate Disconnect is final at once.
  if (mRestoreConnectionAttempt >= RestoreConnectionAttempts || mDisconnecting) {
    if (ConnectionFailed.HasHandlers()) RaiseEvent(ConnectionFailed, "ConnectionFailed", false);
    // Requests that never reached the link (waiting for a login) hear it too.
    FailRequests(TrelkCommunicatorRequest::CONNECTION_LOST);
    return;
  }
  RaiseEvent(ConnectionFailed, "ConnectionFailed", true);
  std::int32_t attempt = ++mRestoreConnectionAttempt;
  DebugLogger::Log(Tag() + "Attempt to restore connection " + std::to_string(attempt));
  // Grows linearly with a random share on top, up to the cap. With the default settings, attempt 3
  // and a random value of 0.4 give 0.4 * 0.5 + 3 * 0.75 = 2.45 seconds.
  double delay = std::min(engine::Random::Value() * RETRY_INIT_CLIENT_RANDOM_DELAY.load() +
                              attempt * RETRY_INIT_CLIENT_DELAY.load(),
                          RETRY_INIT_CLIENT_MAX_DELAY.load());
  if (GetGameObject() && GetGameObject()->ActiveInHierarchy()) StartCoroutine(WaitAndInitClient(delay));
}

engine::Routine TrelkCommunicator::WaitAndInitClient(double delay) {
  DebugLogger::Log(Tag() + "WaitAndInitClient - start delay");
  co_await engine::WaitForSecondsRealtime{static_cast<float>(delay)};
  DebugLogger::Log(Tag() + "WaitAndInitClient - delay finished");
  InitClient();
}

// Flags change at once on the calling thread, while events and request callbacks are queued. The
// queued closures copy their arguments, because the references are only good for the duration of
// this call.
void TrelkCommunicator::OnClientMessageReceived(const std::string& type, const std::string& error_code,
                                                const TrelkObjectPtr& data, std::int32_t request_id) {
  bool reauthorize = false;
  if (type == "user.login") {
    if (error_code == "ok") {
      {
        std::lock_guard lock(mUserNameLock);
        mUserName = data ? data->SafeGetValue<std::string>("name", "") : std::string();
      }
      // After one successful login, later reconnects log in by themselves, even if
      // StartCommunicator was called with autologin off.
      mAutoLogin = true;
      mReauthorizations = 0;
      if (LoginSucceeded.HasHandlers()) InvokeInMainThread([this] { RaiseEvent(LoginSucceeded, "LoginSucceeded"); });
    } else if (error_code == "wrongToken" || error_code == "userNotFound") {
      reauthorize = true;
    } else if (error_code == "gameServersOffline") {
      // Close before reporting: the close raises ConnectionFailed (with a
      // reconnect while attempts are left), and a later StartCommunicator
      // finds the socket closed and can connect again.
      InvokeInMainThread([this] {
        // Goes to the client directly rather than through Disconnect, which would set
        // mDisconnecting and so rule out the reconnect.
        if (mClient) mClient->Disconnect(true);
      });
    }
  }
  if (type == "room.join") {
    if (error_code == "ok" || error_code == "alreadyInRoom") {
      SetRoomFlag(1);
    } else {
      SetRoomFlag(0);
      // Queued ahead of the dispatch below, so requests waiting for the room are disposed of
      // before this message reaches the listeners.
      InvokeInMainThread([this] { DisposeRoomRequests(); });
    }
  } else if (type == "room.dead") {
    SetRoomFlag(0);
    InvokeInMainThread([this] { DisposeRoomRequests(); });
  }
  InvokeInMainThread([this, type, error_code, data, request_id] {
    if (MessageReceived.HasHandlers()) RaiseEvent(MessageReceived, "MessageReceived", type, error_code, data, request_id);
    DispatchToRequests(type, error_code, data, request_id);
  });
  if (error_code != "ok") {
    InvokeInMainThread([type, error_code, data] { Trelk::Analytics::TrackErrorCodeNotOk(type, error_code, data); });
  }
  // After the answer is raised, so that whoever logged in sees its own
  // answer before a new login replaces it.
  if (reauthorize) {
    // Refusals one to three raise the counter to 1, 2 and 3 and log in again; the fourth makes it
    // 4 and gives up. A successful login or StartCommunicator resets it.
    if (++mReauthorizations <= MAX_REAUTHORIZATIONS) {
      Authorize();
    } else {
      InvokeInMainThread([this] {
        DebugLogger::LogError(Tag() + "Authorize - the login was refused " +
                              std::to_string(MAX_REAUTHORIZATIONS + 1) + " times in a row; giving up");
        // OnAuthResult may already have closed the link for the same refusal.
        if (Connected()) Disconnect();
      });
    }
  }
}

void TrelkCommunicator::Disconnect() {
  DebugLogger::Log(Tag() + "Disconnect");
  // Set before the client closes, so that the close event finds it and OnConnectionFailed doesn't
  // reconnect.
  mDisconnecting = true;
  SetRoomFlag(-1);
  {
    std::lock_guard lock(mUserNameLock);
    mUserName.clear();
  }
  if (mClient) mClient->Disconnect(true);
}

// Empties the list before the caller touches any request. Clearing mListed makes a later
// RemoveRequest for a taken request return at once, and the returned pointers keep the requests
// alive meanwhile.
std::vector<std::shared_ptr<TrelkCommunicatorRequest>> TrelkCommunicator::TakeRequests() {
  std::vector<std::shared_ptr<TrelkCommunicatorRequest>> requests;
  for (auto& r : mRequests)
    if (r && r->mListed) {
      r->mListed = false;
      requests.push_back(std::move(r));
    }
  mRequests.clear();
  mDroppedRequests = 0;
  return requests;
}

void TrelkCommunicator::DisposeRequests() {
  DebugLogger::Log(Tag() + "DisposeRequests");
  for (auto& request : TakeRequests()) request->Dispose();
}

void TrelkCommunicator::FailRequests(const std::string& error_code) {
  for (auto& request : TakeRequests()) request->Fail(error_code);
}

void TrelkCommunicator::DisposeRoomRequests() {
  DebugLogger::Log(Tag() + "DisposeRoomRequests");
  // Collected first, since a removal during the loop could compact mRequests and invalidate the
  // iteration.
  std::vector<std::shared_ptr<TrelkCommunicatorRequest>> waiting;
  for (auto& request : Requests())
    if (request->WaitingForRoomJoined) waiting.push_back(request);
  for (auto& request : waiting) request->Dispose();
}

void TrelkCommunicator::AddRequest(std::shared_ptr<TrelkCommunicatorRequest> request) {
  request->mListed = true;
  mRequests.push_back(std::move(request));
}

// Constant time: the request is marked, and the list closes its gaps in bulk.
void TrelkCommunicator::RemoveRequest(TrelkCommunicatorRequest* request) {
  if (!request->mListed) return;
  request->mListed = false;
  // In a list of four, the first two removals only leave gaps (2 and 4 are not above 4); the third
  // gives 6 and compacts. Each removal thus stays cheap on average.
  if (++mDroppedRequests * 2 > mRequests.size()) Requests();
}

// Closes the gaps before returning, so callers see listed requests only. The reference is to the
// live list, which later additions and removals change.
const std::vector<std::shared_ptr<TrelkCommunicatorRequest>>& TrelkCommunicator::Requests() const {
  if (mDroppedRequests > 0) {
    std::erase_if(mRequests, [](const std::shared_ptr<TrelkCommunicatorRequest>& r) { return !r->mListed; });
    mDroppedRequests = 0;
  }
  return mRequests;
}

void TrelkCommunicator::DispatchToRequests(const std::string& type, const std::string& error_code,
                                           const TrelkObjectPtr& data, std::int32_t request_id) {
  // Evaluated when the queued dispatch runs, not when the message arrived. A missing value counts
  // as not joined.
  const bool roomJoined = LoggedIn() && RoomJoined() == std::optional<bool>(true);
  for (const auto& request : mIndex.Listeners(type, request_id, roomJoined))
    if (!request->Disposed()) request->OnMessageReceived(type, error_code, data, request_id);
}

template <class... Args, class... Passed>
void TrelkCommunicator::RaiseEvent(TrelkEvent<Args...>& event, const char* name, Passed&&... args) {
  // The arguments are passed on as they are, not forwarded, because several handlers may receive
  // them and a move would leave later ones with emptied values.
  event.Raise(
      [&](std::exception_ptr e) {
        DebugLogger::LogError(Tag() + "RaiseEvent - Error in the handler " + name + ": " + ErrorMessage(e) + "\n" +
                              engine::Log::StackTrace());
      },
      args...);
}

void TrelkCommunicator::Dispose() {
  DebugLogger::Log(Tag() + "Dispose");
  StopAllCoroutines();
  mDrain = {};
  Disconnect();
  DisposeRequests();
  // Has to stay last: the component goes with its object, so no member may be used afterwards.
  if (GetGameObject()) engine::Object::DestroyImmediate(GetGameObject());
}

void TrelkCommunicator::DetachClient() {
  if (!mClient) return;
  mOpened.Disconnect();
  mClosed.Disconnect();
  mMessage.Disconnect();
}

void TrelkCommunicator::OnDestroy() {
  DebugLogger::Log(Tag() + "OnDestroy");
  {
    std::lock_guard lock(mGuard->mutex);
    // Emptied first, so that no client event can queue further actions while the steps below tear
    // things down.
    mGuard->owner = nullptr;
  }
  SetRoomFlag(-1);
  if (mDrain) mDrain.Stop();
  {
    std::lock_guard lock(mActionsLock);
    // Queued closures hold a raw pointer to this component and must not outlive it.
    mMainThreadActions.clear();
  }
  DisposeRequests();
  PreDestroy.Raise([this](std::exception_ptr e) { DebugLogger::LogError(Tag() + "PreDestroy - " + ErrorMessage(e)); });
  if (mClient) {
    // The events are disconnected before the client closes, so this close isn't handled as a lost
    // link. PreDestroy was raised above, while its handlers could still reach the client.
    DetachClient();
    mClient->Disconnect(true);
    mClient.reset();
  }
  // A duplicate destroyed by Awake also ends up here and must not clear the reference to the live
  // instance.
  if (InstanceRef().Get() == this) InstanceRef() = nullptr;
}

std::shared_ptr<TrelkCommunicatorRequest> TrelkCommunicator::CreateRequest(const std::string& message_type,
                                                                           const TrelkObjectPtr& parameters) {
  auto request = TrelkCommunicatorRequest::Create(this, message_type);
  request->Data = parameters;
  return request;
}

void TrelkCommunicator::Request(const std::string& message_type, const TrelkObjectPtr& parameters) {
  CreateRequest(message_type, parameters)->Request(nullptr);
}

std::shared_ptr<TrelkCommunicatorRequest> TrelkCommunicator::CreateActionRunRequest(const std::string& action_id,
                                                                                    TrelkObjectPtr parameters) {
  if (!parameters) parameters = std::make_shared<TrelkObject>();
  // Written into the caller's own object rather than a copy, so the caller sees the added key.
  parameters->Set("actionID", action_id);
  return CreateRequest("action.run", parameters);
}

void TrelkCommunicator::RequestActionRun(const std::string& action_id, TrelkObjectPtr parameters) {
  // Does nothing when not logged in, a check that Request doesn't make.
  if (!LoggedIn()) return;
  CreateActionRunRequest(action_id, std::move(parameters))->Request(nullptr);
}

bool TrelkCommunicator::Connected() const { return mClient && mClient->Connected(); }
bool TrelkCommunicator::LoggedIn() const { return mClient && mClient->LoggedIn(); }

std::optional<bool> TrelkCommunicator::RoomJoined() const {
  if (!LoggedIn()) return std::nullopt;
  // Read once into a local, as a socket thread may change the flag between the two tests.
  int flag = mRoomJoined;
  if (flag < 0) return std::nullopt;
  return flag == 1;
}

std::string TrelkCommunicator::ConnectionId() const { return mClient ? mClient->ConnectionId() : std::string(); }
double TrelkCommunicator::ServerReaction() const { return mClient ? mClient->ServerReaction() : 0.0; }
double TrelkCommunicator::CurrentRequestElapsed() const { return mClient ? mClient->CurrentRequestElapsed() : 0.0; }

std::string TrelkCommunicator::UserName() const {
  std::lock_guard lock(mUserNameLock);
  return mUserName;
}

}  // namespace server_client
