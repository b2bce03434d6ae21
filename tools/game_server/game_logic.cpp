#include "game_logic.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <iostream>

#include "attribute_keys.h"
#include "credentials.h"
#include "request_fields.h"
#include "server_api/trelk_request_types.h"
#include "server_client/masked_json.h"
#include "server_client/message_pack_deserializer.h"
#include "server_client/message_pack_serializer.h"

namespace game_server {

using server_client::TrelkKind;
using server_client::TrelkList;
using server_client::TrelkListPtr;
using server_client::TrelkObject;
using server_client::TrelkObjectPtr;
using server_client::TrelkValue;

namespace {

constexpr std::int32_t kProtocolVersion = 6;
constexpr std::int32_t kStarterCar = 11;

// Wrong passwords answered at once; past them each answer waits twice as long
// as the last, up to a cap below the client's 10-s wait for a login answer.
constexpr int kFreeLoginFailures = 4;
constexpr std::int64_t kMaxLoginDelaySeconds = 8;
// Windows kept for logins that name no account and for source addresses;
// beyond this the oldest go first.
constexpr std::size_t kMaxTrackedKeys = 4096;
// Longer logins are counted under their first bytes: no uid is this long.
constexpr std::size_t kMaxLoginKeyBytes = 64;

std::int64_t LoginDelaySeconds(int failures) {
  if (failures < kFreeLoginFailures) return 0;
  return std::min<std::int64_t>(kMaxLoginDelaySeconds, std::int64_t{1} << std::min(failures - kFreeLoginFailures, 8));
}

// The window of `key`, with the map kept to kMaxTrackedKeys: expired windows
// go first, then the oldest.
template <class Window>
Window& Tracked(std::map<std::string, Window, std::less<>>& windows, const std::string& key, std::int64_t now,
                std::int64_t length) {
  if (auto it = windows.find(key); it != windows.end()) return it->second;
  if (windows.size() >= kMaxTrackedKeys) {
    std::erase_if(windows, [&](const auto& kv) { return now >= kv.second.start + length; });
    if (windows.size() >= kMaxTrackedKeys)
      windows.erase(std::min_element(windows.begin(), windows.end(), [](const auto& a, const auto& b) {
        return a.second.start < b.second.start;
      }));
  }
  return windows[key];
}


std::string Trim(const std::string& s) {
  const char* ws = " \t\r\n";
  const auto b = s.find_first_not_of(ws);
  if (b == std::string::npos) return {};
  return s.substr(b, s.find_last_not_of(ws) - b + 1);
}

// UTF-16 length of valid UTF-8, or -1 for invalid text or control characters.
int NameUnits(const std::string& s) {
  int units = 0;
  for (std::size_t i = 0; i < s.size();) {
    const auto c = static_cast<unsigned char>(s[i]);
    std::size_t n = c < 0x80 ? 1 : (c >> 5) == 6 ? 2 : (c >> 4) == 14 ? 3 : (c >> 3) == 30 ? 4 : 0;
    if (n == 0 || i + n > s.size()) return -1;
    std::uint32_t cp = n == 1 ? c : n == 2 ? (c & 0x1f) : n == 3 ? (c & 0x0f) : (c & 0x07);
    for (std::size_t k = 1; k < n; ++k) {
      const auto cc = static_cast<unsigned char>(s[i + k]);
      if ((cc >> 6) != 2) return -1;
      cp = (cp << 6) | (cc & 0x3f);
    }
    if (cp < 0x20 || (cp >= 0x7f && cp < 0xa0)) return -1;
    units += cp >= 0x10000 ? 2 : 1;
    i += n;
  }
  return units;
}

TrelkObjectPtr AttrEntry(std::string_view key, TrelkValue val) {
  return std::make_shared<TrelkObject>(TrelkObject{{"key", std::string(key)}, {"val", std::move(val)}});
}

// A stored attribute as the client reads it: ints as numbers even when unset.
TrelkValue Shown(AccountStore& store, std::int64_t account, const AttrKey& key) {
  TrelkValue v = store.Attribute(account, std::string(key.key));
  if (!v.IsNull()) return v;
  if (key.kind == AttrKind::Text) return std::string();
  return 0;
}

}  // namespace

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
      random_(settings.seed),
      connectionPrefix_(RandomHex(4)) {
  store_.Migrate();
  // Room ids name realtime rooms: counted up within a run, from a start no
  // one can guess (not from the seed of the reward rolls).
  const auto start = RandomBytes(4);
  std::uint32_t r = 0;
  for (std::uint8_t b : start) r = (r << 8) | b;
  nextRoomId_ = 1000 + static_cast<std::int32_t>(r % (1u << 30));
}

std::vector<std::uint8_t> GameLogic::Envelope(const std::string& type, const std::string& code, std::int32_t id,
                                              const TrelkObjectPtr& data) {
  TrelkObject m;
  m.Set("t", type);
  m.Set("errorCode", code);
  m.Set("id", id);
  m.Set("data", data ? data : std::make_shared<TrelkObject>());
  return server_client::MessagePackSerializer::Serialize(m);
}

void GameLogic::EditFaults(const std::function<void(FaultHooks&)>& edit) {
  std::lock_guard lock(faultsMutex_);
  edit(faults_);
}

FaultHooks GameLogic::Faults() {
  std::lock_guard lock(faultsMutex_);
  return faults_;
}

void GameLogic::OnOpen(SessionId session, std::string address) { sessions_[session].address = std::move(address); }

std::vector<Outgoing> GameLogic::OnClose(SessionId session) {
  std::vector<Push> pushes;
  auto it = sessions_.find(session);
  if (it == sessions_.end()) return {};
  if (it->second.account != 0) {
    auto on = online_.find(it->second.account);
    if (on != online_.end() && on->second == session) {
      online_.erase(on);
      LeaveQueue(it->second.account);
      LeaveRoom(it->second.account, pushes);
      LeaveChat(it->second.account);
    }
  }
  sessions_.erase(it);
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

void GameLogic::Log(const std::string& type, std::int32_t id, const std::string& code, double ms,
                    const TrelkObject& data) {
  char took[32];
  std::snprintf(took, sizeof took, "%.2fms", ms);
  // A megabyte of request must not become a megabyte of log.
  constexpr std::size_t kMaxLoggedBody = 512;
  std::string body = server_client::MaskedJSONString(data);
  if (body.size() > kMaxLoggedBody) body = body.substr(0, kMaxLoggedBody) + "...";
  log_("[game_server] " + type + " id=" + std::to_string(id) + " code=" + code + " " + took + " " + body);
}

std::vector<Outgoing> GameLogic::OnFrame(SessionId session, std::span<const std::uint8_t> bytes, bool binary) {
  std::vector<Outgoing> out;
  auto sit = sessions_.find(session);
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
  std::string code;
  {
    std::lock_guard lock(faultsMutex_);
    if (state.account != 0 && faults_.silentAfterLogin) return out;
    if (auto f = faults_.offline.find(type); f != faults_.offline.end() && f->second > 0) {
      --f->second;
      code = "serviceOffline";
    }
  }
  if (code.empty()) code = Answer(session, state, *message, id, reply, fx, logged);
  if (fx.loggedIn) LogIn(session, state, *fx.loggedIn, fx);
  const double ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - started).count();
  Log(type, id, code, ms, logged);

  for (auto& d : fx.direct) out.push_back(std::move(d));
  for (SessionId old : fx.takenOver) out.push_back({old, Envelope("user.logout", "ok", 0, nullptr), true});
  int copies = 1;
  std::int32_t replyId = id;
  {
    std::lock_guard lock(faultsMutex_);
    auto take = [](std::map<std::string, int>& counts, const std::string& key) {
      auto it = counts.find(key);
      if (it == counts.end() || it->second <= 0) return false;
      --it->second;
      return true;
    };
    if (take(faults_.dropReply, type)) copies = 0;
    else if (take(faults_.duplicateReply, type)) copies = 2;
    else if (take(faults_.misnumberReply, type)) replyId = id == INT32_MAX ? 1 : id + 1;
  }
  auto bytesOut = Envelope(type, code, replyId, reply);
  for (int i = 0; i < copies; ++i) out.push_back({session, bytesOut, false, fx.holdUntil});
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
  if (!type || (!in && !message["data"].IsNull())) return kBadRequest;
  if (in) logged = *in;
  // The client key rides in the body of the account messages; it is no
  // field of theirs.
  TrelkObject body;
  const std::string* ckey = nullptr;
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
    if (state.account != 0) Settle(state.account, r.now);
    std::string code = Dispatch(r);
    tx.Commit();
    return code;
  } catch (const RequestRefused& refused) {
    Discard(body, reply, fx);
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
    const bool searching = roomOf_.count(account) ||
                           std::any_of(queue_.begin(), queue_.end(), [&](const QueueEntry& q) { return q.account == account; });
    if (searching) {
      fx.direct.push_back({on->second, Envelope("room.logout", "ok", 0, nullptr), false});
      LeaveQueue(account);
      LeaveRoom(account, fx.pushes);
    }
    fx.takenOver.push_back(on->second);
    if (auto old = sessions_.find(on->second); old != sessions_.end()) old->second.account = 0;
  }
  if (state.account != 0 && state.account != account) online_.erase(state.account);
  state.account = account;
  online_[account] = session;
}

std::string GameLogic::Dispatch(Request& r) {
  static const std::map<std::string, Handler, std::less<>> handlers = {
      {"auth.register", &GameLogic::Register},
      {"user.login", &GameLogic::Login},
      {"auth.reset", &GameLogic::AuthReset},
      {"auth.exists", &GameLogic::AuthExists},
      {"auth.bind", &GameLogic::AuthBind},
      {"attr.getAll", &GameLogic::AttrGetAll},
      {"attr.get", &GameLogic::AttrGet},
      {"attr.getMulti", &GameLogic::AttrGetMulti},
      {"attr.set", &GameLogic::AttrSet},
      {"attr.inc", &GameLogic::AttrIncDec},
      {"attr.dec", &GameLogic::AttrIncDec},
      {"attr.setMulti", &GameLogic::AttrSetMulti},
      {"attr.getPrivate", &GameLogic::AttrGetPrivate},
      {"attr.getPublic", &GameLogic::AttrGetPublic},
      {"vars.getAll", &GameLogic::VarsGetAll},
      {"logic.get", &GameLogic::LogicGet},
      {"logic.incVar", &GameLogic::LogicIncVar},
      {"logic.fail", &GameLogic::LogicFailOrConfirm},
      {"logic.confirm", &GameLogic::LogicFailOrConfirm},
      {"action.run", &GameLogic::ActionRun},
      {"matchmaking.add", &GameLogic::MatchmakingAdd},
      {"matchmaking.remove", &GameLogic::MatchmakingRemove},
      {"room.join", &GameLogic::RoomJoin},
      {"room.leave", &GameLogic::RoomLeave},
      {"room.broadcast", &GameLogic::RoomBroadcast},
      {"room.event", &GameLogic::RoomEvent},
      {"leaderboard.get", &GameLogic::LeaderboardGet},
      {"leaderboard.place", &GameLogic::LeaderboardPlace},
      {"badge.get", &GameLogic::BadgeGet},
      {"chat.join", &GameLogic::Chat},
      {"chat.say", &GameLogic::Chat},
      {"chat.last", &GameLogic::Chat},
      {"chat.leave", &GameLogic::Chat},
      {"chat.mute", &GameLogic::Chat},
      {"clan.login", &GameLogic::Clan},
      {"clan.say", &GameLogic::Clan},
      {"clan.last", &GameLogic::Clan},
      {"clan.get", &GameLogic::Clan},
      {"clan.info", &GameLogic::Clan},
      {"clan.search", &GameLogic::Clan},
  };
  auto it = handlers.find(r.type);
  if (it == handlers.end()) return "unknownMessage";
  return (this->*(it->second))(r);
}

// ---- accounts ----

std::int64_t GameLogic::NewAccount(std::int64_t now) {
  const std::int64_t account = store_.CreateAccount("u" + RandomHex(8), now);
  store_.SetName(account, "User" + std::to_string(account));
  for (const auto& key : AttributeKeys()) {
    TrelkValue v = key.kind == AttrKind::Text ? TrelkValue(std::string()) : TrelkValue(0);
    store_.SetAttribute(account, std::string(key.key), v);
  }
  store_.SetAttribute(account, "softMoney", 500);
  store_.SetAttribute(account, "hardMoney", 50);
  store_.SetAttribute(account, "level", 1);
  store_.SetAttribute(account, "energy", vars_.energyMax);
  store_.SetAttribute(account, "energyTS", now);
  store_.SetAttribute(account, "regTS", now);
  store_.SetAttribute(account, "avatarID", 1);
  std::vector<std::int32_t> parts;
  for (int slot = 1; slot <= 3; ++slot) {
    const PartRow* part = tables_.Part(kStarterCar, 1, slot);
    parts.push_back(part ? part->id : 0);
  }
  store_.AddCar(account, kStarterCar, 1, parts);
  return account;
}

std::string GameLogic::Register(Request& r) {
  if (r.state.registrations >= settings_.maxRegistrationsPerConnection) return "tooManyRegistrations";
  // Reconnecting must not start the count again.
  if (!r.state.address.empty()) {
    FailureWindow& byAddress = Current(
        Tracked(registrationsByAddress_, r.state.address, r.now, settings_.registrationWindowSeconds), r.now);
    if (byAddress.count >= settings_.maxRegistrationsPerAddress) return "tooManyRegistrations";
    ++byAddress.count;
  }
  ++r.state.registrations;
  const std::int64_t account = NewAccount(r.now);
  const std::string password = RandomHex(16);
  CredentialRow credential{RandomBytes(16), {}};
  credential.hash = HashPassword(credential.salt, password);
  store_.AddCredential(account, credential, r.now);
  r.out.Set("uid", store_.FindById(account)->uid);
  r.out.Set("password", password);
  r.out.Set("id", static_cast<std::int32_t>(account));
  return "ok";
}

bool GameLogic::CredentialMatches(std::int64_t account, const std::string& password) {
  bool match = false;
  for (const auto& c : store_.Credentials(account))
    match = SameHash(HashPassword(c.salt, password), c.hash) || match;
  return match;
}

GameLogic::FailureWindow& GameLogic::Current(FailureWindow& w, std::int64_t now) const {
  if (now >= w.start + settings_.failedLoginWindowSeconds || now < w.start) w = {0, now};
  return w;
}

void GameLogic::HoldFor(Request& r, int failures) {
  r.fx.holdUntil = std::max(r.fx.holdUntil, r.now + LoginDelaySeconds(failures));
}

bool GameLogic::CheckPassword(Request& r, std::int64_t account, const std::string& password) {
  // Throttled, never locked: whoever knows the password still gets in, only
  // later while someone else is guessing.
  FailureWindow& byAccount = Current(failedLogins_[account], r.now);
  FailureWindow& byConnection = Current(r.state.failedLogins, r.now);
  HoldFor(r, std::max(byAccount.count, byConnection.count));
  if (CredentialMatches(account, password)) {
    failedLogins_.erase(account);
    return true;
  }
  ++byAccount.count;
  ++byConnection.count;
  return false;
}

std::string GameLogic::UnknownLoginFailed(Request& r, const std::string& login) {
  FailureWindow& byLogin = Current(
      Tracked(failedUnknownLogins_, login.substr(0, kMaxLoginKeyBytes), r.now, settings_.failedLoginWindowSeconds),
      r.now);
  FailureWindow& byConnection = Current(r.state.failedLogins, r.now);
  HoldFor(r, std::max(byLogin.count, byConnection.count));
  ++byLogin.count;
  ++byConnection.count;
  return "noSuchUser";
}

std::string GameLogic::Login(Request& r) {
  if (r.state.loginAttempts >= settings_.maxLoginAttemptsPerConnection) return "tooManyAttempts";
  ++r.state.loginAttempts;
  Fields f{r.in};
  const std::string* login = f.Text("login");
  const std::string* auth = f.Text("auth");
  const auto version = f.Int("version");
  if (f.bad) return kBadRequest;
  if (*version != kProtocolVersion) return "wrongVersion";
  auto account = store_.FindByUid(*login);
  if (!account) return UnknownLoginFailed(r, *login);
  // Not "wrongToken", "userNotFound" or "noSuchUser": those make the client
  // re-authorise at once or throw its account away.
  if (!CheckPassword(r, account->id, *auth)) return "wrongPassword";

  // The session changes only once the request has committed.
  r.fx.loggedIn = account->id;
  store_.SetLastLogin(account->id, r.now);
  r.out.Set("id", static_cast<std::int32_t>(account->id));
  r.out.Set("name", account->name);
  r.out.Set("connectionID", connectionPrefix_ + "-" + std::to_string(r.session));
  return "ok";
}

std::string GameLogic::AuthReset(Request& r) {
  Fields f{r.in};
  const std::string* provider = f.Text("provider");
  const std::string* login = f.Text("login");
  const std::string* token = f.Text("auth");
  if (f.bad) return kBadRequest;
  if (!VerifySocialToken(settings_.socialSecret, *login, *token)) return "invalidToken";
  auto account = store_.BoundAccount(*provider, *login);
  if (!account) return "noSuchAuth";
  // Only hashes are kept, so a reset issues a new credential; the other
  // devices' credentials stay valid.
  const std::string password = RandomHex(16);
  CredentialRow credential{RandomBytes(16), {}};
  credential.hash = HashPassword(credential.salt, password);
  store_.AddCredential(*account, credential, r.now);
  r.out.Set("uid", store_.FindById(*account)->uid);
  r.out.Set("password", password);
  return "ok";
}

std::string GameLogic::AuthExists(Request& r) {
  Fields f{r.in};
  const std::string* provider = f.Text("provider");
  const std::string* login = f.Text("login");
  const auto userID = f.Int("userID", false);
  if (f.bad) return kBadRequest;
  auto account = store_.BoundAccount(*provider, *login);
  if (!account) return "noSuchAuth";
  r.out.Set("isSame", userID.has_value() && *userID == *account);
  r.out.Set("name", store_.FindById(*account)->name);
  return "ok";
}

std::string GameLogic::AuthBind(Request& r) {
  Fields f{r.in};
  const std::string* provider = f.Text("provider");
  const std::string* login = f.Text("login");
  const std::string* token = f.Text("auth");
  const std::string* uid = f.Text("loginInt");
  const std::string* password = f.Text("authInt");
  if (f.bad) return kBadRequest;
  // The token first: without one, the answer says nothing about the
  // password; with one, a wrong password counts as a failed login.
  if (!VerifySocialToken(settings_.socialSecret, *login, *token)) return "invalidToken";
  auto account = store_.FindByUid(*uid);
  if (!account) return UnknownLoginFailed(r, *uid);
  if (!CheckPassword(r, account->id, *password)) return "wrongPassword";
  if (auto bound = store_.BoundAccount(*provider, *login)) return *bound == account->id ? "ok" : "alreadyBound";
  if (store_.HasBinding(account->id, *provider)) return "alreadyBound";
  store_.Bind(*provider, *login, account->id);
  return "ok";
}

// ---- attributes ----

std::string GameLogic::AttrGetAll(Request& r) {
  auto list = std::make_shared<TrelkList>();
  for (const auto& key : AttributeKeys()) list->push_back(AttrEntry(key.key, Shown(store_, r.state.account, key)));
  r.out.Set("data", list);
  return "ok";
}

std::string GameLogic::AttrGetPrivate(Request& r) { return AttrGetAll(r); }

std::int64_t GameLogic::OtherAccount(const TrelkObject& in, std::int64_t self, std::string& code) {
  Fields f{in};
  const auto userID = f.Int("userID", false);
  const std::string* login = f.Text("login", false);
  const std::string* provider = f.Text("provider", false);
  const std::string* userName = f.Text("userName", false);
  if (f.bad) {
    code = kBadRequest;
    return 0;
  }
  std::optional<std::int64_t> account;
  if (userID && *userID != 0) {
    if (store_.FindById(*userID)) account = *userID;
  } else if (login && provider && !login->empty()) {
    account = store_.BoundAccount(*provider, *login);
  } else if (userName && !userName->empty()) {
    if (auto named = store_.FindByName(*userName)) account = named->id;
  } else {
    return self;
  }
  if (!account) code = "noSuchUser";
  return account.value_or(0);
}

std::string GameLogic::AttrGet(Request& r) {
  Fields f{r.in};
  const std::string* key = f.Text("key");
  if (f.bad) return kBadRequest;
  std::string code = "ok";
  const std::int64_t account = OtherAccount(r.in, r.state.account, code);
  if (code != "ok") return code;
  const AttrKey* def = FindAttributeKey(*key);
  if (!def) return "unknownKey";
  if (account != r.state.account && !def->isPublic) return "notAllowed";
  r.out.Set("key", *key);
  r.out.Set("login", r.in.SafeGetValue<std::string>("login", ""));
  r.out.Set("provider", r.in.SafeGetValue<std::string>("provider", ""));
  r.out.Set("userID", static_cast<std::int32_t>(account));
  r.out.Set("val", Shown(store_, account, *def));
  return "ok";
}

std::string GameLogic::AttrGetMulti(Request& r) {
  TrelkListPtr keys = r.in["keys"].AsList();
  if (!keys) return kBadRequest;
  std::string code = "ok";
  const std::int64_t account = OtherAccount(r.in, r.state.account, code);
  if (code != "ok") return code;
  auto list = std::make_shared<TrelkList>();
  for (const TrelkValue& k : *keys) {
    const std::string* key = k.AsString();
    if (!key) return kBadRequest;
    const AttrKey* def = FindAttributeKey(*key);
    if (!def) return "unknownKey";
    if (account != r.state.account && !def->isPublic) return "notAllowed";
    list->push_back(AttrEntry(*key, Shown(store_, account, *def)));
  }
  r.out.Set("data", list);
  for (const char* echo : {"key", "login", "provider", "tag", "userName"})
    r.out.Set(echo, r.in.SafeGetValue<std::string>(echo, ""));
  r.out.Set("userID", static_cast<std::int32_t>(account));
  return "ok";
}

std::string GameLogic::AttrGetPublic(Request& r) {
  std::string code = "ok";
  const std::int64_t account = OtherAccount(r.in, r.state.account, code);
  if (code != "ok") return code;
  auto list = std::make_shared<TrelkList>();
  list->push_back(AttrEntry("name", store_.FindById(account)->name));
  for (const auto& key : AttributeKeys())
    if (key.isPublic) list->push_back(AttrEntry(key.key, Shown(store_, account, key)));
  r.out.Set("data", list);
  return "ok";
}

std::string GameLogic::WriteAttribute(std::int64_t account, const TrelkValue* keyValue, const TrelkValue* val,
                                      const std::string& action, TrelkValue& stored) {
  if (!keyValue || !keyValue->AsString() || !val) return kBadRequest;
  const std::string& key = *keyValue->AsString();
  const AttrKey* def = FindAttributeKey(key);
  if (!def) return "unknownKey";
  if (!def->clientWritable) return "readOnly";
  if (action == "set") {
    switch (def->kind) {
      case AttrKind::Int: {
        auto i = AsInteger(*val);
        if (!i || !InInt32(*i)) return "wrongValue";
        stored = static_cast<std::int32_t>(*i);
        break;
      }
      case AttrKind::Text:
        if (!val->AsString() || val->AsString()->size() > kMaxAttrText) return "wrongValue";
        stored = *val;
        break;
      case AttrKind::Free: {
        std::vector<std::uint8_t> bytes;
        server_client::MessagePackSerializer::SerializeValue(*val, bytes);
        if (bytes.size() > kMaxAttrFreeBytes) return "wrongValue";
        stored = *val;
        break;
      }
    }
  } else if (action == "inc" || action == "dec") {
    auto i = AsInteger(*val);
    if (def->kind != AttrKind::Int || !i || !InInt32(*i)) return "wrongValue";
    const std::int64_t next = store_.IntAttribute(account, key) + (action == "inc" ? *i : -*i);
    if (!InInt32(next)) return "wrongValue";
    stored = static_cast<std::int32_t>(next);
  } else {
    return kBadRequest;
  }
  store_.SetAttribute(account, key, stored);
  return "ok";
}

std::string GameLogic::AttrSet(Request& r) {
  TrelkValue stored;
  std::string code = WriteAttribute(r.state.account, r.in.Find("key"), r.in.Find("val"), "set", stored);
  if (code != "ok") return code;
  r.out.Set("key", r.in["key"]);
  r.out.Set("val", stored);
  return code;
}

std::string GameLogic::AttrIncDec(Request& r) {
  TrelkValue stored;
  const std::string action = r.type == "attr.inc" ? "inc" : "dec";
  std::string code = WriteAttribute(r.state.account, r.in.Find("key"), r.in.Find("val"), action, stored);
  if (code != "ok") return code;
  r.out.Set("key", r.in["key"]);
  r.out.Set("val", stored);
  return code;
}

std::string GameLogic::AttrSetMulti(Request& r) {
  TrelkListPtr items = r.in["data"].AsList();
  if (!items) return kBadRequest;
  auto list = std::make_shared<TrelkList>();
  for (const TrelkValue& item : *items) {
    TrelkObjectPtr m = item.AsObject();
    if (!m) return kBadRequest;
    const std::string* action = (*m)["action"].AsString();
    TrelkValue stored;
    std::string code = WriteAttribute(r.state.account, m->Find("key"), m->Find("val"), action ? *action : "set", stored);
    // The request's transaction rolls back the earlier writes.
    if (code != "ok") throw RequestRefused(code);
    list->push_back(AttrEntry(*(*m)["key"].AsString(), stored));
  }
  r.out.Set("data", list);
  r.out.Set("key", "");
  return "ok";
}

// ---- variables and logic ----

std::string GameLogic::VarsGetAll(Request& r) {
  r.out.Set("data", vars_.List());
  return "ok";
}

void GameLogic::AppendExits(std::int64_t account, const std::vector<LogicExit>& exits, Effects& fx) {
  for (const auto& e : exits)
    fx.pushes.push_back({account, "logic.exitNode",
                         std::make_shared<TrelkObject>(TrelkObject{
                             {"id", e.nodeID}, {"treeID", e.treeID}, {"name", e.name}, {"results", e.results}})});
}

std::string GameLogic::LogicGet(Request& r) {
  Fields f{r.in};
  f.Bool("noDump", false);
  if (f.bad) return kBadRequest;
  std::vector<LogicExit> exits;
  r.out.Set("logic", logic_.Report(r.state.account, r.now, exits));
  AppendExits(r.state.account, exits, r.fx);
  return "ok";
}

std::string GameLogic::LogicIncVar(Request& r) {
  Fields f{r.in};
  const std::string* name = f.Text("name");
  const auto tree = f.Int("treeID", false);
  const auto amount = f.Int("amount", false);
  if (f.bad) return kBadRequest;
  r.out.Set("name", *name);
  if (amount && *amount <= 0) return "wrongValue";
  // The social-login reward is for an account that has a social login.
  if (*name == "fb_login" && !store_.HasBinding(r.state.account, "fb")) return "notBound";
  std::vector<LogicExit> exits;
  logic_.IncVar(r.state.account, *name, tree, amount.value_or(1), r.now, exits);
  AppendExits(r.state.account, exits, r.fx);
  return "ok";
}

std::string GameLogic::LogicFailOrConfirm(Request& r) {
  Fields f{r.in};
  const auto tree = f.Int("treeID");
  if (f.bad) return kBadRequest;
  std::vector<LogicExit> exits;
  const bool done = r.type == "logic.fail" ? logic_.Fail(r.state.account, *tree, r.now, exits)
                                           : logic_.Confirm(r.state.account, *tree, r.now, exits);
  AppendExits(r.state.account, exits, r.fx);
  return done ? "ok" : "wrongState";
}

// ---- actions ----

std::string GameLogic::ActionRun(Request& r) {
  const std::string* action = r.in["actionID"].AsString();
  if (!action) return kBadRequest;
  r.out.Set("actionID", *action);
  static const std::map<std::string, Handler, std::less<>> actions = {
      {"user.setName", &GameLogic::SetName},
      {"user.setAvatar", &GameLogic::SetAvatar},
      {"tutorial.finish", &GameLogic::TutorialFinish},
      {"car.get", &GameLogic::CarGet},
      {"chest.get", &GameLogic::ChestGet},
      {"chest.unlock", &GameLogic::ChestUnlock},
      {"chest.boostHard", &GameLogic::ChestBoostHard},
      {"chest.boostAds", &GameLogic::ChestBoostAds},
      {"chest.open", &GameLogic::ChestOpen},
      {"chest.openTemp", &GameLogic::ChestOpenTemp},
      {"chest.openLose", &GameLogic::ChestOpenLose},
      {"chest.buy", &GameLogic::ChestBuy},
      {"car.insertMaterial", &GameLogic::CarInsertMaterial},
      {"car.boostMaterialHard", &GameLogic::CarBoostMaterial},
      {"car.boostMaterialAds", &GameLogic::CarBoostMaterial},
      {"car.upgrade", &GameLogic::CarUpgrade},
      {"car.boostUpgradeHard", &GameLogic::CarBoostUpgrade},
      {"car.boostUpgradeAds", &GameLogic::CarBoostUpgrade},
      {"car.buy", &GameLogic::CarBuy},
      {"money.convert", &GameLogic::MoneyConvert},
      {"vip.buy", &GameLogic::VipBuy},
      {"energy.restoreAds", &GameLogic::EnergyRestore},
      {"energy.restoreHard", &GameLogic::EnergyRestore},
      {"debug.giveStuff", &GameLogic::DebugGiveStuff},
      {"debug.giveChests", &GameLogic::DebugGiveChests},
      {"debug.response", &GameLogic::DebugResponse},
  };
  if (*action == "fb.loginPost") return "ok";
  if (action->starts_with("debug.") && !settings_.testMode) return "notAllowed";
  auto it = actions.find(*action);
  if (it == actions.end()) return "unknownAction";
  return (this->*(it->second))(r);
}

std::string GameLogic::SetName(Request& r) {
  Fields f{r.in};
  const std::string* name = f.Text("name");
  if (f.bad) return kBadRequest;
  // The client keeps names of at most 20 UTF-16 units; an empty one keeps
  // the old name.
  const std::string trimmed = Trim(*name);
  const int units = NameUnits(trimmed);
  if (units < 1 || units > 20) return "wrongName";
  store_.SetName(r.state.account, trimmed);
  return "ok";
}

std::string GameLogic::SetAvatar(Request& r) {
  Fields f{r.in};
  const auto avatar = f.Int("avatarID");
  if (f.bad) return kBadRequest;
  // Built-in avatars are small numbers; 100 means the social photo.
  if (*avatar < 0 || (*avatar > 99 && *avatar != 100)) return "wrongValue";
  store_.SetAttribute(r.state.account, "avatarID", *avatar);
  return "ok";
}

void GameLogic::RaiseLevel(std::int64_t account, Effects& fx) {
  const std::int64_t exp = store_.IntAttribute(account, "exp");
  const std::int32_t from = static_cast<std::int32_t>(store_.IntAttribute(account, "level"));
  const std::int32_t to = tables_.LevelFor(exp);
  for (std::int32_t level = from + 1; level <= to; ++level) {
    const ExperienceRow& row = tables_.ExperienceOf(level);
    // Credited before the push: the level chest opens without a request.
    TrelkObjectPtr reward = GrantChest(account, row.chestLevelID);
    if (row.rewardType == "car" && tables_.HasCar(row.reward1ID)) {
      const CarGradeRow* g = tables_.CarGrade(row.reward1ID, 1);
      const std::int32_t count = g ? std::max(g->count, 1) : 1;
      store_.AddItem(account, ItemKind::Blueprint, row.reward1ID, count);
      if (auto list = (*reward)["rewards"].AsList())
        list->push_back(std::make_shared<TrelkObject>(
            TrelkObject{{"type", "blueprint"}, {"id", row.reward1ID}, {"amount", count}}));
    }
    fx.pushes.push_back({account, "user.level",
                         std::make_shared<TrelkObject>(TrelkObject{{"level", level}, {"reward", reward}})});
  }
  if (to > from) store_.SetAttribute(account, "level", to);
}

std::string GameLogic::TutorialFinish(Request& r) {
  Fields f{r.in};
  const auto exp = f.Int("exp");
  if (f.bad) return kBadRequest;
  auto account = store_.FindById(r.state.account);
  // Once per account: a dying room's score also arrives as a tutorial finish
  // and must not become a source of experience.
  if (account->tutorialDone) return "alreadyFinished";
  store_.SetTutorialDone(r.state.account);
  const std::int64_t current = store_.IntAttribute(r.state.account, "exp");
  const std::int64_t next = std::clamp<std::int64_t>(*exp, current, current + settings_.tutorialExpCap);
  store_.SetAttribute(r.state.account, "exp", next);
  RaiseLevel(r.state.account, r.fx);
  return "ok";
}

std::string GameLogic::CarGet(Request& r) {
  auto cars = std::make_shared<TrelkList>();
  for (const auto& car : store_.Cars(r.state.account)) {
    const CarGradeRow* g = tables_.CarGrade(car.itemID, car.grade);
    CarGradeRow stats = g ? *g : CarGradeRow{};
    auto parts = std::make_shared<TrelkList>();
    for (const auto& p : car.parts) {
      const std::int64_t left = p.state == 1 ? std::max<std::int64_t>(0, p.installEndTs - r.now) : 0;
      parts->push_back(std::make_shared<TrelkObject>(TrelkObject{{"slotID", p.slotID},
                                                                 {"itemID", p.itemID},
                                                                 {"materialState", p.state},
                                                                 {"materialTimeLeft", static_cast<std::int32_t>(left)}}));
    }
    const std::int64_t upgradeLeft = std::max<std::int64_t>(0, car.upgradeEndTs - r.now);
    cars->push_back(std::make_shared<TrelkObject>(TrelkObject{
        {"id", static_cast<std::int32_t>(car.id)},
        {"itemID", car.itemID},
        {"grade", car.grade},
        {"rating", stats.visualAccel + stats.visualSpeed + stats.visualHandling},
        {"visualAccel", stats.visualAccel},
        {"visualSpeed", stats.visualSpeed},
        {"visualHandling", stats.visualHandling},
        {"physicsAccel", static_cast<float>(stats.physicsAccel)},
        {"physicsSpeed", static_cast<float>(stats.physicsSpeed)},
        {"physicsHandling", static_cast<float>(stats.physicsHandling)},
        {"upgradeTimeLeft", static_cast<std::int32_t>(upgradeLeft)},
        {"parts", parts}}));
  }
  for (auto [key, kind] : {std::pair{"blueprints", ItemKind::Blueprint}, std::pair{"materials", ItemKind::Material}}) {
    auto list = std::make_shared<TrelkList>();
    for (const auto& h : store_.Items(r.state.account, kind))
      list->push_back(std::make_shared<TrelkObject>(
          TrelkObject{{"id", static_cast<std::int32_t>(h.id)},
                      {"itemID", h.itemID},
                      {"amount", static_cast<std::int32_t>(std::min<std::int64_t>(h.amount, INT32_MAX))}}));
    r.out.Set(key, list);
  }
  r.out.Set("cars", cars);
  return "ok";
}

std::string GameLogic::ChestGet(Request& r) {
  const std::int64_t vipEnd =
      store_.IntAttribute(r.state.account, "vipTS") + store_.IntAttribute(r.state.account, "vipDays") * 86400;
  auto list = std::make_shared<TrelkList>();
  for (const auto& c : store_.Chests(r.state.account)) {
    const std::int64_t left = c.IsUnlocking(r.now) ? c.unlockEndTs - r.now : 0;
    list->push_back(std::make_shared<TrelkObject>(TrelkObject{{"id", static_cast<std::int32_t>(c.id)},
                                                              {"itemID", c.itemID},
                                                              {"isOpen", c.IsOpen(r.now)},
                                                              {"timeLeft", static_cast<std::int32_t>(left)}}));
  }
  r.out.Set("list", list);
  r.out.Set("vipTime", static_cast<std::int32_t>(std::clamp<std::int64_t>(vipEnd - r.now, 0, INT32_MAX)));
  return "ok";
}

}  // namespace game_server
