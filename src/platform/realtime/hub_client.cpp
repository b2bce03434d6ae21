/*
 * Runs the client side of a networked room: calls queue outgoing operations, and Service exchanges
 * them with a hub and applies what comes back. A hub delivers through a Session into inbound_,
 * where messages wait out the simulated latency before Handle updates the room, players and views
 * and raises events. Operations collect in outbox_ until Flush submits them, at the send rate or
 * at once ahead of a leave or a close. Inside a room, properties and the master change when their
 * record is handled, not when the setter returns. Offline mode takes the same path against a
 * RoomHub held by the client. Nothing is locked, so hub and game must share one thread.
 */
#include <algorithm>
#include <cmath>
#include <deque>
#include <map>
#include <unordered_map>

#include "platform/engine/clock.h"
#include "platform/engine/engine.h"
#include "platform/engine/game_object.h"
#include "platform/engine/log.h"
#include "platform/engine/resources.h"
#include "platform/engine/scene_manager.h"
#include "platform/engine/time.h"
#include "platform/realtime/realtime_client.h"
#include "platform/realtime/remote_hub.h"
#include "platform/realtime/room_hub.h"

namespace platform::realtime {

using engine::GameObject;
using engine::Log;
using namespace detail;

// The texts for the two master states end in "Server", unlike their enumerators, so a text can't
// be matched against the enumerator's name.
std::string_view ToString(ClientState state) {
  switch (state) {
    case ClientState::PeerCreated: return "PeerCreated";
    case ClientState::ConnectingToMaster: return "ConnectingToMasterServer";
    case ClientState::ConnectedToMaster: return "ConnectedToMasterServer";
    case ClientState::Joining: return "Joining";
    case ClientState::Joined: return "Joined";
    case ClientState::Leaving: return "Leaving";
    case ClientState::Disconnecting: return "Disconnecting";
    case ClientState::Disconnected: return "Disconnected";
  }
  // Reached only by a value outside the enumerators. Leaving out a default case lets the compiler
  // warn when a new enumerator has no text.
  return "Unknown";
}

std::string_view ToString(DisconnectCause cause) {
  switch (cause) {
    case DisconnectCause::None: return "None";
    case DisconnectCause::DisconnectByClientLogic: return "DisconnectByClientLogic";
    case DisconnectCause::ClientTimeout: return "ClientTimeout";
    case DisconnectCause::ServerTimeout: return "ServerTimeout";
    case DisconnectCause::DisconnectByServerLogic: return "DisconnectByServerLogic";
    case DisconnectCause::ExceptionOnConnect: return "ExceptionOnConnect";
  }
  return "Unknown";
}

namespace {
constexpr const char* kTag = "[Realtime] ";
}  // namespace

class HubClient;

// One connection to one hub. A dead session drops what still arrives on it.
struct Session final : HubLink {
  // Not owned: the client owns its sessions, so this pointer holds for as long as the session
  // does.
  HubClient* owner = nullptr;
  // Set to null once the hub or the connection is gone. The client's destructor detaches each
  // session whose pointer is still set, so a stale value here would mean a call into a destroyed
  // hub.
  HubPort* hub = nullptr;
  int conn = 0;
  // Cleared when the client lets go of the session, which can happen while hub is still set, as
  // after a requested disconnect.
  bool live = true;
  void Deliver(Downstream message) override;
  void HubGone() override;
  void Dropped(DisconnectCause cause) override;
};

// Also serves as the host of its NetworkViews: a view's host_ points here while the view is
// registered, and is set to null before the view is dropped, so a view never calls into a client
// that has forgotten it.
class HubClient final : public IRealtimeClient, public ViewHost {
 public:
  // A hub passed by pointer wins over an owned one. ownedHub_ is declared before onlineHub_ and so
  // is initialised first, which is why get() can be read here. With neither hub the client still
  // works, but connecting ends in ExceptionOnConnect.
  HubClient(HubPort* hub, std::unique_ptr<HubPort> owned, ClientOptions options)
      : ownedHub_(std::move(owned)), onlineHub_(hub ? hub : ownedHub_.get()), nick_(std::move(options.nickName)), latency_(std::max(0.0, options.latencySeconds)) {
    // The clock is chosen in order: the one in the options, the running engine's, then a real
    // clock of the client's own. clock_ is therefore never null after this.
    clock_ = options.clock;
    if (!clock_ && engine::Engine::Current()) clock_ = &engine::Engine::Current()->GetClock();
    if (!clock_) {
      ownClock_ = std::make_unique<engine::RealClock>();
      clock_ = ownClock_.get();
    }
    // Without this hook, whoever holds the client has to call Service, or nothing is sent or
    // received.
    if (options.serviceEachFrame && engine::Engine::Current()) {
      phase_ = engine::Engine::Current()->Phase(engine::FramePhase::AfterUpdate).Connect([this] { Service(); });
    }
  }

  // The frame hook goes first so that Service can't run on a half-destroyed client. What is still
  // queued is then submitted before the connection is detached.
  ~HubClient() override {
    phase_.Disconnect();
    if (session_ && session_->live && session_->hub) {
      Flush();
      session_->hub->Detach(session_->conn);
    }
    // Sessions closed earlier may still be attached to their hub. They have to be detached before
    // sessions_ frees them, or the hub would be left with a dangling link.
    for (auto& s : sessions_)
      if (s->hub && s.get() != session_) s->hub->Detach(s->conn);
    for (auto& [id, v] : views_)
      if (NetworkView* view = v.Get()) view->host_ = nullptr;
    *alive_ = false;
  }

  // ---- connection

  bool ConnectUsingSettings() override {
    if (offline_) {
      Log::Warning(std::string(kTag) + "Connect refused: the client is in offline mode");
      return false;
    }
    // A client can connect again after a disconnect, but only once Service has handled the
    // DisconnectedMsg and the state has reached Disconnected.
    if (state_ != ClientState::PeerCreated && state_ != ClientState::Disconnected) {
      Log::Warning(std::string(kTag) + "Connect refused in state " + std::string(ToString(state_)));
      return false;
    }
    SetState(ClientState::ConnectingToMaster);
    if (!onlineHub_) {
      // The failure is queued instead of raised here, so the caller gets true and hears of it
      // through the Disconnected event in a later Service, as with any other lost connection.
      Push(DisconnectedMsg{DisconnectCause::ExceptionOnConnect});
      return true;
    }
    OpenSession(onlineHub_);
    outbox_.push_back(ConnectOp{});
    return true;
  }

  // Finishes in two steps: the session closes at once, while the Disconnected state and its event
  // follow when Service handles the pushed message.
  void Disconnect() override {
    if (!session_ || state_ == ClientState::Disconnected || state_ == ClientState::Disconnecting) return;
    SetState(ClientState::Disconnecting);
    // Must come before the offline hub is destroyed, because closing flushes the queue into that
    // hub.
    CloseSession(DisconnectOp{DisconnectCause::DisconnectByClientLogic});
    // Disconnecting ends offline mode too, so switching it on again reconnects.
    if (offline_) EndOffline();
    Push(DisconnectedMsg{DisconnectCause::DisconnectByClientLogic});
  }

  bool OfflineMode() const override { return offline_; }

  bool SetOfflineMode(bool offline) override {
    if (offline == offline_) return true;
    if (offline) {
      if (session_ && state_ != ClientState::Disconnected) {
        Log::Error(std::string(kTag) + "Offline mode can't be set while connected");
        return false;
      }
      // Set before the state change below, so handlers of StateChanged already see offline mode.
      offline_ = true;
      HubOptions o;
      o.clock = clock_;
      o.region = "offline";
      o.joinCreatesRoom = true;
      offlineHub_ = std::make_unique<RoomHub>(o);
      SetState(ClientState::ConnectingToMaster);
      // From here on the offline hub is connected to like an online one: the ConnectedToMaster
      // state arrives through Service, not before this call returns.
      OpenSession(offlineHub_.get());
      outbox_.push_back(ConnectOp{});
      return true;
    }
    ClearRoom();
    inbound_.clear();
    outbox_.clear();
    // Switching off drops queued operations unsent and goes straight to Disconnected. StateChanged
    // is raised, but the Disconnected event is not, unlike after Disconnect.
    if (session_) session_->live = false;
    session_ = nullptr;
    EndOffline();
    SetState(ClientState::Disconnected);
    return true;
  }

  ClientState State() const override { return state_; }
  bool IsConnected() const override {
    // Joining and Leaving count as connected here but not as ready in IsConnectedAndReady, which
    // is the test to make before starting a room operation.
    return session_ && state_ != ClientState::Disconnected && state_ != ClientState::PeerCreated &&
           state_ != ClientState::ConnectingToMaster && state_ != ClientState::Disconnecting;
  }
  bool IsConnectedAndReady() const override {
    return state_ == ClientState::ConnectedToMaster || state_ == ClientState::Joined;
  }
  bool InRoom() const override { return room_.has_value(); }
  std::string Region() const override { return region_; }
  const std::string& NickName() const override { return nick_; }
  void SetRoomTicket(std::string ticket) override { ticket_ = std::move(ticket); }
  // Changes the local copies only. No record is queued, so the hub gets the new name with the next
  // create or join.
  void SetNickName(std::string name) override {
    nick_ = std::move(name);
    if (Player* p = Local()) p->nickName = nick_;
  }

  // ---- rooms

  bool CreateRoom(const std::string& name, const RoomOptions& options) override {
    if (!ReadyForRoom("CreateRoom")) return false;
    SetState(ClientState::Joining);
    // The operation carries copies of the name, properties and ticket as they are now. Property
    // changes made while the join is under way are kept in pendingProps_ and sent after it.
    outbox_.push_back(CreateRoomOp{name, options, nick_, localProps_, ticket_});
    return true;
  }
  bool JoinRoom(const std::string& name) override {
    if (name.empty()) {
      Log::Warning(std::string(kTag) + "JoinRoom needs a room name");
      return false;
    }
    if (!ReadyForRoom("JoinRoom")) return false;
    SetState(ClientState::Joining);
    outbox_.push_back(JoinRoomOp{name, nick_, localProps_, ticket_});
    return true;
  }
  bool JoinRandomRoom() override {
    if (!ReadyForRoom("JoinRandomRoom")) return false;
    SetState(ClientState::Joining);
    outbox_.push_back(JoinRoomOp{"", nick_, localProps_, ""});
    return true;
  }
  // The room is gone locally when this returns, while the state stays Leaving until the hub's
  // LeftRoomMsg is handled. Room records that arrive in between are ignored, since Handle checks
  // room_.
  bool LeaveRoom(bool becomeInactive) override {
    if (!room_) {
      Log::Warning(std::string(kTag) + "LeaveRoom while not in a room");
      return false;
    }
    outbox_.push_back(LeaveRoomOp{becomeInactive});
    // Submits without waiting for the send rate, so records queued earlier in the room go out
    // ahead of the leave request and in order.
    Flush();
    ClearRoom();
    SetState(ClientState::Leaving);
    return true;
  }
  const RoomInfo* CurrentRoom() const override { return room_ ? &*room_ : nullptr; }
  bool SetRoomOpen(bool open) override {
    if (!RequireMaster("SetRoomOpen")) return false;
    outbox_.push_back(SetOpenOp{open});
    return true;
  }

  // ---- properties

  bool SetRoomProperties(const Properties& changes) override {
    if (!room_) {
      Log::Warning(std::string(kTag) + "Room properties can only be set in a room");
      return false;
    }
    if (std::string why = CheckProperties(changes); !why.empty()) {
      Log::Warning(std::string(kTag) + "Room properties refused: " + why);
      return false;
    }
    // Target 0 stands for the room itself; any other target is a member's actor number.
    // HandleRecord makes the same distinction.
    outbox_.push_back(Record(PropertyChangeRecord{localActor_, 0, changes}));
    return true;
  }
  bool SetLocalPlayerProperties(const Properties& changes) override {
    if (std::string why = CheckProperties(changes); !why.empty()) {
      Log::Warning(std::string(kTag) + "Player properties refused: " + why);
      return false;
    }
    if (!room_) {
      // Outside a room the change applies at once and travels with the next create or join. Inside
      // one, localProps_ changes only when the record comes back through HandleRecord.
      Merge(localProps_, changes);
      // A join already on its way carries the old values: send these after it.
      if (state_ == ClientState::Joining) Merge(pendingProps_, changes, true);
      return true;
    }
    outbox_.push_back(Record(PropertyChangeRecord{localActor_, localActor_, changes}));
    return true;
  }
  const Properties& LocalPlayerProperties() const override { return localProps_; }

  // ---- members

  const Player* LocalPlayer() const override { return GetPlayer(localActor_); }
  const Player* MasterClient() const override { return GetPlayer(master_); }
  bool IsMasterClient() const override { return room_ && master_ == localActor_; }
  // Ordered by actor number, as the map is. The pointers lead into map nodes, so they survive
  // other members coming and going, but not the member's own departure or the end of the room.
  std::vector<const Player*> PlayerList() const override {
    std::vector<const Player*> out;
    out.reserve(players_.size());
    for (const auto& [a, p] : players_) out.push_back(&p);
    return out;
  }
  const Player* GetPlayer(int actor) const override {
    auto it = players_.find(actor);
    return it == players_.end() ? nullptr : &it->second;
  }
  // Only asks for the switch. master_ keeps its value until SwitchMaster handles the record, so
  // IsMasterClient stays true right after this call.
  bool SetMasterClient(int actor) override {
    if (!RequireMaster("SetMasterClient")) return false;
    if (actor == localActor_ || !players_.contains(actor)) {
      Log::Warning(std::string(kTag) + "SetMasterClient: member " + std::to_string(actor) +
                   " can't become master");
      return false;
    }
    outbox_.push_back(Record(MasterSwitchRecord{localActor_, actor}));
    return true;
  }

  // ---- events

  bool RaiseEvent(int code, ValueArray payload, RaiseEventOptions options) override {
    if (code < 0 || code > kMaxGameEventCode) {
      Log::Warning(std::string(kTag) + "Event code " + std::to_string(code) + " refused (0 to " +
                   std::to_string(kMaxGameEventCode) + ")");
      return false;
    }
    if (std::string why = CheckArray(payload, ValueUse::Payload); !why.empty()) {
      Log::Warning(std::string(kTag) + "Event " + std::to_string(code) + " refused: " + why);
      return false;
    }
    if (!room_) {
      Log::Warning(std::string(kTag) + "Event " + std::to_string(code) + " raised outside a room");
      return false;
    }
    outbox_.push_back(Record(EventRecord{localActor_, static_cast<std::uint8_t>(code), options.receivers,
                                         options.caching, std::move(payload)}));
    return true;
  }

  // ---- network objects

  GameObject* Instantiate(const std::string& path, const engine::Vector3& position,
                          const engine::Quaternion& rotation, ValueArray data) override {
    return Create(path, position, rotation, std::move(data), false);
  }
  GameObject* InstantiateRoomObject(const std::string& path, const engine::Vector3& position,
                                    const engine::Quaternion& rotation, ValueArray data) override {
    return Create(path, position, rotation, std::move(data), true);
  }

  bool Destroy(GameObject* object) override {
    NetworkView* view = object ? object->GetComponent<NetworkView>() : nullptr;
    if (!view || view->host_ != this || view->viewId_ == 0) {
      Log::Warning(std::string(kTag) + "Destroy of " + engine::Object::ToString(object) +
                   ", which is not a network object of this client");
      return false;
    }
    // The owner, the master and the current controller may each destroy an object.
    int controller = ControllerOf(*view);
    if (view->owner_ != localActor_ && master_ != localActor_ && controller != localActor_) {
      Log::Warning(std::string(kTag) + "Destroy of object " + std::to_string(view->viewId_) +
                   " refused: neither its owner nor the master");
      return false;
    }
    int id = view->viewId_;
    // Unregistered before it is destroyed, so a DestroyRecord for the same id that arrives later
    // finds no entry and is ignored.
    views_.erase(id);
    view->host_ = nullptr;
    engine::Object::Destroy(object);
    outbox_.push_back(Record(DestroyRecord{localActor_, id}));
    return true;
  }

  NetworkView* GetView(int viewId) const override {
    auto it = views_.find(viewId);
    // The entry is a weak reference, so this also gives null for an object that was destroyed
    // without going through Destroy. WriteStreams later removes such entries.
    return it == views_.end() ? nullptr : it->second.Get();
  }
  void SetObjectFactory(ObjectFactory factory) override { factory_ = std::move(factory); }

  // ---- time, rates, scenes

  double Time() const override {
    // With a session this is the hub's time, the base of the send times put into records. It may
    // differ from clock_, so don't compare the two.
    if (session_ && session_->hub) return session_->hub->Now();
    return clock_->Now();
  }
  int GetPing() const override {
    // A value set by hand wins, then the hub's own measurement. Otherwise the ping is the
    // simulated round trip in milliseconds: a latency of 0.05 s each way gives 0.05 * 2000 = 100.
    if (ping_ >= 0) return ping_;
    if (session_ && session_->hub && session_->hub->MeasuredPing() >= 0) return session_->hub->MeasuredPing();
    return static_cast<int>(std::lround(latency_ * 2000.0));
  }
  int SendRate() const override { return sendRate_; }
  // The lower bound of 1 also protects NextTick, which divides by the rate.
  void SetSendRate(int perSecond) override { sendRate_ = std::clamp(perSecond, 1, 1000); }
  int SerializationRate() const override { return serializationRate_; }
  void SetSerializationRate(int perSecond) override { serializationRate_ = std::clamp(perSecond, 1, 1000); }
  bool AutomaticallySyncScene() const override { return syncScene_; }
  void SetAutomaticallySyncScene(bool sync) override { syncScene_ = sync; }

  // The local load starts in every case. The other members are told only if this client is the
  // master in a room with scene sync on.
  void LoadLevel(const std::string& scene) override {
    if (room_ && syncScene_ && IsMasterClient())
      outbox_.push_back(Record(SceneLoadRecord{localActor_, scene}));
    StartLoad(scene);
  }
  bool IsLoadingLevel() const override { return loading_; }
  void SetSceneLoader(SceneLoader loader) override { sceneLoader_ = std::move(loader); }

  // ---- callbacks

  RealtimeEvents& Events() override { return events_; }

  void AddCallbackTarget(RealtimeCallbacks* target) override {
    if (!target) return;
    // Entries of dead engine objects go first: a new target may sit at the address of a dead one,
    // and the duplicate check below would then wrongly refuse it.
    std::erase_if(targets_, [](const Target& t) { return t.owned && !t.life.IsAlive(); });
    for (const Target& t : targets_)
      if (t.cb == target) return;
    // The lifetime can be tracked only for targets that are engine objects. Any other target has
    // to be removed with RemoveCallbackTarget before it dies.
    const auto* object = dynamic_cast<const engine::Object*>(target);
    targets_.push_back({target, engine::WeakRef<const engine::Object>(object), object != nullptr,
                        realtime::Listen(events_, target)});
  }
  void RemoveCallbackTarget(RealtimeCallbacks* target) override {
    // Erasing the entry destroys its ScopedConnection, which is what ends the target's
    // subscriptions.
    std::erase_if(targets_, [&](const Target& t) { return t.cb == target; });
  }

  // ---- servicing

  void Service() override {
    ++serviceCount_;
    PumpHub();
    // A load that completes at once still blocks messages until a later Service, so those meant
    // for the new scene aren't handled in the same call that began the load.
    if (loading_ && loadDone_ && serviceCount_ > loadStartService_) loading_ = false;
    double now = clock_->Now();
    // loading_ is tested on each pass because a handled message can itself start a scene load. The
    // rest of the queue then waits, in order, until the load is over.
    while (!inbound_.empty() && !loading_) {
      if (inbound_.front().at > now && !offline_) break;
      // Taken out of the queue before it is handled: a handler may call Disconnect, which clears
      // inbound_ and would otherwise destroy the message in use.
      Downstream msg = std::move(inbound_.front().msg);
      inbound_.pop_front();
      Handle(msg);
    }
    // Streams are written before the send check below, so fresh values can leave in this same
    // call.
    if (room_ && !loading_ && now >= nextSerialize_) {
      nextSerialize_ = NextTick(nextSerialize_, now, serializationRate_);
      WriteStreams();
    }
    // An empty outbox leaves nextSend_ alone, so the first operation after a quiet spell goes out
    // in the next Service. Offline mode ignores the send rate.
    if ((offline_ || now >= nextSend_) && !outbox_.empty()) {
      nextSend_ = NextTick(nextSend_, now, sendRate_);
      Flush();
      // Lets the hub act on what was just submitted. Replies it delivers now wait in inbound_ for
      // the next Service.
      PumpHub();
    }
  }

  void SetSimulatedLatency(double seconds) override { latency_ = std::max(0.0, seconds); }
  void SetPing(int milliseconds) override { ping_ = milliseconds; }

  // Unlike Disconnect, this drops the queued operations unsent and submits no closing request, as
  // a broken line would. It has no effect in offline mode.
  void SimulateConnectionLoss() override {
    if (!session_ || !session_->live || offline_) return;
    if (session_->hub) session_->hub->Detach(session_->conn);
    session_->hub = nullptr;
    session_->live = false;
    session_ = nullptr;
    outbox_.clear();
    inbound_.clear();
    ClearRoom();
    Push(DisconnectedMsg{DisconnectCause::ClientTimeout});
  }

  // ---- ViewHost

  int ControllerOf(const NetworkView& view) const override {
    if (!room_) return 0;
    if (view.owner_ != 0 && players_.contains(view.owner_)) return view.owner_;
    return master_;
  }
  // Gives -1 outside a room, because ControllerOf gives 0 there and the two must not compare
  // equal.
  int LocalActorNumber() const override { return room_ ? localActor_ : -1; }
  bool SendCall(NetworkView& view, std::string_view method, RpcTarget target, ValueArray args) override {
    if (!room_) {
      Log::Warning(std::string(kTag) + "Remote call \"" + std::string(method) + "\" outside a room");
      return false;
    }
    CallRecord call{localActor_, view.viewId_, std::string(method), target, Time(), std::move(args)};
    if (std::string why = CheckRecord(call); !why.empty()) {
      Log::Warning(std::string(kTag) + "Remote call \"" + std::string(method) + "\" refused: " + why);
      return false;
    }
    outbox_.push_back(Record(std::move(call)));
    return true;
  }
  IRealtimeClient& Client() override { return *this; }

  // ---- from the session

  void Arrive(Session* s, Downstream msg) {
    // Anything from a session other than the current live one is dropped, so late messages from an
    // old connection can't reach a new one.
    if (s != session_ || !s->live) return;
    // A message is never due before the one ahead of it, even if the latency drops. One arriving
    // at 10.0 with latency 0.5 is due at 10.5; if the latency then becomes 0, one arriving at 10.1
    // is due at 10.5 too, not 10.1.
    double at = std::max(clock_->Now() + latency_, lastDelivery_);
    lastDelivery_ = at;
    inbound_.push_back(Pending{at, std::move(msg)});
  }
  void Gone(Session* s) {
    // Compared before Dropped clears s->hub. With the online hub forgotten, a later connect ends
    // in ExceptionOnConnect.
    if (s->hub == onlineHub_) onlineHub_ = nullptr;
    Dropped(s, DisconnectCause::DisconnectByServerLogic);
  }
  // The connection ended; the hub takes new ones, so a later connect works.
  void Dropped(Session* s, DisconnectCause cause) {
    // Cleared even for a session that is no longer current, so the destructor won't detach a
    // connection that has already ended.
    s->hub = nullptr;
    if (s != session_ || !s->live) return;
    s->live = false;
    session_ = nullptr;
    outbox_.clear();
    inbound_.clear();
    ClearRoom();
    Push(DisconnectedMsg{cause});
  }

 private:
  struct Pending {
    double at;
    Downstream msg;
  };
  struct Target {
    RealtimeCallbacks* cb;
    engine::WeakRef<const engine::Object> life;
    bool owned;
    engine::ScopedConnection connection;
  };

  // Steps from the previous due time, so small delays don't add up, but skips missed ticks instead
  // of catching up. At rate 10 and due 1.00, a call at 1.02 gives 1.10, while a call at 1.25 gives
  // 1.35.
  static double NextTick(double due, double now, int rate) {
    double step = 1.0 / rate;
    due += step;
    return due <= now ? now + step : due;
  }

  Player* Local() {
    auto it = players_.find(localActor_);
    return it == players_.end() ? nullptr : &it->second;
  }

  // keepNulls: for a change still to be sent, where a null removes the key.
  static void Merge(Properties& into, const Properties& changes, bool keepNulls = false) {
    // A null value deletes its key: merging {a: null, c: 3} into {a: 1, b: 2} leaves {b: 2, c: 3}.
    // With keepNulls the result is {a: null, b: 2, c: 3}, so the deletion can still be sent.
    for (const auto& [k, v] : changes) {
      if (std::holds_alternative<std::monostate>(v) && !keepNulls) into.erase(k);
      else into[k] = v;
    }
  }

  void SetState(ClientState s) {
    if (s == state_) return;
    ClientState prev = state_;
    // Stored before the event is raised, so a handler that reads State or starts an operation sees
    // the new state.
    state_ = s;
    Raise(events_.StateChanged, prev, s);
  }

  bool ReadyForRoom(const char* what) {
    if (state_ != ClientState::ConnectedToMaster) {
      Log::Warning(std::string(kTag) + what + " refused in state " + std::string(ToString(state_)));
      return false;
    }
    return true;
  }
  bool RequireMaster(const char* what) {
    if (!IsMasterClient()) {
      Log::Warning(std::string(kTag) + what + " refused: this client is not the master");
      return false;
    }
    return true;
  }

  // A failing handler is logged; the others still run.
  template <class... A, class... B>
  void Raise(engine::Event<A...>& event, B&&... args) {
    event.Raise(
        [](std::exception_ptr e) {
          try {
            std::rethrow_exception(e);
          } catch (const std::exception& x) {
            Log::Error(std::string(kTag) + "A callback failed: " + x.what());
          } catch (...) {
            Log::Error(std::string(kTag) + "A callback failed");
          }
        },
        std::forward<B>(args)...);
  }

  void EndOffline() {
    offline_ = false;
    // Sessions on the offline hub must lose their pointer before the hub is freed, since the
    // client's destructor detaches through it.
    for (auto& s : sessions_)
      if (s->hub == offlineHub_.get()) s->hub = nullptr;
    offlineHub_.reset();
  }

  void OpenSession(HubPort* hub) {
    auto s = std::make_unique<Session>();
    s->owner = this;
    s->hub = hub;
    s->conn = hub->Attach(s.get());
    session_ = s.get();
    sessions_.push_back(std::move(s));
    // The old session's times must not hold back the new one: lastArrival_ and lastDelivery_ are
    // lower bounds, and the new hub may count time from another start.
    lastArrival_ = 0.0;
    lastDelivery_ = 0.0;
    nextSend_ = 0.0;
    nextSerialize_ = 0.0;
    region_ = hub->Region();
  }

  // Sends what is queued, then the closing request, and forgets the session.
  void CloseSession(Upstream closing) {
    if (!session_) return;
    outbox_.push_back(std::move(closing));
    Flush();
    // The session's hub pointer stays set on purpose: the session is still attached, and the
    // destructor uses the pointer to detach it.
    session_->live = false;
    session_ = nullptr;
    inbound_.clear();
    ClearRoom();
  }

  void Flush() {
    if (!session_ || !session_->hub) {
      // With no hub to take them, queued operations are discarded, so they can't leak into a later
      // session.
      outbox_.clear();
      return;
    }
    if (outbox_.empty()) return;
    // This due time is on the hub's clock, unlike those in inbound_. As in Arrive, the lower bound
    // keeps operations in order when the latency is reduced.
    double at = std::max(session_->hub->Now() + latency_, lastArrival_);
    lastArrival_ = at;
    // Moved out before the loop, because a hub may call back during Submit and cause new
    // operations to be queued or the queue to be cleared.
    std::vector<Upstream> out = std::move(outbox_);
    outbox_.clear();
    for (Upstream& op : out) session_->hub->Submit(session_->conn, std::move(op), at);
  }

  void PumpHub() {
    if (onlineHub_ && !offline_) onlineHub_->Pump();
    if (offlineHub_) offlineHub_->Pump();
  }

  // For messages the client makes itself. They skip the simulated latency, but still queue behind
  // whatever is already waiting.
  void Push(Downstream msg) { inbound_.push_back(Pending{clock_->Now(), std::move(msg)}); }

  // Leaving a room takes its objects with it.
  void ClearRoom() {
    // The map is emptied before any object is destroyed, so code run by the destruction finds no
    // views here and can't alter the map being walked.
    std::unordered_map<int, engine::WeakRef<NetworkView>> views = std::move(views_);
    views_.clear();
    for (auto& [id, v] : views)
      if (NetworkView* view = v.Get()) {
        view->host_ = nullptr;
        engine::Object::Destroy(view->GetGameObject());
      }
    room_.reset();
    players_.clear();
    master_ = 0;
    localActor_ = 0;
    // Also lifts the hold on inbound_. Otherwise a DisconnectedMsg pushed during a scene load
    // would wait for that load to finish.
    loading_ = false;
  }

  // ---- creating objects

  GameObject* Build(const std::string& path, const engine::Vector3& pos, const engine::Quaternion& rot) {
    GameObject* go = nullptr;
    try {
      // A factory replaces prefab loading altogether: if it returns null, the prefab of that path
      // is not tried.
      if (factory_) {
        go = factory_(path, pos, rot);
      } else if (engine::Prefab* prefab = engine::Resources::LoadPrefab(path)) {
        go = engine::Object::Instantiate(prefab, pos, rot);
      }
    } catch (const std::exception& e) {
      Log::Error(std::string(kTag) + "Building \"" + path + "\" failed: " + e.what());
      go = nullptr;
    }
    if (!go) Log::Error(std::string(kTag) + "No object could be built from \"" + path + "\"");
    return go;
  }

  void SetUp(GameObject* go, int id, int owner, int creator, ValueArray data, const MessageInfo& info) {
    NetworkView* view = go->GetComponent<NetworkView>();
    if (!view) view = go->AddComponent<NetworkView>();
    view->host_ = this;
    view->viewId_ = id;
    view->owner_ = owner;
    view->creator_ = creator;
    view->data_ = std::move(data);
    view->FindObservers();
    // Registered and filled in before the callbacks below run, so they can already look the view
    // up by id and read its owner and data. A callback that throws is logged and doesn't stop the
    // others.
    views_[id] = engine::WeakRef<NetworkView>(view);
    MessageInfo withView = info;
    withView.view = view;
    for (NetworkInstantiated* c : go->GetComponents<NetworkInstantiated>()) {
      try {
        c->OnNetworkInstantiate(withView);
      } catch (const std::exception& e) {
        Log::Error(std::string(kTag) + "Creation callback on '" + go->Name() + "' failed: " + e.what());
      }
    }
  }

  GameObject* Create(const std::string& path, const engine::Vector3& pos, const engine::Quaternion& rot,
                     ValueArray data, bool roomObject) {
    const char* what = roomObject ? "InstantiateRoomObject" : "Instantiate";
    if (!room_) {
      Log::Error(std::string(kTag) + what + " of \"" + path + "\" outside a room");
      return nullptr;
    }
    if (roomObject && !IsMasterClient()) {
      Log::Error(std::string(kTag) + what + " of \"" + path + "\" refused: only the master creates room objects");
      return nullptr;
    }
    InstantiateRecord rec{localActor_, 0, roomObject ? 0 : localActor_, path, pos, rot, Time(), std::move(data)};
    // Checked while the view id is still 0, so that a refused or failed creation uses up no id and
    // builds nothing.
    if (std::string why = CheckRecord(rec); !why.empty()) {
      Log::Error(std::string(kTag) + what + " of \"" + path + "\" refused: " + why);
      return nullptr;
    }
    // Keeps the counter below kViewIdsPerActor, or ids would run into the next member's range.
    if (nextView_ + 1 >= RoomHub::kViewIdsPerActor) {
      Log::Error(std::string(kTag) + what + " refused: this member has used all its object ids");
      return nullptr;
    }
    GameObject* go = Build(path, pos, rot);
    if (!go) return nullptr;
    // The id holds its creator. Were kViewIdsPerActor 1000, member 3's first object would get 3 *
    // 1000 + 1 = 3001, and receivers get the creator back from 3001 / 1000 = 3.
    rec.viewId = localActor_ * RoomHub::kViewIdsPerActor + ++nextView_;
    // Has to come before the record is moved into the outbox, since it reads the id, owner, data
    // and send time from it.
    SetUp(go, rec.viewId, rec.owner, localActor_, rec.data, MessageInfo{localActor_, rec.sentTime, nullptr});
    outbox_.push_back(Record(std::move(rec)));
    return go;
  }

  // ---- scene loads

  void StartLoad(const std::string& scene) {
    std::shared_ptr<engine::AsyncOperation> op;
    try {
      op = sceneLoader_ ? sceneLoader_(scene) : engine::SceneManager::LoadScene(scene);
    } catch (const std::exception& e) {
      Log::Error(std::string(kTag) + "Loading \"" + scene + "\" failed: " + e.what());
    }
    if (!op) {
      Log::Error(std::string(kTag) + "Scene \"" + scene + "\" could not be loaded");
      return;
    }
    // These fields are set before OnCompleted is called, since an operation that is already
    // finished may run its handler at once, and loadDone_ must not be reset after that.
    loading_ = true;
    loadDone_ = false;
    loadStartService_ = serviceCount_;
    // Only the newest load counts: if a second one starts before the first completes, the first
    // one's handler finds a different token and does nothing. The alive_ flag covers a completion
    // that comes after the client is gone.
    int token = ++loadToken_;
    std::weak_ptr<bool> alive = alive_;
    op->OnCompleted([this, alive, token] {
      if (alive.expired() || !*alive.lock() || token != loadToken_) return;
      loadDone_ = true;
    });
  }

  // ---- inbound

  void Handle(Downstream& msg) {
    std::visit(
        [&](auto& m) {
          using T = std::decay_t<decltype(m)>;
          if constexpr (std::is_same_v<T, ConnectedMsg>) {
            region_ = m.region;
            SetState(ClientState::ConnectedToMaster);
            Raise(events_.ConnectedToMaster);
          } else if constexpr (std::is_same_v<T, RoomEnteredMsg>) {
            Enter(m);
          } else if constexpr (std::is_same_v<T, OpFailedMsg>) {
            // These changes are already merged into localProps_, so the next attempt carries them
            // with the join itself.
            pendingProps_.clear();
            // Back to ConnectedToMaster before the event is raised, so a failure handler can try
            // another room right away.
            SetState(ClientState::ConnectedToMaster);
            switch (m.op) {
              case Operation::CreateRoom: Raise(events_.CreateRoomFailed, m.code, m.message); break;
              case Operation::JoinRoom: Raise(events_.JoinRoomFailed, m.code, m.message); break;
              case Operation::JoinRandomRoom: Raise(events_.JoinRandomFailed, m.code, m.message); break;
            }
          } else if constexpr (std::is_same_v<T, LeftRoomMsg>) {
            SetState(ClientState::ConnectedToMaster);
            Raise(events_.LeftRoom);
            Raise(events_.ConnectedToMaster);
          } else if constexpr (std::is_same_v<T, DisconnectedMsg>) {
            ClearRoom();
            SetState(ClientState::Disconnected);
            Raise(events_.Disconnected, m.cause);
          } else if constexpr (std::is_same_v<T, RoomOpenMsg>) {
            if (room_) room_->options.isOpen = m.open;
          } else {
            if (room_ && m) HandleRecord(*m);
          }
        },
        msg);
  }

  void Enter(RoomEnteredMsg& m) {
    room_ = std::move(m.room);
    localActor_ = m.localActor;
    // localActor_ and master_ must be set before the members are added, because AddPlayer derives
    // each player's flags from them.
    master_ = room_->masterClientId;
    nextView_ = 0;
    players_.clear();
    for (const JoinRecord& j : m.members) AddPlayer(j);
    // Takes over the properties the hub holds for this member. Changes made during the join are
    // sent next and show up again when their record returns.
    if (Player* p = Local()) localProps_ = p->customProperties;
    room_->playerCount = static_cast<int>(players_.size());
    if (!pendingProps_.empty()) {
      outbox_.push_back(Record(PropertyChangeRecord{localActor_, localActor_, std::move(pendingProps_)}));
      pendingProps_.clear();
    }
    // The room is complete by now, so handlers can use it. A creator gets CreatedRoom first and
    // JoinedRoom after it.
    SetState(ClientState::Joined);
    if (m.created) Raise(events_.CreatedRoom);
    Raise(events_.JoinedRoom);
    if (syncScene_ && !m.scene.empty() && engine::SceneManager::GetActiveScene().Name() != m.scene)
      StartLoad(m.scene);
  }

  Player& AddPlayer(const JoinRecord& j) {
    Player& p = players_[j.actor];
    p.actorNumber = j.actor;
    p.nickName = j.nickName;
    p.customProperties = j.properties;
    p.isLocal = j.actor == localActor_;
    p.isMasterClient = j.actor == master_;
    return p;
  }

  void HandleRecord(const Record& rec) {
    std::visit(
        [&](const auto& r) {
          using T = std::decay_t<decltype(r)>;
          if constexpr (std::is_same_v<T, PropertyChangeRecord>) {
            if (r.target == 0) {
              Merge(room_->options.customRoomProperties, r.changed);
              Raise(events_.RoomPropertiesUpdate, r.changed);
            } else if (Player* p = Find(r.target)) {
              Merge(p->customProperties, r.changed);
              if (r.target == localActor_) localProps_ = p->customProperties;
              Raise(events_.PlayerPropertiesUpdate, *p, r.changed);
            }
          } else if constexpr (std::is_same_v<T, EventRecord>) {
            EventData ev{r.code, r.sender, r.payload};
            Raise(events_.EventReceived, ev);
          } else if constexpr (std::is_same_v<T, CallRecord>) {
            NetworkView* view = GetView(r.viewId);
            if (!view) {
              Log::Warning(std::string(kTag) + "Remote call \"" + r.method + "\" for unknown object " +
                           std::to_string(r.viewId) + " ignored");
              return;
            }
            RpcCall call{r.method, r.args, MessageInfo{r.sender, r.sentTime, view}};
            try {
              if (!view->Invoke(call))
                Log::Warning(std::string(kTag) + "Remote call \"" + r.method + "\" is not registered on '" +
                             view->Name() + "'; ignored");
            } catch (const std::exception& e) {
              Log::Error(std::string(kTag) + "Remote call \"" + r.method + "\" failed: " + e.what());
            }
          } else if constexpr (std::is_same_v<T, InstantiateRecord>) {
            // An id that is already known is skipped, so a record for an object this client made
            // itself doesn't build a second one.
            if (GetView(r.viewId)) return;
            GameObject* go = Build(r.path, r.position, r.rotation);
            if (!go) return;
            SetUp(go, r.viewId, r.owner, r.viewId / RoomHub::kViewIdsPerActor, r.data,
                  MessageInfo{r.sender, r.sentTime, nullptr});
          } else if constexpr (std::is_same_v<T, DestroyRecord>) {
            auto it = views_.find(r.viewId);
            if (it == views_.end()) return;
            NetworkView* view = it->second.Get();
            views_.erase(it);
            if (view) {
              view->host_ = nullptr;
              engine::Object::Destroy(view->GetGameObject());
            }
          } else if constexpr (std::is_same_v<T, StreamRecord>) {
            ReadStream(r);
          } else if constexpr (std::is_same_v<T, MasterSwitchRecord>) {
            SwitchMaster(r.newMaster);
          } else if constexpr (std::is_same_v<T, SceneLoadRecord>) {
            if (syncScene_) StartLoad(r.scene);
          } else if constexpr (std::is_same_v<T, JoinRecord>) {
            // The handler gets a copy, which stays valid if it leaves the room and players_ is
            // cleared.
            Player copy = AddPlayer(r);
            room_->playerCount = static_cast<int>(players_.size());
            Raise(events_.PlayerEnteredRoom, copy);
          } else if constexpr (std::is_same_v<T, LeaveRecord>) {
            // A member gone for good loses its objects to owner 0. An inactive one stays their
            // owner: the master controls them meanwhile, and control goes back if that actor
            // number joins again.
            if (!r.inactive)
              for (auto& [id, v] : views_)
                if (NetworkView* view = v.Get(); view && view->owner_ == r.actor) view->owner_ = 0;
            auto it = players_.find(r.actor);
            if (it == players_.end()) return;
            // Moved out before the erase, so PlayerLeftRoom can still describe the member while
            // the player list no longer contains it.
            Player gone = std::move(it->second);
            players_.erase(it);
            room_->playerCount = static_cast<int>(players_.size());
            Raise(events_.PlayerLeftRoom, gone);
          }
        },
        rec);
  }

  Player* Find(int actor) {
    auto it = players_.find(actor);
    return it == players_.end() ? nullptr : &it->second;
  }

  void SwitchMaster(int actor) {
    Player* p = Find(actor);
    // An unknown member changes nothing, so master_ keeps its value and no event is raised.
    if (!p) return;
    if (Player* old = Find(master_)) old->isMasterClient = false;
    master_ = actor;
    room_->masterClientId = actor;
    p->isMasterClient = true;
    Player copy = *p;
    Raise(events_.MasterClientSwitched, copy);
  }

  // ---- streams

  void WriteStreams() {
    double sent = Time();
    std::vector<int> dead;
    for (auto& [id, ref] : views_) {
      NetworkView* view = ref.Get();
      if (!view) {
        // Collected and erased after the loop, since erasing here would invalidate the iterator of
        // the range loop.
        dead.push_back(id);
        continue;
      }
      // Only the controller writes an object's stream, so the members don't send competing values
      // for it.
      if (!view->HasObservers() || ControllerOf(*view) != localActor_) continue;
      StreamRecord rec{localActor_, id, sent, {}};
      // Reserves the size of the last stream, to spare the vector growing step by step when a view
      // writes about the same amount each time.
      rec.values.reserve(view->streamSize_);
      NetStream stream = NetStream::ForWriting(rec.values);
      try {
        view->Serialize(stream, MessageInfo{localActor_, sent, view});
      } catch (const std::exception& e) {
        Log::Error(std::string(kTag) + "Writing the stream of '" + view->Name() + "' failed: " + e.what());
        continue;
      }
      // A view that wrote nothing sends no record, so observers can stay silent when they have
      // nothing to tell.
      if (rec.values.empty()) continue;
      view->streamSize_ = rec.values.size();
      if (std::string why = CheckArray(rec.values, ValueUse::Stream); !why.empty()) {
        Log::Error(std::string(kTag) + "Stream of '" + view->Name() + "' refused: " + why);
        continue;
      }
      outbox_.push_back(Record(std::move(rec)));
    }
    for (int id : dead) views_.erase(id);
  }

  void ReadStream(const StreamRecord& r) {
    NetworkView* view = GetView(r.viewId);
    // A stream may still arrive from the previous controller after control has passed to this
    // client. It must not overwrite the state that this client now decides.
    if (!view || ControllerOf(*view) == localActor_) return;
    NetStream stream = NetStream::ForReading(r.values);
    try {
      view->Serialize(stream, MessageInfo{r.sender, r.sentTime, view});
    } catch (const StreamTypeError& e) {
      Log::Error(std::string(kTag) + "Stream record of '" + view->Name() + "' from member " +
                 std::to_string(r.sender) + " refused: " + e.what());
    } catch (const std::exception& e) {
      Log::Error(std::string(kTag) + "Reading the stream of '" + view->Name() + "' failed: " + e.what());
    }
  }

  // ---- state
  // First, so it outlives the sessions attached to it.
  std::unique_ptr<HubPort> ownedHub_;
  // Not owned. It is null when no hub was given or after the hub has gone.
  HubPort* onlineHub_;
  std::unique_ptr<RoomHub> offlineHub_;
  // Closed sessions are kept until the client is destroyed, so a hub that is still attached to one
  // can call it without reaching freed memory.
  std::vector<std::unique_ptr<Session>> sessions_;
  Session* session_ = nullptr;
  std::unique_ptr<engine::RealClock> ownClock_;
  const engine::Clock* clock_ = nullptr;
  engine::ScopedConnection phase_;
  std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);

  ClientState state_ = ClientState::PeerCreated;
  bool offline_ = false;
  std::string nick_;
  std::string ticket_;
  std::string region_;
  // Outlives rooms and connections: ClearRoom leaves it alone, and each create or join sends it.
  Properties localProps_;
  Properties pendingProps_;
  std::optional<RoomInfo> room_;
  std::map<int, Player> players_;
  int localActor_ = 0;
  int master_ = 0;
  // Counts the objects created in the current room; the first gets number 1, so the bare product
  // of actor number and range size is never used as an id.
  int nextView_ = 0;
  std::unordered_map<int, engine::WeakRef<NetworkView>> views_;
  ObjectFactory factory_;
  SceneLoader sceneLoader_;

  std::deque<Pending> inbound_;
  std::vector<Upstream> outbox_;
  double latency_ = 0.0;
  // Negative means that no value was set by hand.
  int ping_ = -1;
  double lastArrival_ = 0.0;
  double lastDelivery_ = 0.0;
  int sendRate_ = 30;
  int serializationRate_ = 10;
  double nextSend_ = 0.0;
  double nextSerialize_ = 0.0;
  bool syncScene_ = false;
  bool loading_ = false;
  bool loadDone_ = false;
  long loadStartService_ = 0;
  long serviceCount_ = 0;
  int loadToken_ = 0;

  RealtimeEvents events_;
  std::vector<Target> targets_;
};

void Session::Deliver(Downstream message) { owner->Arrive(this, std::move(message)); }
void Session::HubGone() { owner->Gone(this); }
void Session::Dropped(DisconnectCause cause) { owner->Dropped(this, cause); }

// The hub is not owned. It must outlive the client or announce its end through HubGone, because
// the client's destructor calls into it.
std::unique_ptr<IRealtimeClient> CreateClient(RoomHub* hub, ClientOptions options) {
  return std::make_unique<HubClient>(hub, nullptr, std::move(options));
}

std::unique_ptr<IRealtimeClient> detail::CreateClientOf(std::unique_ptr<HubPort> hub, ClientOptions options) {
  // The client takes the hub over and destroys it after its sessions, which still need it to
  // detach.
  return std::make_unique<HubClient>(nullptr, std::move(hub), std::move(options));
}

}  // namespace platform::realtime
