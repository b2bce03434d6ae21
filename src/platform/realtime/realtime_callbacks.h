#pragma once

#include <string>

#include "platform/engine/event.h"
#include "platform/realtime/types.h"

namespace platform::realtime {

// Override what you need and register with IRealtimeClient::Listen (kept in
// the owner's Subscriptions) or AddCallbackTarget.
// Everything arrives on the main thread while the client is serviced (once a
// frame, after Update). A target that is an engine object (a component) is
// skipped and dropped once destroyed; any other target must remove itself.
class RealtimeCallbacks {
 public:
  virtual ~RealtimeCallbacks() = default;

  virtual void OnClientStateChanged(ClientState /*previous*/, ClientState /*current*/) {}
  virtual void OnConnectedToMaster() {}
  virtual void OnDisconnected(DisconnectCause /*cause*/) {}

  virtual void OnCreatedRoom() {}
  virtual void OnCreateRoomFailed(ErrorCode /*code*/, const std::string& /*message*/) {}
  virtual void OnJoinedRoom() {}
  virtual void OnJoinRoomFailed(ErrorCode /*code*/, const std::string& /*message*/) {}
  virtual void OnJoinRandomFailed(ErrorCode /*code*/, const std::string& /*message*/) {}
  virtual void OnLeftRoom() {}

  virtual void OnPlayerEnteredRoom(const Player& /*player*/) {}
  // `player` has just left (or gone inactive) and is no longer listed.
  virtual void OnPlayerLeftRoom(const Player& /*player*/) {}
  virtual void OnMasterClientSwitched(const Player& /*newMaster*/) {}

  // Every member, the setter included, hears each change once the hub has
  // applied it.
  virtual void OnRoomPropertiesUpdate(const Properties& /*changed*/) {}
  virtual void OnPlayerPropertiesUpdate(const Player& /*target*/, const Properties& /*changed*/) {}

  // Room events with codes 0 to 199.
  virtual void OnEvent(const EventData& /*event*/) {}
};

// The same notifications as events, for code that prefers a handler and a
// scoped connection to a callback target.
struct RealtimeEvents {
  template <class... A>
  using Event = engine::Event<A...>;
  Event<ClientState, ClientState> StateChanged;
  Event<> ConnectedToMaster;
  Event<DisconnectCause> Disconnected;
  Event<> CreatedRoom;
  Event<ErrorCode, const std::string&> CreateRoomFailed;
  Event<> JoinedRoom;
  Event<ErrorCode, const std::string&> JoinRoomFailed;
  Event<ErrorCode, const std::string&> JoinRandomFailed;
  Event<> LeftRoom;
  Event<const Player&> PlayerEnteredRoom;
  Event<const Player&> PlayerLeftRoom;
  Event<const Player&> MasterClientSwitched;
  Event<const Properties&> RoomPropertiesUpdate;
  Event<const Player&, const Properties&> PlayerPropertiesUpdate;
  Event<const EventData&> EventReceived;
};

// Makes `target`'s methods handlers of `events`; the one connection drops
// them all. A target that is an engine object is skipped once destroyed.
[[nodiscard]] engine::Connection Listen(RealtimeEvents& events, RealtimeCallbacks* target);

}  // namespace platform::realtime
