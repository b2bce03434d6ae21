#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "server_api/room_join_user.h"
#include "server_api/trelk_api_base.h"
#include "server_client/trelk_event.h"

namespace server_api {

// The race room on the game server: join, leave, broadcast and the race
// events "game.ready", "game.finish" and "game.setOwner", and the pushes
// "room.left", "room.dead", "game.start" and "game.finished". The client
// library holds "room.broadcast" and "room.event" requests until the room is
// joined and drops them when the room dies or a join fails (their callbacks
// are then never called).
class TrelkApiModuleRoom : public TrelkApiBase {
 public:
  using JoinCallback =
      std::function<void(const std::string& errorCode, const std::string& state, const std::vector<RoomJoinUser>& users)>;
  using BroadcastCallback = std::function<void(const std::string& errorCode, const std::string& msg)>;
  using EventCallback = std::function<void(const std::string& errorCode)>;
  using GameReadyCallback = EventCallback;
  using GameFinishCallback = std::function<void(const std::string& errorCode, std::int32_t place,
                                                std::int32_t points, std::int32_t time)>;
  using GameSetOwnerCallback = EventCallback;

  using LeftEvent = server_client::TrelkEvent<const std::string&, std::int32_t>;
  using DeadEvent = server_client::TrelkEvent<const std::string&>;
  using GameStartEvent = server_client::TrelkEvent<const std::string&>;
  using GameFinishedEvent = server_client::TrelkEvent<const std::string&, std::int32_t, std::int32_t, std::int32_t>;
  using LeftHandler = LeftEvent::Handler;                  // errorCode, userID
  using DeadHandler = DeadEvent::Handler;                  // errorCode
  using GameStartHandler = GameStartEvent::Handler;        // errorCode
  using GameFinishedHandler = GameFinishedEvent::Handler;  // errorCode, place, points, time

  TrelkApiModuleRoom();

  LeftEvent& Left() { return mEvents->Left; }
  DeadEvent& Dead() { return mEvents->Dead; }
  GameStartEvent& GameStart() { return mEvents->GameStart; }
  GameFinishedEvent& GameFinished() { return mEvents->GameFinished; }

  bool Join(const std::string& typeID, std::int32_t roomID, JoinCallback callback = {});
  // The reply is not awaited; refused locally ("notReady", nothing sent)
  // while the client knows no room is joined.
  bool Leave();
  bool Broadcast(const std::string& msg, BroadcastCallback callback = {});
  bool Event(const std::string& actionID, EventCallback callback = {});
  bool GameReady(GameReadyCallback callback = {});
  // targetID 0 for the player's own finish; time in milliseconds.
  bool GameFinish(std::int32_t targetID, std::int32_t time, std::int32_t points, GameFinishCallback callback = {});
  bool GameSetOwner(GameSetOwnerCallback callback = {});

 private:
  struct Events {
    LeftEvent Left;
    DeadEvent Dead;
    GameStartEvent GameStart;
    GameFinishedEvent GameFinished;
  };
  static void OnMessageReceived(Events& events, const std::string& message_type, const std::string& error_code,
                                const server_client::TrelkObjectPtr& data);

  std::shared_ptr<Events> mEvents = std::make_shared<Events>();
  MessageHook mHook;
};

}  // namespace server_api
