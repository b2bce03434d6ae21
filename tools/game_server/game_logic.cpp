/*
 * Turns each binary frame into an ordered list of outgoing frames. OnFrame decodes it and takes
 * the id, Answer runs the handler inside a transaction, and the handler's side effects gather in
 * an Effects value that OnFrame applies once Answer has returned. Two maps carry the login state:
 * sessions_ leads from a connection to its account and online_ from an account to its current
 * connection. LogIn and OnClose must keep both in step, because PushTo finds its receiver through
 * online_ alone. Tick does the work that depends on time and also follows each answered frame.
 */
#include "game_logic.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <iostream>

#include "request_fields.h"
#include "server_api/trelk_request_types.h"
#include "server_client/masked_json.h"
#include "server_client/message_pack_deserializer.h"
#include "server_client/message_pack_serializer.h"

namespace game_server {

using server_client::TrelkObject;
using server_client::TrelkObjectPtr;
using server_client::TrelkValue;

// Members are built in the order the header declares them, so the database, the store and the
// economy exist before the handler groups that take them. Settings are copied, but the design
// tables are kept by reference and must outlive this object.
GameLogic::GameLogic(const ServerSettings& settings, const DesignTables& tables, Clock clock, LogSink log)
    : settings_(settings),
      tables_(tables),
      clock_(clock ? std::move(clock)
                   : Clock([] {
                       return static_cast<std::int64_t>(
                           std::chrono::duration_cast<std::chrono::seconds>(
                               std::chrono::system_clock::now().time_since_epoch())
                               .count());
                     })),
      log_(log ? std::move(log) : LogSink([](const std::string& line) { std::clog << line << '\n'; })),
      db_(settings.dbPath, settings.fullSync),
      store_(db_),
      logic_(tables, store_),
      economy_(settings_, tables_, store_, vars_),
      accounts_(settings_, store_, vars_, economy_),
      attributes_(store_),
      variables_(vars_),
      logicHandlers_(logic_, store_),
      actions_(settings_, tables_, store_, vars_, economy_),
      leaderboards_(settings_, store_),
      rooms_(settings_, tables_, db_, store_, vars_, economy_, leaderboards_, log_),
      chat_(store_) {
  // Runs before any handler is registered, so no request can reach the store ahead of it.
  store_.Migrate();
  accounts_.Register(dispatch_);
  attributes_.Register(dispatch_);
  variables_.Register(dispatch_);
  logicHandlers_.Register(dispatch_);
  actions_.Register(dispatch_);
  rooms_.Register(dispatch_);
  leaderboards_.Register(dispatch_);
  badges_.Register(dispatch_);
  chat_.Register(dispatch_);
  clans_.Register(dispatch_);
}

// Null data becomes an empty map. Pushes pass id 0, an id OnFrame refuses in requests, so the id
// alone tells a push from a reply.
std::vector<std::uint8_t> GameLogic::Envelope(const std::string& type, const std::string& code, std::int32_t id,
                                              const TrelkObjectPtr& data) {
  TrelkObject m;
  m.Set("t", type);
  m.Set("errorCode", code);
  m.Set("id", id);
  m.Set("data", data ? data : std::make_shared<TrelkObject>());
  return server_client::MessagePackSerializer::Serialize(m);
}

void GameLogic::OnOpen(SessionId session, std::string address) { sessions_[session].address = std::move(address); }

std::vector<Outgoing> GameLogic::OnClose(SessionId session) {
  std::vector<Push> pushes;
  auto it = sessions_.find(session);
  if (it == sessions_.end()) return {};
  if (it->second.account != 0) {
    auto on = online_.find(it->second.account);
    // An account may have moved to a newer connection. If session 5 closes after session 9 took
    // the account over, online_ holds 9, and the account must stay in its queue, room and chat.
    if (on != online_.end() && on->second == session) {
      online_.erase(on);
      rooms_.LeaveQueue(it->second.account);
      rooms_.LeaveRoom(it->second.account, pushes);
      chat_.LeaveChat(it->second.account);
    }
  }
  sessions_.erase(it);
  // The account has already left online_, so a push addressed to the leaver itself is dropped and
  // only the others hear of it.
  return Deliver(pushes);
}

std::int64_t GameLogic::AccountOf(SessionId session) const {
  auto it = sessions_.find(session);
  return it == sessions_.end() ? 0 : it->second.account;
}

SessionId GameLogic::SessionOf(std::int64_t account) const {
  auto it = online_.find(account);
  return it == online_.end() ? 0 : it->second;
}

std::vector<Outgoing> GameLogic::PushTo(std::int64_t account, const std::string& type, TrelkObjectPtr data) {
  std::vector<Outgoing> out;
  // A push of a request's type would be taken as the answer to a pending
  // request of that type.
  if (server_api::request_types::IsRequestType(type)) {
    log_("[game_server] refused to push the request type " + type);
    return out;
  }
  if (auto it = online_.find(account); it != online_.end())
    out.push_back({it->second, Envelope(type, "ok", 0, data), false});
  return out;
}

void GameLogic::LogRequest(const std::string& type, std::int32_t id, const std::string& code, double ms,
                           const TrelkObject& data) {
  char took[32];
  std::snprintf(took, sizeof took, "%.2fms", ms);
  // A megabyte of request must not become a megabyte of log.
  constexpr std::size_t kMaxLoggedBody = 512;
  // Masking works on the whole object and comes before the cut, since a shortened text could no
  // longer be masked by its keys. A masked body of 600 bytes is logged as 512 bytes plus the three
  // dots.
  std::string body = server_client::MaskedJSONString(data);
  if (body.size() > kMaxLoggedBody) body = body.substr(0, kMaxLoggedBody) + "...";
  log_("[game_server] " + type + " id=" + std::to_string(id) + " code=" + code + " " + took + " " + body);
}

std::vector<Outgoing> GameLogic::OnFrame(SessionId session, std::span<const std::uint8_t> bytes, bool binary) {
  std::vector<Outgoing> out;
  auto sit = sessions_.find(session);
  // A session that was never opened gets an entry with no address and no login. The reference
  // taken below stays valid while other sessions are added, as map nodes do not move.
  if (sit == sessions_.end()) sit = sessions_.emplace(session, Session{}).first;
  Session& state = sit->second;
  // Frames without a readable id cannot be answered: dropped and logged.
  if (!binary) {
    log_("[game_server] dropped a text frame");
    return out;
  }
  TrelkObjectPtr message;
  try {
    message = server_client::MessagePackDeserializer::Parse(bytes).AsObject();
  } catch (const std::exception& e) {
    log_(std::string("[game_server] dropped a frame that does not decode: ") + e.what());
    return out;
  }
  if (!message) {
    log_("[game_server] dropped a frame that is not a map");
    return out;
  }
  const TrelkValue* idValue = message->Find("id");
  const auto id64 = idValue ? AsInteger(*idValue) : std::nullopt;
  // The id is echoed as a 32-bit number, so a wider one cannot be answered faithfully, and 0 is
  // kept for pushes.
  if (!id64 || *id64 == 0 || !InInt32(*id64)) {
    log_("[game_server] dropped a message without a usable id");
    return out;
  }
  const auto id = static_cast<std::int32_t>(*id64);
  const std::string* typeText = (*message)["t"].AsString();
  const std::string type = typeText ? *typeText : std::string();

  const auto started = std::chrono::steady_clock::now();
  auto reply = std::make_shared<TrelkObject>();
  Effects fx;
  TrelkObject logged;
  const std::string code = Answer(session, state, *message, id, reply, fx, logged);
  // Comes after Answer, when the transaction is over. A handler that threw has had its effects
  // cleared, so it cannot log anyone in.
  if (fx.loggedIn) LogIn(session, state, *fx.loggedIn, fx);
  const double ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - started).count();
  LogRequest(type, id, code, ms, logged);

  // The order matters to clients: direct frames first, then the notice that closes a replaced
  // session, then the reply, then the pushes. PushTo looks accounts up only now, so a push for an
  // account that has just logged in reaches its new session.
  for (auto& d : fx.direct) out.push_back(std::move(d));
  for (SessionId old : fx.takenOver) out.push_back({old, Envelope("user.logout", "ok", 0, nullptr), true});
  out.push_back({session, Envelope(type, code, id, reply), false, fx.holdUntil});
  for (auto& p : fx.pushes) {
    auto more = PushTo(p.account, p.type, p.data);
    out.insert(out.end(), more.begin(), more.end());
  }
  // A search that this request may have completed forms its room now.
  auto formed = Tick();
  out.insert(out.end(), formed.begin(), formed.end());
  return out;
}

namespace {
// A refused request keeps nothing of what it made, but its action id is still
// echoed.
void Discard(const TrelkObject& body, TrelkObjectPtr& reply, auto& fx) {
  reply = std::make_shared<TrelkObject>();
  if (const std::string* action = body["actionID"].AsString()) reply->Set("actionID", *action);
  fx = {};
}
}  // namespace

std::string GameLogic::Answer(SessionId session, Session& state, const TrelkObject& message, std::int32_t id,
                              TrelkObjectPtr& reply, Effects& fx, TrelkObject& logged) {
  const std::string* type = message["t"].AsString();
  TrelkObjectPtr in = message["data"].AsObject();
  // A null body counts as an empty one, while a number, text or list is refused.
  if (!type || (!in && !message["data"].IsNull())) return kBadRequest;
  if (in) logged = *in;
  // The client key rides in the body of the account messages; it is no
  // field of theirs.
  TrelkObject body;
  const std::string* ckey = nullptr;
  // A key that is not text leaves ckey null and is refused like a missing one. The pointer leads
  // into `logged`, which must not change before the comparison.
  for (const auto& [k, v] : logged) {
    if (k == "ckey") ckey = v.AsString();
    else body.Set(k, v);
  }
  const bool accountMessage = *type == "auth.register" || *type == "user.login" || *type == "auth.reset" ||
                              *type == "auth.exists" || *type == "auth.bind";
  if (accountMessage && (!ckey || *ckey != settings_.clientKey)) return "wrongClientKey";
  if (!accountMessage && state.account == 0) return "notLoggedIn";
  Request r{session, state, *type, id, body, *reply, fx, clock_()};
  try {
    Transaction tx(db_);
    // The account is settled in the same transaction and at the same time value as the handler,
    // which therefore works on settled state.
    if (state.account != 0) economy_.Settle(state.account, r.now);
    const Dispatch::Handler* handler = dispatch_.Find(r.type);
    std::string code = handler ? (*handler)(r) : "unknownMessage";
    // Reached whenever the handler returns, even with an error code, and also for an unknown type,
    // so what Settle wrote is kept. A handler that must not commit has to throw.
    tx.Commit();
    return code;
  } catch (const RequestRefused& refused) {
    Discard(body, reply, fx);
    // The text of a refusal is the code the client receives. Other exceptions are described only
    // in the log.
    return refused.what();
  } catch (const std::exception& e) {
    log_("[game_server] " + *type + " failed: " + e.what());
    Discard(body, reply, fx);
    return "internalError";
  }
}

void GameLogic::LogIn(SessionId session, Session& state, std::int64_t account, Effects& fx) {
  // The newest login of an account wins; the older session is told and closed.
  if (auto on = online_.find(account); on != online_.end() && on->second != session) {
    // The old session gets "room.logout" through the direct frames, which go out before its
    // "user.logout".
    if (rooms_.Searching(account)) {
      fx.direct.push_back({on->second, Envelope("room.logout", "ok", 0, nullptr), false});
      rooms_.LeaveQueue(account);
      rooms_.LeaveRoom(account, fx.pushes);
    }
    fx.takenOver.push_back(on->second);
    // With its account cleared, the replaced session's later close skips the queue, room and chat
    // cleanup in OnClose.
    if (auto old = sessions_.find(on->second); old != sessions_.end()) old->second.account = 0;
  }
  // A session that switches from account 7 to 8 gives up the entry of 7, or pushes for 7 would
  // still arrive here.
  if (state.account != 0 && state.account != account) online_.erase(state.account);
  state.account = account;
  online_[account] = session;
}

std::vector<Outgoing> GameLogic::Deliver(std::vector<Push>& pushes) {
  std::vector<Outgoing> out;
  for (auto& p : pushes) {
    auto more = PushTo(p.account, p.type, p.data);
    out.insert(out.end(), more.begin(), more.end());
  }
  // Emptied so that a caller reusing the list cannot send the same pushes twice.
  pushes.clear();
  return out;
}

std::vector<Outgoing> GameLogic::Tick() {
  // One clock reading serves all three steps, so they agree on what is due. Rooms are expired
  // before new ones are formed.
  const std::int64_t now = clock_();
  std::vector<Push> pushes;
  rooms_.ExpireRooms(now, pushes);
  economy_.PushEndedUpgrades(now, pushes);
  rooms_.FormRooms(now, pushes);
  return Deliver(pushes);
}

}  // namespace game_server
