/*
 * Bridges the event set to a callback object: every event gets a handler that calls the matching
 * method on the target, and the connections are folded into one.
 */
#include "platform/realtime/realtime_callbacks.h"

#include <memory>
#include <vector>

#include "platform/engine/object.h"

namespace platform::realtime {

engine::Connection Listen(RealtimeEvents& events, RealtimeCallbacks* target) {
  if (!target) return {};
  // A cross-cast: it succeeds only when the target's full type also derives from Object.
  const auto* object = dynamic_cast<const engine::Object*>(target);
  const engine::WeakRef<const engine::Object> life(object);
  // Tells a plain target from a destroyed object, which the weak reference alone cannot. A plain
  // target is called with no life check, so it must outlive the connection.
  const bool owned = object != nullptr;
  std::vector<engine::Connection> connections;
  auto on = [&](auto& event, auto method) {
    connections.push_back(event.Connect([target, life, owned, method](auto&&... args) {
      if (!owned || life.IsAlive()) (target->*method)(args...);
    }));
  };
  using C = RealtimeCallbacks;
  // An event added to RealtimeEvents reaches targets only once it is paired here too.
  on(events.StateChanged, &C::OnClientStateChanged);
  on(events.ConnectedToMaster, &C::OnConnectedToMaster);
  on(events.Disconnected, &C::OnDisconnected);
  on(events.CreatedRoom, &C::OnCreatedRoom);
  on(events.CreateRoomFailed, &C::OnCreateRoomFailed);
  on(events.JoinedRoom, &C::OnJoinedRoom);
  on(events.JoinRoomFailed, &C::OnJoinRoomFailed);
  on(events.JoinRandomFailed, &C::OnJoinRandomFailed);
  on(events.LeftRoom, &C::OnLeftRoom);
  on(events.PlayerEnteredRoom, &C::OnPlayerEnteredRoom);
  on(events.PlayerLeftRoom, &C::OnPlayerLeftRoom);
  on(events.MasterClientSwitched, &C::OnMasterClientSwitched);
  on(events.RoomPropertiesUpdate, &C::OnRoomPropertiesUpdate);
  on(events.PlayerPropertiesUpdate, &C::OnPlayerPropertiesUpdate);
  on(events.EventReceived, &C::OnEvent);
  // The event handlers are held weakly: a client gone first leaves nothing
  // to drop.
  return engine::Connection([connections = std::move(connections)]() mutable {
    for (auto& c : connections) c.Disconnect();
  });
}

}  // namespace platform::realtime
