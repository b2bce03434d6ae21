#pragma once

// The game server's request and push catalogue as the client speaks it: for
// every request its message type, its action id, the keys it sends in order
// and the shape of the reply the client reads; for every push the fields a
// module reads from it. Plain constant data with no dependency beyond the
// standard library, so the local game server and the tests read the same
// table the API modules build their requests from.

#include <array>
#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <span>
#include <string_view>

namespace server_api::request_types {

enum class Kind : std::uint8_t {
  None,
  Int,         // 32-bit signed
  Float,       // 32-bit
  Bool,
  Text,
  Value,       // any message value, sent or read as it is
  TextList,    // a list of texts
  Record,      // a map read as `record`
  RecordList,  // a list of maps, each read as `record`
  JsonRecord,  // a text holding one JSON object, read as `record`
  JsonRecordList,  // a list of such texts
  RawList,     // a list handed on as it is
};

// One request key. `onlyWhenSet`: left out while it holds its default (0,
// false, empty text); the others are always sent.
struct Key {
  std::string_view name;
  Kind kind = Kind::None;
  bool onlyWhenSet = false;
  std::string_view record;

  constexpr Key() = default;
  constexpr Key(std::string_view n, Kind k, bool optional = false, std::string_view r = {})
      : name(n), kind(k), onlyWhenSet(optional), record(r) {}
};

// One value the client reads from a reply or a push.
struct Field {
  std::string_view name;
  Kind kind = Kind::None;
  std::string_view record;

  constexpr Field() = default;
  constexpr Field(std::string_view n, Kind k, std::string_view r = {}) : name(n), kind(k), record(r) {}
};

// How the client treats a request beyond its keys.
enum Flags : std::uint8_t {
  kAwaited = 0,
  kNotAwaited = 1,     // the client never waits for the reply
  kWaitsForRoom = 2,   // held by the client until the server room is joined
  kTestModeOnly = 4,   // refused by the client in live mode, and by the server
};

inline constexpr std::size_t kMaxKeys = 6;
inline constexpr std::size_t kMaxFields = 7;

struct RequestType {
  std::string_view module;  // the API module, as TrelkApi names it
  std::string_view method;
  std::string_view type;  // message type
  // Sent as the last key "actionID" when not empty ("action.run", "room.event").
  std::string_view actionID;
  std::array<Key, kMaxKeys> keys{};
  // In the order the callback takes them, after the error code.
  std::array<Field, kMaxFields> reply{};
  bool awaited = true;
  bool waitsForRoom = false;
  bool testModeOnly = false;

  constexpr RequestType(std::string_view module_, std::string_view method_, std::string_view type_,
                        std::string_view action = {}, std::initializer_list<Key> keys_ = {},
                        std::initializer_list<Field> reply_ = {}, std::uint8_t flags = kAwaited)
      : module(module_), method(method_), type(type_), actionID(action),
        awaited(!(flags & kNotAwaited)), waitsForRoom(flags & kWaitsForRoom), testModeOnly(flags & kTestModeOnly) {
    std::size_t i = 0;
    for (const Key& k : keys_) keys[i++] = k;
    i = 0;
    for (const Field& f : reply_) reply[i++] = f;
  }

  constexpr std::size_t KeyCount() const {
    std::size_t n = 0;
    while (n < keys.size() && !keys[n].name.empty()) ++n;
    return n;
  }
  constexpr std::size_t FieldCount() const {
    std::size_t n = 0;
    while (n < reply.size() && !reply[n].name.empty()) ++n;
    return n;
  }
  constexpr std::span<const Key> Keys() const { return {keys.data(), KeyCount()}; }
  constexpr std::span<const Field> Reply() const { return {reply.data(), FieldCount()}; }
};

struct PushType {
  std::string_view module;
  std::string_view event;  // the module's event it raises
  std::string_view type;
  bool withErrorCode = false;  // the event's first argument is the message's error code
  std::array<Field, kMaxFields> fields{};

  constexpr PushType(std::string_view module_, std::string_view event_, std::string_view type_, bool code,
                     std::initializer_list<Field> fields_ = {})
      : module(module_), event(event_), type(type_), withErrorCode(code) {
    std::size_t i = 0;
    for (const Field& f : fields_) fields[i++] = f;
  }

  constexpr std::size_t FieldCount() const {
    std::size_t n = 0;
    while (n < fields.size() && !fields[n].name.empty()) ++n;
    return n;
  }
  constexpr std::span<const Field> Fields() const { return {fields.data(), FieldCount()}; }
};

namespace detail {
inline constexpr Key I(std::string_view n) { return {n, Kind::Int}; }
inline constexpr Key B(std::string_view n) { return {n, Kind::Bool}; }
inline constexpr Key T(std::string_view n) { return {n, Kind::Text}; }
inline constexpr Key V(std::string_view n) { return {n, Kind::Value}; }
inline constexpr Key OptI(std::string_view n) { return {n, Kind::Int, true}; }
inline constexpr Key OptT(std::string_view n) { return {n, Kind::Text, true}; }
inline constexpr Key OptB(std::string_view n) { return {n, Kind::Bool, true}; }
inline constexpr Field FI(std::string_view n) { return {n, Kind::Int}; }
inline constexpr Field FF(std::string_view n) { return {n, Kind::Float}; }
inline constexpr Field FB(std::string_view n) { return {n, Kind::Bool}; }
inline constexpr Field FT(std::string_view n) { return {n, Kind::Text}; }
inline constexpr Field FV(std::string_view n) { return {n, Kind::Value}; }
inline constexpr Field Rec(std::string_view n, std::string_view r) { return {n, Kind::Record, r}; }
inline constexpr Field List(std::string_view n, std::string_view r) { return {n, Kind::RecordList, r}; }
inline constexpr Field Json(std::string_view n, std::string_view r) { return {n, Kind::JsonRecord, r}; }
inline constexpr Field JsonList(std::string_view n, std::string_view r) { return {n, Kind::JsonRecordList, r}; }
inline constexpr Field Raw(std::string_view n) { return {n, Kind::RawList}; }

}  // namespace detail

// clang-format off
inline constexpr RequestType kRequests[] = {
  // "action.run": the parameters, then "actionID".
  {"Action", "Run", "action.run", "", {detail::T("actionID")}, {detail::FT("actionID")}},
  {"Action", "UserSetName", "action.run", "user.setName", {detail::T("name")}},
  {"Action", "UserSetAvatar", "action.run", "user.setAvatar", {detail::I("avatarID")}},
  {"Action", "TutorialFinish", "action.run", "tutorial.finish", {detail::I("exp")}},
  {"Action", "FbLoginPost", "action.run", "fb.loginPost"},
  {"Action", "ChestGet", "action.run", "chest.get", {},
   {detail::List("list", "ChestItem"), detail::FI("vipTime")}},
  {"Action", "ChestUnlock", "action.run", "chest.unlock", {detail::I("chestID")},
   {detail::Rec("chest", "ChestUnlockItem")}},
  {"Action", "ChestBoostHard", "action.run", "chest.boostHard", {detail::I("chestID")}},
  {"Action", "ChestBoostAds", "action.run", "chest.boostAds"},
  {"Action", "ChestOpen", "action.run", "chest.open", {detail::I("chestID")},
   {detail::FI("hardMoney"), detail::FI("softMoney"), detail::List("rewards", "BaseReward")}},
  {"Action", "DebugGiveChests", "action.run", "debug.giveChests", {}, {}, kTestModeOnly},
  {"Action", "DebugGiveStuff", "action.run", "debug.giveStuff", {detail::B("isShort")}, {}, kTestModeOnly},
  {"Action", "ChestOpenTemp", "action.run", "chest.openTemp", {},
   {detail::FI("hardMoney"), detail::FI("softMoney"), detail::List("rewards", "BaseReward")}},
  {"Action", "ChestOpenLose", "action.run", "chest.openLose", {},
   {detail::FI("hardMoney"), detail::FI("softMoney"), detail::List("rewards", "BaseReward")}},
  {"Action", "CarInsertMaterial", "action.run", "car.insertMaterial",
   {detail::I("carID"), detail::I("slotID"), detail::B("isHard")}},
  {"Action", "CarGet", "action.run", "car.get", {},
   {detail::List("blueprints", "BlueprintItem"), detail::List("materials", "MaterialItem"),
    detail::List("cars", "CarItem")}},
  {"Action", "CarBoostMaterialHard", "action.run", "car.boostMaterialHard", {detail::I("carID"), detail::I("slotID")}},
  {"Action", "CarBoostMaterialAds", "action.run", "car.boostMaterialAds", {detail::I("carID"), detail::I("slotID")}},
  {"Action", "CarBuy", "action.run", "car.buy", {detail::I("carID"), detail::B("isHard")}},
  {"Action", "CarUpgrade", "action.run", "car.upgrade", {detail::I("carID"), detail::B("isHard")}},
  {"Action", "CarBoostUpgradeHard", "action.run", "car.boostUpgradeHard", {detail::I("carID")}},
  {"Action", "CarBoostUpgradeAds", "action.run", "car.boostUpgradeAds", {detail::I("carID")}},
  {"Action", "VipBuy", "action.run", "vip.buy", {detail::I("amount")}, {detail::FI("vipTime")}},
  {"Action", "MoneyConvert", "action.run", "money.convert", {detail::I("hardMoney")},
   {detail::FI("hardMoney"), detail::FI("softMoney")}},
  {"Action", "ChestBuy", "action.run", "chest.buy", {detail::I("id")}, {detail::Rec("chestRewards", "ChestReward")}},
  {"Action", "EnergyRestoreAds", "action.run", "energy.restoreAds"},
  {"Action", "EnergyRestoreHard", "action.run", "energy.restoreHard"},
  {"Action", "DebugResponse", "action.run", "debug.response", {detail::T("type"), detail::T("data")}, {},
   kTestModeOnly},

  // IncVar's callback takes the name before the error code.
  {"Logic", "Get", "logic.get", "", {detail::B("noDump")}, {detail::List("logic", "UserLogicTree")}},
  {"Logic", "IncVar", "logic.incVar", "", {detail::T("name"), detail::OptI("treeID"), detail::OptI("amount")},
   {detail::FT("name")}},
  {"Logic", "Fail", "logic.fail", "", {detail::I("treeID")}},
  {"Logic", "Confirm", "logic.confirm", "", {detail::I("treeID")}},

  {"Matchmaking", "Add", "matchmaking.add", "",
   {detail::T("typeID"), detail::I("carID"), detail::I("trackID"), detail::I("maxTime")}},
  {"Matchmaking", "Remove", "matchmaking.remove"},

  {"Leaderboard", "Get", "leaderboard.get", "",
   {detail::T("boardID"), detail::OptI("minPlace"), detail::OptI("limit"), detail::OptB("getSelf"),
    detail::OptB("getPrev"), detail::OptI("entityID")},
   {detail::FT("boardID"), detail::List("list", "LeaderboardRecord"), detail::Rec("self", "LeaderboardRecord"),
    detail::FF("timeLeft"), detail::FI("period"), detail::FI("startTS"), detail::FI("endTS")}},
  {"Leaderboard", "Place", "leaderboard.place", "", {detail::T("boardID"), detail::OptI("entityID"),
   detail::OptB("getPrev")}, {detail::FT("boardID")}},

  {"Badge", "Get", "badge.get", "", {}, {detail::List("list", "UserBadge")}},

  {"UserAttr", "Get", "attr.get", "",
   {detail::T("key"), detail::OptT("login"), detail::OptT("provider"), detail::OptI("userID")},
   {detail::FT("key"), detail::FT("login"), detail::FT("provider"), detail::FI("userID"), detail::FV("val")}},
  {"UserAttr", "Set", "attr.set", "", {detail::T("key"), detail::V("val")}, {detail::FT("key"), detail::FV("val")}},
  {"UserAttr", "Inc", "attr.inc", "", {detail::T("key"), detail::I("val")}, {detail::FT("key"), detail::FI("val")}},
  {"UserAttr", "Dec", "attr.dec", "", {detail::T("key"), detail::I("val")}, {detail::FT("key"), detail::FI("val")}},
  {"UserAttr", "GetMulti", "attr.getMulti", "",
   {{"keys", Kind::TextList}, detail::OptT("login"), detail::OptT("provider"), detail::OptT("tag"),
    detail::OptI("userID"), detail::OptT("userName")},
   {detail::List("data", "UserAttribute"), detail::FT("key"), detail::FT("login"), detail::FT("provider"),
    detail::FT("tag"), detail::FI("userID"), detail::FT("userName")}},
  {"UserAttr", "SetMulti", "attr.setMulti", "", {{"data", Kind::RecordList, false, "UserAttributeSetMulti"}},
   {detail::List("data", "UserAttribute"), detail::FT("key")}},
  {"UserAttr", "GetAll", "attr.getAll", "", {}, {detail::List("data", "UserAttribute")}},
  {"UserAttr", "GetPrivate", "attr.getPrivate", "", {}, {detail::List("data", "UserAttribute")}},
  {"UserAttr", "GetPublic", "attr.getPublic", "",
   {detail::OptT("login"), detail::OptT("provider"), detail::OptI("userID"), detail::OptT("userName")},
   {detail::List("data", "UserAttribute")}},

  {"Vars", "GetAll", "vars.getAll", "", {}, {detail::List("data", "GameVariable")}},

  {"Chat", "Last", "chat.last", "", {}, {detail::List("list", "ChatMessage")}},
  {"Chat", "Leave", "chat.leave"},
  {"Chat", "Join", "chat.join", "", {detail::I("channelID")},
   {detail::FI("muteTimeLeft"), detail::FI("channelID"), detail::FB("isModerator")}},
  {"Chat", "Say", "chat.say", "", {detail::T("line")}, {detail::FI("muteTimeLeft")}},
  {"Chat", "Mute", "chat.mute", "", {detail::I("userID"), detail::I("time"), detail::T("reason")}},

  {"Clan", "Login", "clan.login"},
  {"Clan", "Last", "clan.last", "", {}, {detail::List("list", "ClanChatMessage")}},
  {"Clan", "Say", "clan.say", "", {detail::T("line")}},
  {"Clan", "Get", "clan.get", "", {}, {detail::Rec("data", "ClanData"), detail::JsonList("info", "UserInfo")}},
  {"Clan", "Info", "clan.info", "", {detail::I("id")},
   {detail::Json("info", "ClanInfo"), detail::JsonList("userInfos", "UserInfo")}},
  {"Clan", "Search", "clan.search", "", {{"fields", Kind::RecordList, false, "ClanSearchField"}},
   {detail::JsonList("results", "ClanInfo")}},

  // The client holds "room.broadcast" and "room.event" until the room is
  // joined, and never waits for the reply to "room.leave".
  {"Room", "Join", "room.join", "", {detail::T("typeID"), detail::I("roomID")},
   {detail::FT("state"), detail::List("users", "RoomJoinUser")}},
  {"Room", "Leave", "room.leave", "", {}, {}, kNotAwaited},
  {"Room", "Broadcast", "room.broadcast", "", {detail::T("msg")}, {detail::FT("msg")}, kWaitsForRoom},
  {"Room", "Event", "room.event", "", {detail::T("actionID")}, {}, kWaitsForRoom},
  {"Room", "GameReady", "room.event", "game.ready", {}, {}, kWaitsForRoom},
  {"Room", "GameFinish", "room.event", "game.finish", {detail::I("targetID"), detail::I("time"), detail::I("points")},
   {detail::FI("place"), detail::FI("points"), detail::FI("time")}, kWaitsForRoom},
  {"Room", "GameSetOwner", "room.event", "game.setOwner", {}, {}, kWaitsForRoom},
};

// "game.finished" comes as a racer's result {id, place, time, points} or as
// the player's chest {chestID, isTempChest, raceLoseConsecutive}; both
// modules see both forms.
inline constexpr PushType kPushes[] = {
  {"Action", "GameFinished", "game.finished", true,
   {detail::FI("chestID"), detail::FB("isTempChest"), detail::FI("raceLoseConsecutive")}},
  {"Action", "UserLevel", "user.level", false, {detail::FI("level"), detail::Rec("reward", "ChestContentsReward")}},
  {"Action", "UserEnergy", "user.energy", false, {detail::FI("restored"), detail::FI("val")}},
  {"Logic", "ExitNode", "logic.exitNode", false,
   {detail::FI("id"), detail::FI("treeID"), detail::FT("name"), detail::Raw("results")}},
  {"Logic", "Progress", "logic.progress", false,
   {detail::FI("id"), detail::FI("treeID"), detail::FI("oldValue"), detail::FI("value"), detail::FI("maxValue")}},
  {"Logic", "ExitReady", "logic.exitReady", false, {detail::FI("id"), detail::FI("treeID")}},
  {"Matchmaking", "Start", "matchmaking.start", true, {detail::FI("roomID"), detail::Raw("users")}},
  {"Chat", "Msg", "chat.msg", true,
   {detail::FB("isSystem"), detail::FI("channelID"), detail::FT("info"), detail::FT("line"), detail::FI("ts")}},
  {"Clan", "Msg", "clan.msg", true, {detail::FB("isSystem"), detail::FT("info"), detail::FT("line"), detail::FI("ts")}},
  {"Room", "Left", "room.left", true, {detail::FI("userID")}},
  {"Room", "Dead", "room.dead", true},
  {"Room", "GameStart", "game.start", true},
  {"Room", "GameFinished", "game.finished", true, {detail::FI("place"), detail::FI("points"), detail::FI("time")}},
};
// clang-format on

// The request a module method makes; fails to compile for an unknown one.
consteval const RequestType& Request(std::string_view module, std::string_view method) {
  for (const RequestType& r : kRequests)
    if (r.module == module && r.method == method) return r;
  throw "no such request";
}

// The request of a message type and action id ("" for types without one):
// nullptr when the client never sends it. The generic "action.run" and
// "room.event" entries (action id from the caller) are not found this way.
constexpr const RequestType* FindRequest(std::string_view type, std::string_view actionID = {}) {
  for (const RequestType& r : kRequests)
    if (r.type == type && r.actionID == actionID && !(actionID.empty() && r.Keys().size() == 1 &&
                                                      r.Keys()[0].name == "actionID"))
      return &r;
  return nullptr;
}

// Sent by the client library itself (the account login and its mirror of
// the logic trees), not through a module.
inline constexpr std::string_view kLibraryRequestTypes[] = {"user.login", "auth.register", "auth.reset",
                                                            "auth.exists", "auth.bind", "logic.get"};

// Whether a message type is one the client sends; the server must never push
// such a type, since a push of a pending request's type answers it.
constexpr bool IsRequestType(std::string_view type) {
  for (const RequestType& r : kRequests)
    if (r.type == type) return true;
  for (std::string_view t : kLibraryRequestTypes)
    if (t == type) return true;
  return false;
}

}  // namespace server_api::request_types
