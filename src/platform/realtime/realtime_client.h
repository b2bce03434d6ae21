#pragma once

#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/engine/quaternion.h"
#include "platform/engine/scene_manager.h"
#include "platform/engine/vector3.h"
#include "platform/realtime/network_view.h"
#include "platform/realtime/realtime_callbacks.h"
#include "platform/realtime/types.h"
#include "platform/realtime/value.h"

namespace platform::engine {
class Clock;
class GameObject;
}  // namespace platform::engine

namespace platform::realtime {

class RoomHub;

// Builds a network object from its template path; nullptr when it cannot.
// The game's hook runs its injection here too, so the object is complete
// before the client sets up its view and calls the creation callbacks.
// Default: the template registered under the path, instantiated there.
using ObjectFactory = std::function<engine::GameObject*(
    const std::string& path, const engine::Vector3& position, const engine::Quaternion& rotation)>;
// Starts loading a scene that replaces the loaded ones. Default: the scene
// manager's single load.
using SceneLoader = std::function<std::shared_ptr<engine::AsyncOperation>(const std::string& scene)>;

// The realtime room service as game code sees it. Main thread only.
//
// Flow: ConnectUsingSettings() -> OnConnectedToMaster; CreateRoom/JoinRoom/
// JoinRandomRoom -> OnJoinedRoom or On...Failed(code, message); in the room,
// properties, events, remote calls (NetworkView::RPC), network objects
// (Instantiate, InstantiateRoomObject, Destroy) and state streams
// (StreamObserver) travel through the hub; LeaveRoom -> OnLeftRoom and, back
// on the master server, OnConnectedToMaster again; Disconnect ->
// OnDisconnected(DisconnectByClientLogic).
//
// Offline mode makes the local member the master of a local room: events,
// calls, objects, properties and scene loads work; "others" reaches nobody.
//
// Everything inbound is queued and delivered by Service(), which the client
// runs once a frame after Update when created with an engine running.
// Outbound traffic leaves at the send rate; streams are written at the
// serialisation rate. While a synchronised scene loads, inbound traffic is
// held until the new scene's objects have started.
//
// In game code, for example:
//   // a loader: create or join, hear the outcome
//   subscriptions_ += client.Listen(this);  // this: a component deriving RealtimeCallbacks
//   client.CreateRoom(name, options);  // -> OnJoinedRoom / OnCreateRoomFailed(code, message)
//   // the race protocol: events by code, sender checked on receipt
//   client.RaiseEvent(4, {carName, true}, {ReceiverGroup::Others});
//   void OnEvent(const EventData& e) override { if (e.sender == masterNumber) ... }
//   // a car: spawned with creation data, calls by name, a state stream
//   GameObject* car = client.Instantiate("NorvanPrefabs/CarVariants/Car X", pos, rot, {name, slot});
//   view->RegisterRpc("Boost", this, &CarController::Boost);
//   view->RPC("Boost", RpcTarget::AllViaServer);
//   void OnSerializeView(NetStream& s, const MessageInfo& info) override { s.Serialize(position); }
//   // the waiting room's master takes everyone into the race
//   client.SetAutomaticallySyncScene(true); client.SetRoomOpen(false); client.LoadLevel("RaceScene");
class IRealtimeClient {
 public:
  virtual ~IRealtimeClient() = default;

  // ---- connection
  virtual bool ConnectUsingSettings() = 0;
  virtual void Disconnect() = 0;
  virtual bool OfflineMode() const = 0;
  // On: the master-server callback follows at the next service. Refused
  // while connected online.
  virtual bool SetOfflineMode(bool offline) = 0;
  virtual ClientState State() const = 0;
  virtual bool IsConnected() const = 0;
  // Connected and not in the middle of an operation (connecting, joining, ...).
  virtual bool IsConnectedAndReady() const = 0;
  virtual bool InRoom() const = 0;
  virtual std::string Region() const = 0;
  virtual const std::string& NickName() const = 0;
  // Set before joining; carried into the room.
  virtual void SetNickName(std::string name) = 0;
  // The game server's ticket for the room to be created or joined next: a
  // hub that checks tickets admits no one without one for that room.
  virtual void SetRoomTicket(std::string ticket) = 0;

  // ---- rooms
  // True when the request was accepted for sending, not that it succeeded.
  virtual bool CreateRoom(const std::string& name, const RoomOptions& options) = 0;
  virtual bool JoinRoom(const std::string& name) = 0;
  // Visible and open rooms only.
  virtual bool JoinRandomRoom() = 0;
  // becomeInactive: stay in the room for its member time-to-live.
  virtual bool LeaveRoom(bool becomeInactive = false) = 0;
  // nullptr outside a room.
  virtual const RoomInfo* CurrentRoom() const = 0;
  // Master only.
  virtual bool SetRoomOpen(bool open) = 0;

  // ---- properties (int, double, bool, text; a null value removes a key)
  virtual bool SetRoomProperties(const Properties& changes) = 0;
  // Outside a room the values are kept and carried into the next room.
  virtual bool SetLocalPlayerProperties(const Properties& changes) = 0;
  virtual const Properties& LocalPlayerProperties() const = 0;

  // ---- members
  virtual const Player* LocalPlayer() const = 0;
  virtual const Player* MasterClient() const = 0;
  virtual bool IsMasterClient() const = 0;
  // Active members ordered by member number.
  virtual std::vector<const Player*> PlayerList() const = 0;
  virtual const Player* GetPlayer(int actorNumber) const = 0;
  // Master only: asks the hub to make another member master.
  virtual bool SetMasterClient(int actorNumber) = 0;

  // ---- events: codes 0 to 199; payload of null, bool, int, float, double, text
  virtual bool RaiseEvent(int code, ValueArray payload, RaiseEventOptions options = {}) = 0;

  // ---- network objects
  // Owned by this member; a copy is made on every member, later joiners too.
  virtual engine::GameObject* Instantiate(const std::string& path, const engine::Vector3& position,
                                          const engine::Quaternion& rotation,
                                          ValueArray data = {}) = 0;
  // Master only: owned by the room, controlled by whoever is master.
  virtual engine::GameObject* InstantiateRoomObject(const std::string& path,
                                                    const engine::Vector3& position,
                                                    const engine::Quaternion& rotation,
                                                    ValueArray data = {}) = 0;
  // By the controller (owner or master) only.
  virtual bool Destroy(engine::GameObject* object) = 0;
  virtual NetworkView* GetView(int viewId) const = 0;
  virtual void SetObjectFactory(ObjectFactory factory) = 0;

  // ---- time, rates, scenes
  // Room clock in seconds: the same on all members, monotonic.
  virtual double Time() const = 0;
  // Round trip in milliseconds.
  virtual int GetPing() const = 0;
  virtual int SendRate() const = 0;
  virtual void SetSendRate(int perSecond) = 0;
  virtual int SerializationRate() const = 0;
  virtual void SetSerializationRate(int perSecond) = 0;
  virtual bool AutomaticallySyncScene() const = 0;
  virtual void SetAutomaticallySyncScene(bool sync) = 0;
  // Loads the scene here; from the master with sync on, every member follows.
  virtual void LoadLevel(const std::string& scene) = 0;
  virtual bool IsLoadingLevel() const = 0;
  virtual void SetSceneLoader(SceneLoader loader) = 0;

  // ---- callbacks (a target's methods are handlers of Events())
  virtual RealtimeEvents& Events() = 0;
  virtual void AddCallbackTarget(RealtimeCallbacks* target) = 0;
  virtual void RemoveCallbackTarget(RealtimeCallbacks* target) = 0;
  // The kept form, for an owner's Subscriptions: the target hears the client
  // until the connection is dropped (each call connects it once more).
  [[nodiscard]] engine::Connection Listen(RealtimeCallbacks* target) {
    return platform::realtime::Listen(Events(), target);
  }

  // ---- servicing and simulation
  // Delivers what is due, writes streams and sends; runs once a frame by itself.
  virtual void Service() = 0;
  // One-way delay of this client's traffic, both directions; order is kept.
  virtual void SetSimulatedLatency(double seconds) = 0;
  // Fixes the reported ping; a negative value reports twice the latency again.
  virtual void SetPing(int milliseconds) = 0;
  // The link drops as if timed out: OnDisconnected(ClientTimeout) here, an
  // inactive or departed member in the room.
  virtual void SimulateConnectionLoss() = 0;
};

struct ClientOptions {
  // nullptr: the running engine's clock (a real clock without one).
  const engine::Clock* clock = nullptr;
  // Service() once a frame after Update, when an engine runs.
  bool serviceEachFrame = true;
  std::string nickName;
  double latencySeconds = 0.0;
};

// A client of `hub` (nullptr: only offline mode works). The hub must outlive
// the client or tell it when it goes.
std::unique_ptr<IRealtimeClient> CreateClient(RoomHub* hub, ClientOptions options = {});
// A client of the hub behind a network endpoint ("ws://host:port/realtime"):
// the network runs on its own thread, and what arrives is handled on the
// main thread when the client is serviced. Offline mode works as above.
std::unique_ptr<IRealtimeClient> CreateNetworkClient(const std::string& url, ClientOptions options = {});

}  // namespace platform::realtime
