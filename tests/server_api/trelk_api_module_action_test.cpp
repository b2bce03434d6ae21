/*
 * Tests the action module by answering its requests from a fake peer and comparing what reaches
 * the callbacks as one line of text. Small factory functions wrap a module call so that its
 * callback writes the code and the values into a string, separated by bars. Tables then pair such
 * a call with a canned reply and the expected line, and the shared fixture runs them. Further
 * tests cover replies that must be refused, debug actions that depend on a process-wide mode, and
 * pushes that arrive without a request.
 */
#include "server_api/trelk_api_module_action.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/debug_mode.h"
#include "module_test.h"

namespace server_api {
namespace {

using platform::engine::LogCapture;
using testing::Json;
using testing::RecordingCall;

// Asks the facade on each use and keeps no reference, so a module created anew for the next test
// is picked up. The facade must already be set up, because the pointer is dereferenced unchecked.
TrelkApiModuleAction& Action() { return *TrelkApi::Action(); }


// Calls that record what their callback received, one per reply shape.
RecordingCall ChestGet() {
  return [](std::string& out) {
    return Action().ChestGet([&out](const std::string& code, const std::vector<ChestItem>& list, std::int32_t vip) {
      out = code + "|" + Json(list) + "|" + std::to_string(vip);
    });
  };
}
RecordingCall ChestUnlock() {
  return [](std::string& out) {
    return Action().ChestUnlock(3, [&out](const std::string& code, const ChestUnlockItem& chest) {
      out = code + "|" + Json(chest);
    });
  };
}
// Three open actions share one callback signature, so they share this recorder. Hard money comes
// before soft money in the text: a reply with hardMoney 2 and softMoney 100 starts "ok|2|100|".
auto OpenRecorder(std::string& out) {
  return [&out](const std::string& code, std::int32_t hard, std::int32_t soft, const std::vector<BaseReward>& r) {
    out = code + "|" + std::to_string(hard) + "|" + std::to_string(soft) + "|" + Json(r);
  };
}
RecordingCall ChestOpen() {
  return [](std::string& out) { return Action().ChestOpen(3, OpenRecorder(out)); };
}
RecordingCall ChestOpenTemp() {
  return [](std::string& out) { return Action().ChestOpenTemp(OpenRecorder(out)); };
}
RecordingCall ChestOpenLose() {
  return [](std::string& out) { return Action().ChestOpenLose(OpenRecorder(out)); };
}
// Blueprints, materials and cars are written in that fixed order, with [] for an absent list, so
// the expected text shows which of the three was filled.
RecordingCall CarGet() {
  return [](std::string& out) {
    return Action().CarGet([&out](const std::string& code, const std::vector<BlueprintItem>& b,
                                  const std::vector<MaterialItem>& m, const std::vector<CarItem>& c) {
      out = code + "|" + Json(b) + "|" + Json(m) + "|" + Json(c);
    });
  };
}
RecordingCall VipBuy() {
  return [](std::string& out) {
    return Action().VipBuy(1, [&out](const std::string& code, std::int32_t t) { out = code + "|" + std::to_string(t); });
  };
}
RecordingCall MoneyConvert() {
  return [](std::string& out) {
    return Action().MoneyConvert(10, [&out](const std::string& code, std::int32_t hard, std::int32_t soft) {
      out = code + "|" + std::to_string(hard) + "|" + std::to_string(soft);
    });
  };
}
RecordingCall ChestBuy() {
  return [](std::string& out) {
    return Action().ChestBuy(2, [&out](const std::string& code, const ChestReward& r) { out = code + "|" + Json(r); });
  };
}
// Run takes the action id from the caller, and the reply names one as well. The recorder writes
// the id from the reply, so a reply without it leaves nothing after the bar.
RecordingCall RunAction() {
  return [](std::string& out) {
    return Action().Run("x.y", [&out](const std::string& code, const std::string& id) { out = code + "|" + id; });
  };
}
// The callback takes only the code, so no reply data is needed and even "ok" without data is
// accepted.
RecordingCall CarBuy() {
  return [](std::string& out) { return Action().CarBuy(5, true, [&out](const std::string& code) { out = code; }); };
}

using testing::FaultCase;
using testing::PushCase;
using testing::ReplyCase;

// A null json means a reply with no data at all, which differs from "{}": "ok" without data is a
// fault for some actions, while an empty map just gives defaults.
testing::CannedReply R(const char* code, const char* json) { return testing::Reply(code, json); }

// Gives the tests in this suite a name of their own; the setup and the Run helpers come from the
// base class.
class ActionModuleTest : public testing::ModuleTest {};

// Each reply shape: full values, missing keys (the defaults), values of
// another kind that convert, and records that are not maps.
TEST_F(ActionModuleTest, RepliesReachTheCallbackWithTheirDefaults) {
  // The text after the slash is the action id, since all these calls travel as the one request
  // "action.run". A list inside a record shows how the record was built: a car read from a map
  // without "parts" prints [], while a chest reward with no map behind it prints null. An error
  // code reaches the callback even without data, as in "wrongState|[]|0".
  const std::vector<ReplyCase> cases = {
      {"chest list", ChestGet(), "action.run/chest.get",
       R("ok", R"({"list":[{"id":1,"itemID":2,"isOpen":true,"timeLeft":0},null],"vipTime":"60"})"),
       R"(ok|[{"id":1,"itemID":2,"isOpen":true,"timeLeft":0},{"id":0,"itemID":0,"isOpen":false,"timeLeft":0}]|60)"},
      {"chest list missing", ChestGet(), "action.run/chest.get", R("ok", "{}"), "ok|[]|0"},
      {"chest list not a list", ChestGet(), "action.run/chest.get", R("ok", R"({"list":7})"), "ok|[]|0"},
      {"chest list error without data", ChestGet(), "action.run/chest.get", R("wrongState", nullptr), "wrongState|[]|0"},
      {"unlock", ChestUnlock(), "action.run/chest.unlock", R("ok", R"({"chest":{"id":9,"isOpen":true,"timeLeft":"30"}})"),
       R"(ok|{"id":9,"isOpen":true,"timeLeft":30})"},
      {"unlock record a number", ChestUnlock(), "action.run/chest.unlock", R("ok", R"({"chest":5})"),
       R"(ok|{"id":0,"isOpen":false,"timeLeft":0})"},
      {"open", ChestOpen(), "action.run/chest.open",
       R("ok", R"({"hardMoney":2,"softMoney":100,"rewards":[{"type":"material","id":3,"amount":4}]})"),
       R"(ok|2|100|[{"type":"material","id":3,"amount":4}])"},
      {"open empty", ChestOpen(), "action.run/chest.open", R("notEnoughMoney", "{}"), "notEnoughMoney|0|0|[]"},
      {"open temp", ChestOpenTemp(), "action.run/chest.openTemp", R("ok", R"({"softMoney":"7"})"), "ok|0|7|[]"},
      {"open lose", ChestOpenLose(), "action.run/chest.openLose",
       R("ok", R"({"hardMoney":1,"rewards":[{"type":"blueprint","id":5,"amount":2}]})"),
       R"(ok|1|0|[{"type":"blueprint","id":5,"amount":2}])"},
      {"cars only", CarGet(), "action.run/car.get", R("ok", R"({"cars":[{"id":100001,"itemID":3,"grade":2}]})"),
       R"(ok|[]|[]|[{"id":100001,"itemID":3,"grade":2,"rating":0,"visualAccel":0,"visualSpeed":0,)"
       R"("visualHandling":0,"physicsAccel":0,"physicsSpeed":0,"physicsHandling":0,"upgradeTimeLeft":0,"parts":[]}])"},
      {"blueprints and materials", CarGet(), "action.run/car.get",
       R("ok", R"({"blueprints":[{"id":1,"itemID":3,"amount":4}],"materials":[{"id":2,"itemID":6,"amount":1}]})"),
       R"(ok|[{"id":1,"itemID":3,"amount":4}]|[{"id":2,"itemID":6,"amount":1}]|[])"},
      {"vip", VipBuy(), "action.run/vip.buy", R("ok", R"({"vipTime":86400})"), "ok|86400"},
      {"vip missing", VipBuy(), "action.run/vip.buy", R("notEnoughHardMoney", "{}"), "notEnoughHardMoney|0"},
      {"convert", MoneyConvert(), "action.run/money.convert", R("ok", R"({"hardMoney":10,"softMoney":"900"})"), "ok|10|900"},
      {"chest buy", ChestBuy(), "action.run/chest.buy",
       R("ok", R"({"chestRewards":{"type":"chest","id":4,"rewards":[{"type":"material","id":1,"amount":2}],)"
               R"("softMoney":5,"hardMoney":1}})"),
       R"(ok|{"type":"chest","id":4,"rewards":[{"type":"material","id":1,"amount":2}],"softMoney":5,"hardMoney":1})"},
      {"chest buy missing", ChestBuy(), "action.run/chest.buy", R("ok", "{}"),
       R"(ok|{"type":"","id":0,"rewards":null,"softMoney":0,"hardMoney":0})"},
      {"run", RunAction(), "action.run/x.y", R("ok", R"({"actionID":"x.y"})"), "ok|x.y"},
      {"run missing id", RunAction(), "action.run/x.y", R("unknownAction", "{}"), "unknownAction|"},
      {"code only, no data", CarBuy(), "action.run/car.buy", R("notEnoughMoney", nullptr), "notEnoughMoney"},
      {"code only, ok without data", CarBuy(), "action.run/car.buy", R("ok", nullptr), "ok"},
  };
  RunReplyCases(cases);
}

// A structural fault refuses the reply: the request layer logs it and the
// callback is not called. Lists are read even without a callback.
TEST_F(ActionModuleTest, StructuralFaultsAreRefusedAndLogged) {
  // The generic callbacks accept any arguments, because all that matters is whether they run. The
  // case without a callback never touches its flag, so there only the logged refusal can tell
  // whether the rewards were read. The last two cases show that a callback which needs values
  // cannot be served by "ok" without data.
  const std::vector<FaultCase> cases = {
      {"chest list holds a number",
       [](bool& called) { return Action().ChestGet([&called](auto&&...) { called = true; }); }, "action.run/chest.get",
       R("ok", R"({"list":[{"id":1},5]})")},
      {"rewards hold a number, no callback", [](bool&) { return Action().ChestOpen(3); }, "action.run/chest.open",
       R("ok", R"({"rewards":[5]})")},
      {"cars hold a text", [](bool& called) { return Action().CarGet([&called](auto&&...) { called = true; }); },
       "action.run/car.get", R("ok", R"({"blueprints":[],"cars":["car"]})")},
      {"unlock without data",
       [](bool& called) { return Action().ChestUnlock(3, [&called](auto&&...) { called = true; }); }, "action.run/chest.unlock",
       R("ok", nullptr)},
      {"convert without data",
       [](bool& called) { return Action().MoneyConvert(1, [&called](auto&&...) { called = true; }); },
       "action.run/money.convert", R("ok", nullptr)},
  };
  RunFaultCases("action.run", cases);
}

// In live mode a debug action is never sent: the caller hears "notAllowed"
// at once and a warning is logged. In test mode it goes out.
TEST_F(ActionModuleTest, DebugActionsAreRefusedInLiveMode) {
  // The mode belongs to the whole process, so it has to be put back before the test ends.
  core::DebugMode::SetInTestMode(false);
  // Codes are collected in a vector and not in a single string, so a callback that ran twice would
  // show up as two entries.
  const std::vector<std::pair<const char*, std::function<bool(std::vector<std::string>&)>>> debug = {
      {"debug.giveChests", [](auto& codes) { return Action().DebugGiveChests([&codes](auto& c) { codes.push_back(c); }); }},
      {"debug.giveStuff",
       [](auto& codes) { return Action().DebugGiveStuff(true, [&codes](auto& c) { codes.push_back(c); }); }},
      {"debug.response",
       [](auto& codes) { return Action().DebugResponse("user.level", "{}", [&codes](auto& c) { codes.push_back(c); }); }},
  };
  for (const auto& [id, call] : debug) {
    SCOPED_TRACE(id);
    // A fresh capture per action means a warning from the previous one cannot satisfy the check.
    LogCapture log;
    std::vector<std::string> codes;
    // A refusal still returns true. The caller learns of it from the code "notAllowed", not from
    // the return value.
    EXPECT_TRUE(call(codes));
    EXPECT_EQ(codes, std::vector<std::string>{"notAllowed"});
    EXPECT_TRUE(log.Contains(platform::engine::LogLevel::Warning, "test mode only"));
  }
  EXPECT_TRUE(Action().DebugGiveStuff(false)) << "no callback: refused all the same";
  // The peer's list is read only after this point, because a request still on its way would not be
  // in it yet.
  Barrier();
  // Searching backwards from position 0 can only match at the start, so this tests for the prefix
  // "debug." and not for the word anywhere in the id.
  for (const auto& data : peer.Requests("action.run"))
    EXPECT_EQ(data->SafeGetString("actionID").rfind("debug.", 0), std::string::npos) << data->ToJSONString();

  core::DebugMode::SetInTestMode(true);
  // The answer is registered before the call, so that the peer has it ready when the request
  // arrives. The same action that was refused above now completes with the server's own code.
  peer.Answer("action.run/debug.giveStuff", "ok", "{}");
  std::string code = CallAndWait([](std::string& out) {
    return Action().DebugGiveStuff(true, [&out](const std::string& c) { out = c; });
  });
  // Restores the mode before the last check, so later tests in the same process do not inherit
  // test mode.
  core::DebugMode::ResetProcessMode();
  EXPECT_EQ(code, "ok");
}

// The three pushes reach their events; a racer's result keeps the zeros of
// the chest fields, and a level without its reward gives default fields.
TEST_F(ActionModuleTest, PushesReachTheirEvents) {
  // Declared before the connections, so it is destroyed after them and their callbacks cannot
  // write to a vector that is gone.
  std::vector<std::string> seen;
  // One event serves two message forms. The racer form has a place, a time and points but none of
  // the chest keys, so it arrives as chest 0, false and 0.
  server_client::ScopedConnection finished = Action().GameFinished().Connect([&](const std::string& code, std::int32_t chest, bool temp,
                                                  std::int32_t lose) {
    seen.push_back("finished " + code + "|" + std::to_string(chest) + "|" + (temp ? "true" : "false") + "|" +
                   std::to_string(lose));
  });
  // The reward is passed as a record even when the message has none; it then prints with an empty
  // type, zero amounts and null rewards.
  server_client::ScopedConnection level = Action().UserLevel().Connect([&](std::int32_t lvl, const ChestContentsReward& reward) {
    seen.push_back("level " + std::to_string(lvl) + "|" + Json(reward));
  });
  server_client::ScopedConnection energy = Action().UserEnergy().Connect([&](std::int32_t restored, std::int32_t val) {
    seen.push_back("energy " + std::to_string(restored) + "|" + std::to_string(val));
  });
  // Pushes convert scalars as replies do, so the texts "4" and "true" arrive as 4 and true. A push
  // without data, written here as an empty string, is not a fault: the energy event still fires,
  // with 0 and 0.
  const std::vector<PushCase> cases = {
      {"chest form", "game.finished", "ok", R"({"chestID":12,"isTempChest":true,"raceLoseConsecutive":3})",
       "finished ok|12|true|3"},
      {"racer form", "game.finished", "ok", R"({"place":2,"time":41000,"points":120,"id":55})",
       "finished ok|0|false|0"},
      {"chest form as texts", "game.finished", "ok", R"({"chestID":"4","isTempChest":"true"})",
       "finished ok|4|true|0"},
      {"level", "user.level", "ok",
       R"({"level":5,"reward":{"type":"chest","id":7,"rewards":[{"type":"blueprint","id":2,"amount":3}],)"
       R"("softMoney":10,"hardMoney":1}})",
       R"(level 5|{"type":"chest","id":7,"rewards":[{"type":"blueprint","id":2,"amount":3}],"softMoney":10,"hardMoney":1})"},
      {"level without reward", "user.level", "ok", R"({"level":6})",
       R"(level 6|{"type":"","id":0,"rewards":null,"softMoney":0,"hardMoney":0})"},
      {"energy", "user.energy", "ok", R"({"restored":1,"val":5})", "energy 1|5"},
      {"energy without data", "user.energy", "ok", "", "energy 0|0"},
  };
  // All three events write to the same vector, and the word at the start of an entry tells which
  // one fired.
  RunPushCases(seen, cases);
}

}  // namespace
}  // namespace server_api
