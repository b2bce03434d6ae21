#pragma once

// What the API module tests share: the logged-in fixture with helpers to
// wait for a callback, to put a barrier behind the replies in flight, and to
// write records and lists as JSON so expectations read as the wire does.

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "api_server_peer.h"
#include "platform/engine/log.h"
#include "server_api/trelk_api.h"
#include "server_client/trelk_communicator_request.h"
#include "server_client/trelk_object.h"

namespace server_api::testing {

template <class Record>
std::string Json(const Record& record) {
  return record.ConvertToTrelkObject().ToJSONString();
}
template <class Record>
std::string Json(const std::vector<Record>& list) {
  std::string out = "[";
  for (const Record& r : list) out += (out.size() > 1 ? "," : "") + Json(r);
  return out + "]";
}
inline std::string Json(const server_client::TrelkListPtr& list) {
  return list ? server_client::TrelkObject::ConvertToJSONString(server_client::TrelkValue(list)) : "none";
}

// One call of a module method whose callback writes what it got into `out`.
using RecordingCall = std::function<bool(std::string& out)>;

inline CannedReply Reply(const char* code, const char* json) {
  return {code, json ? server_client::TrelkObject::FromJSONString(json) : nullptr};
}

// A reply to the request made by `call` (answered under `answer`, a type or
// "type/actionID") and what the callback must have written.
struct ReplyCase {
  const char* name;
  RecordingCall call;
  std::string answer;
  CannedReply reply;
  std::string expected;
};

// A reply the module must refuse: the request layer logs it for `type` and
// the callback stays uncalled. `call` sets `called` from its callback.
struct FaultCase {
  const char* name;
  std::function<bool(bool& called)> call;
  std::string answer;
  CannedReply reply;
};

// A push and what the subscribed handlers must have written.
struct PushCase {
  const char* name;
  const char* type;
  const char* code;
  const char* data;  // "" for a push without data
  std::string expected;
};

class ModuleTest : public ApiModuleTest {
 protected:
  // Makes the call and waits for its callback; "<no callback>" when none came.
  std::string CallAndWait(const RecordingCall& call) {
    std::string out;
    EXPECT_TRUE(call(out));
    if (!Pump([&] { return !out.empty(); })) return "<no callback>";
    return out;
  }

  void RunReplyCases(const std::vector<ReplyCase>& cases) {
    for (const ReplyCase& c : cases) {
      SCOPED_TRACE(c.name);
      peer.Answer(c.answer, c.reply);
      EXPECT_EQ(CallAndWait(c.call), c.expected);
    }
  }
  void RunFaultCases(const std::string& type, const std::vector<FaultCase>& cases) {
    for (const FaultCase& c : cases) {
      SCOPED_TRACE(c.name);
      platform::engine::LogCapture log;
      peer.Answer(c.answer, c.reply);
      bool called = false;
      EXPECT_TRUE(c.call(called));
      EXPECT_TRUE(Pump([&] { return ErrorsContaining(log, type + " Callback invokation error") == 1; }));
      EXPECT_FALSE(called);
    }
  }
  // `seen` is what the test's handlers append to.
  void RunPushCases(std::vector<std::string>& seen, const std::vector<PushCase>& cases) {
    for (const PushCase& c : cases) {
      SCOPED_TRACE(c.name);
      seen.clear();
      peer.Push(c.type, c.code, c.data);
      ASSERT_TRUE(Pump([&] { return !seen.empty(); }));
      Barrier();
      EXPECT_EQ(seen, std::vector<std::string>{c.expected});
    }
  }

  // Waits until every reply sent before now has been handled: a marker
  // request goes last and its answer comes after theirs.
  void Barrier() {
    peer.Answer("barrier", "ok", "{}");
    bool done = false;
    auto request = communicator->CreateRequest("barrier", std::make_shared<server_client::TrelkObject>(
                                                              server_client::TrelkObject{{"n", ++barriers_}}));
    request->Request([&](const std::string&, const server_client::TrelkObjectPtr&) { done = true; });
    ASSERT_TRUE(Pump([&] { return done; })) << "barrier";
  }

  std::size_t ErrorsContaining(const platform::engine::LogCapture& log, const std::string& fragment) const {
    std::size_t n = 0;
    for (const std::string& line : log.Texts(platform::engine::LogLevel::Error))
      if (line.find(fragment) != std::string::npos) ++n;
    return n;
  }

 private:
  int barriers_ = 0;
};

}  // namespace server_api::testing
