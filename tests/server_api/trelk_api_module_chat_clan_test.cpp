// Replies and pushes of the chat and clan modules.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "module_test.h"
#include "server_api/trelk_api.h"

namespace server_api {
namespace {

using server_client::ScopedConnection;
using testing::Json;
using testing::RecordingCall;

// Passing null for json gives a reply without data, as the mute case does; "{}" is a reply whose
// map is empty.
testing::CannedReply R(const char* code, const char* json) { return testing::Reply(code, json); }

// Dereferences without a check, so the facade must be set up before either module is used.
TrelkApiModuleChat& Chat() { return *TrelkApi::Chat(); }
TrelkApiModuleClan& Clan() { return *TrelkApi::Clan(); }

// The outer function starts the request and passes on the module's bool. The inner callback fills
// the string later, when the reply arrives, so the string must outlive the wait.
RecordingCall ChatLast() {
  return [](std::string& out) {
    return Chat().Last([&out](const std::string& code, const std::vector<ChatMessage>& list) {
      out = code + "|" + Json(list);
    });
  };
}
// The text follows the callback's order: mute time, then channel, then the moderator flag. The
// channel comes from the reply and not from the 2 passed to Join, so a reply without one would
// print 0.
RecordingCall ChatJoin() {
  return [](std::string& out) {
    return Chat().Join(2, [&out](const std::string& code, std::int32_t mute, std::int32_t channel, bool moderator) {
      out = code + "|" + std::to_string(mute) + "|" + std::to_string(channel) + "|" + (moderator ? "true" : "false");
    });
  };
}
RecordingCall ChatSay() {
  return [](std::string& out) {
    return Chat().Say("gg", [&out](const std::string& code, std::int32_t mute) {
      out = code + "|" + std::to_string(mute);
    });
  };
}
RecordingCall ChatMute() {
  return [](std::string& out) { return Chat().Mute(8, 60, "spam", [&out](const std::string& c) { out = c; }); };
}
RecordingCall ClanLast() {
  return [](std::string& out) {
    return Clan().Last([&out](const std::string& code, const std::vector<ClanChatMessage>& list) {
      out = code + "|" + Json(list);
    });
  };
}
// The clan record and its members come from separate keys, "data" and "info", so either can be
// missing without affecting the other.
RecordingCall ClanGet() {
  return [](std::string& out) {
    return Clan().Get([&out](const std::string& code, const ClanData& data, const std::vector<UserInfo>& info) {
      out = code + "|" + Json(data) + "|" + Json(info);
    });
  };
}
// Named apart from the ClanInfo record, which the callback below needs as a type.
RecordingCall ClanInfoCall() {
  return [](std::string& out) {
    return Clan().Info(4, [&out](const std::string& code, const ClanInfo& info, const std::vector<UserInfo>& users) {
      out = code + "|" + Json(info) + "|" + Json(users);
    });
  };
}
// An empty list of search fields is enough, since the canned reply decides the results.
RecordingCall ClanSearch() {
  return [](std::string& out) {
    return Clan().Search({}, [&out](const std::string& code, const std::vector<ClanInfo>& results) {
      out = code + "|" + Json(results);
    });
  };
}

// Adds nothing to the shared fixture beyond a suite name for these tests.
class ChatClanModuleTest : public testing::ModuleTest {};

TEST_F(ChatClanModuleTest, RepliesReachTheCallbackWithTheirDefaults) {
  // The clan replies carry some records as JSON text inside a string, so they are parsed a second
  // time: the element "{\"id\":4}" becomes a record with id 4. The text "null" is accepted and
  // gives a record with defaults, here id 0. A value that is not a list, such as results 3, reads
  // as an empty list. Lines of the clan chat are plain maps, and absent keys print as "", 0 or
  // false.
  RunReplyCases({
      {"chat lines", ChatLast(), "chat.last",
       R("ok", R"({"list":[{"info":"{}","line":"hi","ts":5,"isSystem":true}]})"),
       R"(ok|[{"info":"{}","line":"hi","ts":5,"isSystem":true}])"},
      {"join", ChatJoin(), "chat.join", R("ok", R"({"muteTimeLeft":"30","channelID":2,"isModerator":true})"),
       "ok|30|2|true"},
      {"join without moderator flag", ChatJoin(), "chat.join", R("ok", R"({"channelID":2})"), "ok|0|2|false"},
      {"say", ChatSay(), "chat.say", R("ok", R"({"muteTimeLeft":0})"), "ok|0"},
      {"mute", ChatMute(), "chat.mute", R("notAllowed", nullptr), "notAllowed"},
      {"clan lines", ClanLast(), "clan.last", R("ok", R"({"list":[{"userID":3,"line":"yo"}]})"),
       R"(ok|[{"userID":3,"info":"","line":"yo","ts":0,"isSystem":false}])"},
      {"clan with members", ClanGet(), "clan.get",
       R("ok", R"({"data":{"name":"Drifters"},"info":["{\"id\":4}","null"]})"),
       R"(ok|{"name":"Drifters"}|[{"id":4},{"id":0}])"},
      {"clan without data", ClanGet(), "clan.get", R("ok", "{}"), R"(ok|{"name":""}|[])"},
      {"clan info", ClanInfoCall(), "clan.info", R("ok", R"({"info":"{\"id\":4}","userInfos":["{\"id\":9}"]})"),
       R"(ok|{"id":4}|[{"id":9}])"},
      {"search", ClanSearch(), "clan.search", R("ok", R"({"results":["{\"id\":4}","{\"id\":9}"]})"),
       R"(ok|[{"id":4},{"id":9}])"},
      {"search without results", ClanSearch(), "clan.search", R("ok", R"({"results":3})"), "ok|[]"},
  });
}

// JSON-text lists take texts of objects only; "info" of "clan.info" must be
// one whenever there is a callback.
TEST_F(ChatClanModuleTest, StructuralFaultsAreRefusedAndLogged) {
  // Shared by the rows that need a callback. It accepts any arguments and only notes that it ran,
  // which a refused reply must not cause.
  auto info = [](bool& called) { return Clan().Info(4, [&called](auto&&...) { called = true; }); };
  // The member list is checked even when nobody listens: the row without a callback must be
  // refused for its number 5 too. The other rows break "info" in three ways: absent, a map where
  // text is expected, and text that does not parse.
  RunFaultCases("clan.info", {
                                 {"a member that is a number", info, "clan.info",
                                  R("ok", R"({"info":"{\"id\":4}","userInfos":[5]})")},
                                 {"a member that is a number, no callback", [](bool&) { return Clan().Info(4); },
                                  "clan.info", R("ok", R"({"info":"{\"id\":4}","userInfos":[5]})")},
                                 {"info missing", info, "clan.info", R("ok", R"({"userInfos":[]})")},
                                 {"info not a text", info, "clan.info", R("ok", R"({"info":{"id":4}})")},
                                 {"info not JSON", info, "clan.info", R("ok", R"({"info":"{id"})")},
                             });
  auto search = [](bool& called) { return Clan().Search({}, [&called](auto&&...) { called = true; }); };
  // A nil element is refused although the text "null" passes in "clan.get", because the element
  // itself has to be a text. The text "[1]" parses but holds a list, so it is refused as well.
  RunFaultCases("clan.search", {
                                   {"a nil element", search, "clan.search", R("ok", R"({"results":[null]})")},
                                   {"a text that is no object", search, "clan.search",
                                    R("ok", R"({"results":["[1]"]})")},
                               });
  // Chat lines are maps and not JSON texts, but an element of another kind is still a fault.
  RunFaultCases("chat.last", {{"a line that is a number",
                               [](bool& called) { return Chat().Last([&called](auto&&...) { called = true; }); },
                               "chat.last", R("ok", R"({"list":[1]})")}});
}

TEST_F(ChatClanModuleTest, PushesReachTheirEvents) {
  // Both events append here. It is declared before the connections so that it outlives them, as
  // their callbacks refer to it.
  std::vector<std::string> seen;
  // The info argument is handed over as the raw text that was sent, so the expected line contains
  // the JSON with Ann's name exactly as it stood in the message.
  ScopedConnection chat = Chat().Msg().Connect([&](const std::string& code, bool system, std::int32_t channel,
                                                   const std::string& info, const std::string& line, std::int32_t ts) {
    seen.push_back("chat " + code + "|" + (system ? "true" : "false") + "|" + std::to_string(channel) + "|" + info +
                   "|" + line + "|" + std::to_string(ts));
  });
  // Clan messages have no channel argument, so their line has one field fewer than a chat line.
  ScopedConnection clan = Clan().Msg().Connect(
      [&](const std::string& code, bool system, const std::string& info, const std::string& line, std::int32_t ts) {
        seen.push_back("clan " + code + "|" + (system ? "true" : "false") + "|" + info + "|" + line + "|" +
                       std::to_string(ts));
      });
  // A chat push without data still reaches the event. Its info and line are empty, which leaves
  // three bars in a row in "chat ok|false|0|||0". In the clan row the time sent as the text "7"
  // arrives as the number 7.
  RunPushCases(seen, {
                         {"chat", "chat.msg", "ok",
                          R"({"isSystem":false,"channelID":2,"info":"{\"name\":\"Ann\"}","line":"gg","ts":100})",
                          R"(chat ok|false|2|{"name":"Ann"}|gg|100)"},
                         {"chat without data", "chat.msg", "ok", "", "chat ok|false|0|||0"},
                         {"clan", "clan.msg", "ok", R"({"isSystem":true,"info":"","line":"welcome","ts":"7"})",
                          "clan ok|true||welcome|7"},
                     });
}

}  // namespace
}  // namespace server_api
