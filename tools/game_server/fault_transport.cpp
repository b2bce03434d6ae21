/*
 * Passes frames to the logic and, while a request fault is set, changes the answer on its way
 * back. OnFrame decodes the type and id of the request, takes the faults counted for that type,
 * gets the frames from the logic or forms a refusal itself, then finds the sender's reply by its
 * id and drops, doubles or renumbers it. The faults are shared with Edit and Current under one
 * mutex. Frames without a usable id go to the logic untouched.
 */
#include "fault_transport.h"

#include <algorithm>
#include <optional>

#include "request_fields.h"
#include "server_client/message_pack_deserializer.h"

namespace game_server {

using server_client::TrelkObject;
using server_client::TrelkObjectPtr;

namespace {

// The type and id of a frame the logic will answer; nullopt for one it drops.
struct Addressed {
  std::string type;
  std::int32_t id = 0;
};
std::optional<Addressed> AddressOf(std::span<const std::uint8_t> bytes, bool binary) {
  if (!binary) return std::nullopt;
  TrelkObjectPtr message;
  try {
    message = server_client::MessagePackDeserializer::Parse(bytes).AsObject();
  } catch (const std::exception&) {
    return std::nullopt;
  }
  if (!message) return std::nullopt;
  const server_client::TrelkValue* idValue = message->Find("id");
  const auto id = idValue ? AsInteger(*idValue) : std::nullopt;
  // Id 0 belongs to pushes, so a reply to such a frame could not be told apart later.
  if (!id || *id == 0 || !InInt32(*id)) return std::nullopt;
  const std::string* type = (*message)["t"].AsString();
  return Addressed{type ? *type : std::string(), static_cast<std::int32_t>(*id)};
}

// Counts one use of the fault for `key`; false when none is left.
bool Take(std::map<std::string, int>& counts, const std::string& key) {
  auto it = counts.find(key);
  // A used-up entry stays in the map at 0: a count of 2 affects two requests and the third passes.
  if (it == counts.end() || it->second <= 0) return false;
  --it->second;
  return true;
}

// Covers only the faults OnFrame applies; closeOnOpen and http alone leave it on the direct path.
bool Any(const FaultHooks& f) {
  return f.silentAfterLogin || !f.offline.empty() || !f.dropReply.empty() || !f.duplicateReply.empty() ||
         !f.misnumberReply.empty();
}

}  // namespace

std::vector<Outgoing> FaultTransport::OnFrame(SessionId session, std::span<const std::uint8_t> bytes, bool binary) {
  {
    std::lock_guard lock(mutex_);
    if (!Any(faults_)) return logic_.OnFrame(session, bytes, binary);
  }
  const std::optional<Addressed> request = AddressOf(bytes, binary);
  if (!request) return logic_.OnFrame(session, bytes, binary);
  enum class Reply { AsIs, Drop, Twice, Misnumbered } reply = Reply::AsIs;
  bool offline = false;
  {
    std::lock_guard lock(mutex_);
    // Returns before any count is taken and before the logic sees the frame, so the request has no
    // effect either.
    if (faults_.silentAfterLogin && logic_.AccountOf(session) != 0) return {};
    offline = Take(faults_.offline, request->type);
    // At most one reply fault is taken per request, in this order. The offline fault is taken
    // separately, so a refusal can itself be dropped or doubled.
    if (Take(faults_.dropReply, request->type)) reply = Reply::Drop;
    else if (Take(faults_.duplicateReply, request->type)) reply = Reply::Twice;
    else if (Take(faults_.misnumberReply, request->type)) reply = Reply::Misnumbered;
  }
  std::vector<Outgoing> out;
  if (offline) {
    logic_.LogRequest(request->type, request->id, "serviceOffline", 0.0, TrelkObject{});
    out.push_back({session, GameLogic::Envelope(request->type, "serviceOffline", request->id, nullptr)});
    auto formed = logic_.Tick();
    out.insert(out.end(), formed.begin(), formed.end());
  } else {
    out = logic_.OnFrame(session, bytes, binary);
  }
  if (reply == Reply::AsIs) return out;
  // The reply is the one frame to the sender under the request's id (pushes
  // carry id 0).
  auto it = std::find_if(out.begin(), out.end(), [&](const Outgoing& o) {
    if (o.session != session) return false;
    TrelkObjectPtr m = server_client::MessagePackDeserializer::Parse(o.bytes).AsObject();
    return m && m->SafeGetValue<std::int32_t>("id", 0) == request->id;
  });
  if (it == out.end()) return out;
  switch (reply) {
    case Reply::Drop: out.erase(it); break;
    case Reply::Twice: out.insert(it, *it); break;
    case Reply::Misnumbered: {
      TrelkObjectPtr m = server_client::MessagePackDeserializer::Parse(it->bytes).AsObject();
      // Request 7 is answered as 8; INT32_MAX goes to 1, as adding one would overflow.
      const std::int32_t other = request->id == INT32_MAX ? 1 : request->id + 1;
      it->bytes = GameLogic::Envelope(request->type, m->SafeGetValue<std::string>("errorCode", ""), other,
                                      m->SafeGetValue("data").AsObject());
      break;
    }
    case Reply::AsIs: break;
  }
  return out;
}

void FaultTransport::Edit(const std::function<void(FaultHooks&)>& edit) {
  std::lock_guard lock(mutex_);
  edit(faults_);
}

FaultHooks FaultTransport::Current() {
  std::lock_guard lock(mutex_);
  return faults_;
}

}  // namespace game_server
