/*
 * Sends the Room requests for joining, messaging and finishing a game, and raises four events from
 * "room." and "game." pushes. The hook feeds every push to OnMessageReceived, which matches the
 * type string and raises the event on the shared Events. GameFinish and the "game.finished" push
 * carry the same three fields, place, points and time, but one answers the caller's own request
 * and the other reaches the event's handlers.
 */
#include "server_api/trelk_api_module_room.h"

#include "server_api/trelk_record_reader.h"

namespace server_api {

using server_client::TrelkObject;
using server_client::TrelkObjectPtr;
namespace rt = request_types;

// The lambda holds its own reference to the Events, so it needs no pointer to the module. It is
// built from mEvents, which must therefore be initialized before mHook.
TrelkApiModuleRoom::TrelkApiModuleRoom()
    : mHook([events = mEvents](const std::string& type, const std::string& code, const TrelkObjectPtr& data,
                               std::int32_t) { OnMessageReceived(*events, type, code, data); }) {}

void TrelkApiModuleRoom::OnMessageReceived(Events& events, const std::string& message_type,
                                           const std::string& error_code, const TrelkObjectPtr& data) {
  // At most one of the four tests can match, as each compares the same string with another name.
  // The handler check is part of each test, so a push without a listener is skipped unread.
  if (message_type == "room.left" && events.Left.HasHandlers()) {
    events.Left.Raise(error_code, record::ReadInt(PushData(data), "userID"));
  }
  if (message_type == "room.dead" && events.Dead.HasHandlers()) {
    // The push data is ignored here and for "game.start"; handlers get the error code alone.
    events.Dead.Raise(error_code);
  }
  if (message_type == "game.start" && events.GameStart.HasHandlers()) {
    events.GameStart.Raise(error_code);
  }
  if (message_type == "game.finished" && events.GameFinished.HasHandlers()) {
    const TrelkObject& d = PushData(data);
    // The order is place, points, time. A push with place 2, points 150 and time 63 raises
    // GameFinished(code, 2, 150, 63).
    events.GameFinished.Raise(error_code, record::ReadInt(d, "place"), record::ReadInt(d, "points"),
          record::ReadInt(d, "time"));
  }
}

bool TrelkApiModuleRoom::Join(const std::string& typeID, std::int32_t roomID, JoinCallback callback) {
  static constexpr const rt::RequestType& kReq = rt::Request("Room", "Join");
  return Send(kReq, {typeID, roomID},
              [callback = std::move(callback)](const std::string& code, const TrelkObjectPtr& reply) {
                const TrelkObject& d = ReplyData(std::string(kReq.type), code, reply);
                // Users are unpacked before the callback test, while the state is read only when
                // there is a callback to take it.
                std::vector<RoomJoinUser> users = record::ReadList<RoomJoinUser>(d, "users");
                if (callback) callback(code, record::ReadString(d, "state"), users);
              });
}

// No reply handler is passed, so the caller learns nothing of the server's answer; the return
// value of Send is all there is.
bool TrelkApiModuleRoom::Leave() { return Send(rt::Request("Room", "Leave"), {}, nullptr); }

bool TrelkApiModuleRoom::Broadcast(const std::string& msg, BroadcastCallback callback) {
  static constexpr const rt::RequestType& kReq = rt::Request("Room", "Broadcast");
  return Send(kReq, {msg}, [callback = std::move(callback)](const std::string& code, const TrelkObjectPtr& reply) {
    // The text handed back is the "msg" of the reply, which need not be assumed equal to the one
    // sent.
    if (callback) callback(code, record::ReadString(ReplyData(std::string(kReq.type), code, reply), "msg"));
  });
}

bool TrelkApiModuleRoom::Event(const std::string& actionID, EventCallback callback) {
  return Send(rt::Request("Room", "Event"), {actionID}, CodeOnly(std::move(callback)));
}

bool TrelkApiModuleRoom::GameReady(GameReadyCallback callback) {
  return Send(rt::Request("Room", "GameReady"), {}, CodeOnly(std::move(callback)));
}

bool TrelkApiModuleRoom::GameFinish(std::int32_t targetID, std::int32_t time, std::int32_t points,
                                    GameFinishCallback callback) {
  static constexpr const rt::RequestType& kReq = rt::Request("Room", "GameFinish");
  // The request takes time before points, while the callback below gets points before time. Both
  // are integers, so mixing them up would compile without a word.
  return Send(kReq, {targetID, time, points},
              [callback = std::move(callback)](const std::string& code, const TrelkObjectPtr& reply) {
                if (!callback) return;
                const TrelkObject& d = ReplyData(std::string(kReq.type), code, reply);
                // All three values are read from the reply; the lambda doesn't keep the time and
                // points that were sent.
                callback(code, record::ReadInt(d, "place"), record::ReadInt(d, "points"), record::ReadInt(d, "time"));
              });
}

bool TrelkApiModuleRoom::GameSetOwner(GameSetOwnerCallback callback) {
  return Send(rt::Request("Room", "GameSetOwner"), {}, CodeOnly(std::move(callback)));
}

}  // namespace server_api
