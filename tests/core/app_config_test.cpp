/*
 * Runs AppConfig against a scripted HTTP answer and checks what its getters, flags and analytics
 * callbacks show afterwards. The fixture builds an engine on a temporary folder, points AppConfig
 * at the shipped file and a fake remote document, and clears the process-wide state before and
 * after each test. A typical test sets the document, starts the set-up, waits for the service to
 * go idle and runs a frame so the main thread can take the reports. Others hold the answer back to
 * lose the one-second race, or swap the local file. Parsing is tested without an engine.
 */
#include "core/app_config.h"

#include <gtest/gtest.h>

#include <condition_variable>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "core/debug_mode.h"
#include "platform/engine/log.h"
#include "platform/engine/time.h"
#include "platform/sdk/remote_config_service.h"
#include "support/engine_driver.h"
#include "support/object_keys.h"
#include "support/project_files.h"

namespace {

namespace pe = platform::engine;
using core::AppConfig;
using core::DebugMode;
using platform::sdk::RemoteConfigService;
using server_client::TrelkObject;
using server_client::TrelkObjectPtr;

std::filesystem::path ShippedServerConfig() {
  return test_support::ProjectFile("data/config/server_config.json");
}

// A missing key or a value that is no list gives an empty vector. An element of another type
// becomes "<not text>" instead of being skipped, so the size still counts it and a comparison with
// expected texts fails visibly.
std::vector<std::string> Texts(const TrelkObject& map, std::string_view key) {
  std::vector<std::string> out;
  if (auto list = map[key].AsList())
    for (const auto& item : *list) out.push_back(item.AsString() ? *item.AsString() : "<not text>");
  return out;
}

using test_support::Keys;

// A remote document served through the HTTP hook; `Hold()` keeps the answer
// back until `Release()`, like a slow network.
class RemoteDocument {
 public:
  // The hook captures this and runs on the service's worker, so the object has to outlive every
  // request in flight. The fixture's TearDown sees to that by draining the service first.
  explicit RemoteDocument(RemoteConfigService& service) {
    service.SetSource("https://remote-config.invalid/app.json");
    service.SetHttpGet([this](const std::string&, double) {
      std::unique_lock lock(mutex_);
      thread_ = std::this_thread::get_id();
      // The wait gives up the mutex while it sleeps, which is what lets Set() and Release() run
      // during a held request. The body is copied only after waking, so a Set() made during the
      // hold is the one served.
      cv_.wait(lock, [this] { return !held_; });
      RemoteConfigService::HttpResponse r;
      r.completed = true;
      r.status = 200;
      r.body = body_;
      return r;
    });
  }
  void Set(std::string body) {
    std::lock_guard lock(mutex_);
    body_ = std::move(body);
  }
  void Hold() {
    std::lock_guard lock(mutex_);
    held_ = true;
  }
  void Release() {
    {
      std::lock_guard lock(mutex_);
      held_ = false;
    }
    cv_.notify_all();
  }
  // Gives the thread of the latest request, noted before the wait, or a default id that matches no
  // running thread when nothing was requested.
  std::thread::id Thread() {
    std::lock_guard lock(mutex_);
    return thread_;
  }

 private:
  std::mutex mutex_;
  std::condition_variable cv_;
  // Without a Set() the answer is still a valid, empty JSON object, so a test that doesn't care
  // about remote values gets a fetch that completes.
  std::string body_ = "{}";
  bool held_ = false;
  std::thread::id thread_;
};

// The order of the members matters: Config() reads folder_ while driver_ is being built, and
// remote_ registers itself with service_, so folder_ must stand before driver_ and service_ before
// remote_.
class AppConfigTest : public ::testing::Test {
 protected:
  AppConfigTest() : driver_(Config()), remote_(service_) {}

  void SetUp() override {
    // The state under test is static and would otherwise leak from the previous test in the same
    // process, so the resets come before the new service, path and callbacks are installed.
    AppConfig::ResetProcessState();
    DebugMode::ResetProcessMode();
    AppConfig::SetRemoteConfigService(&service_);
    AppConfig::SetServerConfigPath(ShippedServerConfig());
    // Both callbacks write into the fixture, so none may run after it is gone. They take no lock;
    // the tests read the vectors on the main thread, where the reports are expected to arrive.
    AppConfig::SetAnalytics({
        [this](std::string_view type) {
          dataLoaded_.emplace_back(type);
          analyticsThread_ = std::this_thread::get_id();
        },
        [this](const std::string& name, const std::string& value) { userProperties_.emplace_back(name, value); },
    });
    driver_.Frame();
  }
  void TearDown() override {
    // Release comes first because a test may end with the answer still held, and a worker stuck in
    // the hook would keep the service from going idle. Only then is it time to reset the state
    // that worker may still write.
    remote_.Release();
    service_.WaitIdle();
    AppConfig::ResetProcessState();
    DebugMode::ResetProcessMode();
  }

  pe::EngineConfig Config() {
    pe::EngineConfig config;
    config.persistentDataPath = folder_.Path();
    // The build ships the configuration file in the package folder.
    config.streamingAssetsPath = folder_.Path() / "package";
    // copy_file does not create folders, so the package folder must exist before the copy.
    std::filesystem::create_directories(config.streamingAssetsPath);
    std::filesystem::copy_file(ShippedServerConfig(), config.streamingAssetsPath / "server_config.json");
    return config;
  }

  // Runs the set-up to its end and lets the main thread take the reports.
  void SetUpAndWait() {
    AppConfig::InitRemoteConfig();
    // Idle means the worker has finished, not that the main thread has seen the result. The frame
    // after it delivers the analytics reports, and without it dataLoaded_ could still be empty.
    service_.WaitIdle();
    driver_.Frame();
  }

  // What the server service does: poll once a frame for at most 1 s of game
  // time, then refuse. True when the configuration arrived in time.
  bool WaitOneSecondOrRefuse() {
    // Scaled time moves only with the frames run here, so the second is game time and the result
    // does not depend on the speed of the machine.
    const float start = pe::Time::ScaledTime();
    while (pe::Time::ScaledTime() - start < 1.0f) {
      if (AppConfig::IsInitialized()) return true;
      driver_.Frame();
    }
    // RefuseFetch() returns false when the values were published before the refusal, and that
    // counts as arrived in time.
    return !AppConfig::RefuseFetch();
  }

  pe::LogCapture quiet_;  // the flow's trace lines
  test_support::TempFolder folder_;
  test_support::EngineDriver driver_;
  RemoteConfigService service_;
  RemoteDocument remote_;
  std::vector<std::string> dataLoaded_;
  std::vector<std::pair<std::string, std::string>> userProperties_;
  std::thread::id analyticsThread_;
};

TEST_F(AppConfigTest, GetConfigGivesTheShippedVariantOfTheMode) {
  struct Case {
    bool testMode;
    const char* auth;
    const char* tables;
    const char* servers;
  };
  // The path parts differ between the two rows, so a configuration taken from the wrong mode fails
  // on its addresses and not only on the key.
  for (const Case& c : {Case{false, "/wss_15000/", "/vireka_live/", "/wss_16000/"},
                        Case{true, "/wss_10000/", "/vireka/", "/wss_11000/"}}) {
    SCOPED_TRACE(c.testMode ? "test" : "live");
    DebugMode::SetInTestMode(c.testMode);
    TrelkObjectPtr config = AppConfig::GetConfig();
    ASSERT_NE(config, nullptr);
    EXPECT_EQ(Keys(*config), (std::vector<std::string>{"client_key", "auth_websocket", "tables_path", "server_urls"}));
    const std::string key = config->SafeGetString("client_key");
    // rfind with position 0 can match only at the start, which makes this a prefix test. The
    // length below is then the 7 characters of "client-" plus 12 more.
    EXPECT_EQ(key.rfind("client-", 0), 0u);
    EXPECT_EQ(key.size(), 7u + 12u);
    const std::string auth = config->SafeGetString("auth_websocket");
    EXPECT_EQ(auth.rfind("wss://", 0), 0u);
    EXPECT_NE(auth.find(c.auth), std::string::npos);
    const auto tables = Texts(*config, "tables_path");
    // A fatal check, since tables[0] is read right after it.
    ASSERT_EQ(tables.size(), 1u);
    EXPECT_EQ(tables[0].rfind("https://", 0), 0u);
    EXPECT_NE(tables[0].find(c.tables), std::string::npos);
    const auto servers = Texts(*config, "server_urls");
    ASSERT_EQ(servers.size(), 2u);
    for (const auto& url : servers) {
      EXPECT_EQ(url.rfind("wss://", 0), 0u);
      EXPECT_NE(url.find(c.servers), std::string::npos);
    }
  }
  DebugMode::SetInTestMode(false);
  // The live key is copied before the mode changes, because GetConfig() follows the current mode
  // on each call.
  const std::string live = AppConfig::GetConfig()->SafeGetString("client_key");
  DebugMode::SetInTestMode(true);
  EXPECT_NE(AppConfig::GetConfig()->SafeGetString("client_key"), live);
}

TEST_F(AppConfigTest, TheConfigurationFileIsReadFromThePackageFolderByDefault) {
  if (std::getenv("BLOCKDRIFT_SERVER_CONFIG")) GTEST_SKIP() << "overridden by the environment";
  AppConfig::SetServerConfigPath({});
  const std::string shipped = AppConfig::GetConfig()->ToJSONString();
  AppConfig::SetServerConfigPath(ShippedServerConfig());
  EXPECT_EQ(shipped, AppConfig::GetConfig()->ToJSONString());
  // Two unreadable files would also give equal texts. This line makes sure that the matching
  // configurations have content.
  EXPECT_FALSE(Texts(*AppConfig::GetConfig(), "server_urls").empty());
}

// Callers may use the result without a null check: a file that cannot be read gives an object with
// empty values, and the error line names the file.
TEST_F(AppConfigTest, AMissingConfigurationFileGivesAnEmptyConfigurationAndALogLine) {
  pe::LogCapture log;
  AppConfig::SetServerConfigPath(folder_.Path() / "absent.json");
  TrelkObjectPtr config = AppConfig::GetConfig();
  ASSERT_NE(config, nullptr);
  EXPECT_EQ(config->SafeGetString("client_key"), "");
  EXPECT_TRUE(Texts(*config, "server_urls").empty());
  EXPECT_TRUE(log.Contains(pe::LogLevel::Error, "absent.json"));
}

TEST_F(AppConfigTest, TheRealtimeAddressIsTheFilesOwnKeyBesideTheModes) {
  // Empty texts and empty lists are enough for a mode to be accepted; what counts is that the four
  // keys are there with the right types.
  const std::string mode = R"({"client_key": "k", "auth_websocket": "", "tables_path": [], "server_urls": []})";
  const std::string modes = R"("test": )" + mode + R"(, "live": )" + mode;
  struct Case {
    const char* name;
    std::string file;
    std::string address;
  } cases[] = {
      {"named", "{" + modes + R"(, "realtime": "ws://127.0.0.1:9000/realtime"})", "ws://127.0.0.1:9000/realtime"},
      {"not named", "{" + modes + "}", ""},
      {"not a text", "{" + modes + R"(, "realtime": 9000})", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const auto path = folder_.Path() / "config.json";
    // The stream is a temporary, closed and flushed at the end of this statement, before AppConfig
    // reads the file. Every case reuses the same path, so setting it again has to drop what was
    // read earlier.
    std::ofstream(path) << c.file;
    pe::LogCapture log;
    AppConfig::SetServerConfigPath(path);
    EXPECT_EQ(AppConfig::RealtimeAddress(), c.address);
    EXPECT_EQ(AppConfig::GetConfig()->SafeGetString("client_key"), "k") << "the modes are read as before";
    // An absent address is normal and stays silent; only a value of the wrong type, such as the
    // number 9000, is logged.
    EXPECT_EQ(log.Contains(pe::LogLevel::Error, "\"realtime\""), std::string(c.name) == "not a text");
  }
  AppConfig::SetServerConfigPath(ShippedServerConfig());
  EXPECT_EQ(AppConfig::RealtimeAddress(), "") << "the shipped file names no hub: races of bots stay offline";
}

TEST_F(AppConfigTest, WithoutARemoteDocumentTheDefaultsAreActive) {
  service_.SetSource("");
  DebugMode::SetInTestMode(true);  // the mode at set-up shapes the "trelk_config" default
  SetUpAndWait();
  ASSERT_TRUE(AppConfig::IsInitialized());
  EXPECT_TRUE(AppConfig::GetIsLive());
  EXPECT_FALSE(AppConfig::GetDisabled());
  EXPECT_FALSE(AppConfig::AbNewPush());
  EXPECT_FALSE(AppConfig::tutorialFinishWindow || AppConfig::tutorialOpponents || AppConfig::tutorialAutotap ||
               AppConfig::carGlow);
  EXPECT_EQ(AppConfig::GetNewTrelkConfig(), nullptr);
  EXPECT_EQ(service_.GetValue("trelk_config").StringValue(), AppConfig::GetConfig()->ToJSONString());
  DebugMode::SetInTestMode(false);
  // The default was written as text during the set-up in test mode. Changing the mode afterwards
  // moves GetConfig() but not the stored default, so the two now differ.
  EXPECT_NE(service_.GetValue("trelk_config").StringValue(), AppConfig::GetConfig()->ToJSONString());
  EXPECT_EQ(service_.GetValue("abNewPush").LongValue(), 0);
  EXPECT_EQ(dataLoaded_, (std::vector<std::string>{"RC"}));
}

TEST_F(AppConfigTest, AbNewPushDefaultFollowsItsSourceFlag) {
  service_.SetSource("");
  // The flag has to be set before the set-up, which turns it into the numeric default 1.
  AppConfig::abNewPush = true;
  SetUpAndWait();
  EXPECT_EQ(service_.GetValue("abNewPush").LongValue(), 1);
  EXPECT_TRUE(AppConfig::AbNewPush());
}

TEST_F(AppConfigTest, FetchCompletesOnAWorkerAndReportsOnTheMainThread) {
  remote_.Set(R"({"is_live": false, "disabled": true, "abNewPush": 1, "tutorialFinishWindow": true,
                  "tutorialOpponents": true, "tutorialAutotap": true, "carGlow": true,
                  "test_group": "b", "test_level": 4})");
  SetUpAndWait();
  // The hook noted its thread, so this proves the request did not block the main thread.
  EXPECT_NE(remote_.Thread(), std::this_thread::get_id());
  ASSERT_TRUE(AppConfig::IsInitialized());
  EXPECT_FALSE(AppConfig::GetIsLive());
  EXPECT_TRUE(AppConfig::GetDisabled());
  EXPECT_TRUE(AppConfig::AbNewPush());
  EXPECT_TRUE(AppConfig::tutorialFinishWindow && AppConfig::tutorialOpponents && AppConfig::tutorialAutotap &&
              AppConfig::carGlow);
  // Analytics work ran on the main thread, once, with the "test_" keys as texts.
  EXPECT_EQ(analyticsThread_, std::this_thread::get_id());
  EXPECT_EQ(dataLoaded_, (std::vector<std::string>{"RC"}));
  // The number 4 arrives as the text "4", and keys without the "test_" prefix are not reported.
  EXPECT_EQ(userProperties_,
            (std::vector<std::pair<std::string, std::string>>{{"test_group", "b"}, {"test_level", "4"}}));
}

TEST_F(AppConfigTest, OnlyAnAbNewPushOfOneSetsTheFlag) {
  // The set-up runs five times in one process. After "1" the flag has to fall back to false for 0
  // and 2, so each publish must overwrite the previous value, not just switch the flag on.
  for (const char* value : {"1", "0", "2", "\"1\"", "true"}) {
    SCOPED_TRACE(value);
    remote_.Set(std::string(R"({"abNewPush": )") + value + "}");
    SetUpAndWait();
    ASSERT_TRUE(AppConfig::IsInitialized());
    const bool one = std::string(value) == "1" || std::string(value) == "\"1\"";
    EXPECT_EQ(AppConfig::AbNewPush(), one);
  }
}

TEST_F(AppConfigTest, DisabledReadsFalseUntilTheValuesAreActive) {
  remote_.Set(R"({"disabled": true})");
  // The service holds "disabled" = true, but the flow has not published.
  service_.SetDefaults({{"disabled", true}});
  EXPECT_TRUE(service_.GetValue("disabled").BooleanValue());
  EXPECT_FALSE(AppConfig::GetDisabled());
  SetUpAndWait();
  EXPECT_TRUE(AppConfig::GetDisabled());
}

TEST_F(AppConfigTest, AFetchLaterThanTheWaitIsRefusedAndChangesNothing) {
  pe::LogCapture log;
  DebugMode::SetInTestMode(false);
  remote_.Set(R"({"is_live": false, "disabled": true, "abNewPush": 1, "carGlow": true, "tutorialAutotap": true,
                  "test_group": "b"})");
  // Held before the set-up starts, so the worker cannot slip through with its answer.
  remote_.Hold();
  AppConfig::InitRemoteConfig();
  EXPECT_FALSE(WaitOneSecondOrRefuse());
  EXPECT_TRUE(AppConfig::FetchRefused());
  EXPECT_GE(pe::Time::ScaledTime(), 1.0f);

  // The answer arrives after the refusal.
  remote_.Release();
  // Waiting for the late answer gives the checks below their meaning: without it they could pass
  // just because the worker had not finished. The extra frames then give a wrongly queued report
  // time to show up.
  service_.WaitIdle();
  driver_.Frames(3);
  EXPECT_FALSE(AppConfig::IsInitialized());
  EXPECT_FALSE(AppConfig::GetDisabled());
  EXPECT_FALSE(AppConfig::AbNewPush());
  EXPECT_FALSE(AppConfig::carGlow || AppConfig::tutorialAutotap);
  EXPECT_EQ(AppConfig::GetNewTrelkConfig(), nullptr);
  EXPECT_TRUE(dataLoaded_.empty());
  EXPECT_TRUE(userProperties_.empty());
  // The fetched values were never activated.
  EXPECT_TRUE(service_.GetValue("is_live").BooleanValue());
  EXPECT_FALSE(DebugMode::InTestMode());

  // A later set-up of the same process is ignored too.
  SetUpAndWait();
  EXPECT_FALSE(AppConfig::IsInitialized());
  EXPECT_TRUE(dataLoaded_.empty());
}

TEST_F(AppConfigTest, ARefusalAfterThePublishHasNoEffect) {
  remote_.Set(R"({"carGlow": true})");
  SetUpAndWait();
  ASSERT_TRUE(AppConfig::IsInitialized());
  // The wait saw the flag late: the refusal reports the published values.
  EXPECT_FALSE(AppConfig::RefuseFetch());
  EXPECT_FALSE(AppConfig::FetchRefused());
  EXPECT_TRUE(AppConfig::carGlow);
}

TEST_F(AppConfigTest, AFetchWithinTheSecondIsUsed) {
  remote_.Set(R"({"is_live": false})");
  AppConfig::InitRemoteConfig();
  // The answer is in before any game time passes, so the wait begins with its full second.
  service_.WaitIdle();
  EXPECT_TRUE(WaitOneSecondOrRefuse());
  EXPECT_FALSE(AppConfig::FetchRefused());
  EXPECT_FALSE(AppConfig::GetIsLive());
}

TEST(AppConfigParseTest, ServerConfigurationIsAcceptedOnlyWhole) {
  struct Case {
    const char* json;
    bool accepted;
  };
  const Case cases[] = {
      {R"({"client_key":"client-abcdefabcdef","auth_websocket":"wss://a/","tables_path":["https://t/"],
           "server_urls":["wss://s1/","wss://s2/"],"extra":1})", true},
      {R"({"server_urls":["wss://s1/"],"tables_path":[],"auth_websocket":"wss://a/","client_key":"k"})", true},
      {R"({"client_key":"k","tables_path":["https://t/"],"server_urls":["wss://s/"]})", false},
      {R"({"client_key":"k","auth_websocket":"wss://a/","tables_path":["https://t/"]})", false},
      {R"({"client_key":"k","auth_websocket":"wss://a/","server_urls":["wss://s/"]})", false},
      {R"({"auth_websocket":"wss://a/","tables_path":["https://t/"],"server_urls":["wss://s/"]})", false},
      {R"({"client_key":7,"auth_websocket":"wss://a/","tables_path":["https://t/"],"server_urls":["wss://s/"]})",
       false},
      {R"({"client_key":"k","auth_websocket":"wss://a/","tables_path":["https://t/"],"server_urls":"wss://s/"})",
       false},
      {R"({"client_key":"k","auth_websocket":"wss://a/","tables_path":["https://t/",3],"server_urls":["wss://s/"]})",
       false},
      {R"({"client_key":"k","auth_websocket":"wss://a/","tables_path":["https://t/"],"server_urls":[null]})", false},
      {R"({"client_key":"k","auth_websocket":{"u":1},"tables_path":["https://t/"],"server_urls":["wss://s/"]})",
       false},
      {R"(["wss://s/"])", false},
      {R"({"client_key":"k",)", false},
      {"null", false},
      {"", false},
  };
  // Missing keys, wrong types, a single bad list element, broken JSON and a root that is no map
  // are each refused with a reason. An accepted input loses unknown keys such as "extra" and comes
  // out in one fixed key order, as the second case shows with its keys reversed. An empty
  // "tables_path" is still accepted.
  for (const Case& c : cases) {
    std::string why;
    TrelkObjectPtr config = AppConfig::ParseServerConfig(c.json, why);
    EXPECT_EQ(config != nullptr, c.accepted) << c.json << " / " << why;
    EXPECT_EQ(why.empty(), c.accepted) << c.json;
    if (config) {
      EXPECT_EQ(Keys(*config),
                (std::vector<std::string>{"client_key", "auth_websocket", "tables_path", "server_urls"}));
    }
  }
}

TEST_F(AppConfigTest, ARemoteReplacementIsUsedOnlyWhenComplete) {
  // Here the replacement is JSON inside a JSON text, so it is parsed a second time after the
  // remote document itself.
  remote_.Set(R"({"new_trelk_config": "{\"client_key\":\"client-000000000000\",\"auth_websocket\":\"wss://a/\",\"tables_path\":[\"https://t/\"],\"server_urls\":[\"wss://s/\"]}"})");
  SetUpAndWait();
  TrelkObjectPtr replacement = AppConfig::GetNewTrelkConfig();
  ASSERT_NE(replacement, nullptr);
  EXPECT_EQ(replacement->SafeGetString("client_key"), "client-000000000000");
  EXPECT_EQ(Texts(*replacement, "server_urls"), (std::vector<std::string>{"wss://s/"}));

  // Also accepted as a nested map; refused when partial.
  pe::LogCapture log;
  remote_.Set(R"({"new_trelk_config": {"client_key": "k", "server_urls": ["wss://s/"], "tables_path": ["https://t/"]}})");
  SetUpAndWait();
  // The complete replacement of the first round must not survive the refused one, so each set-up
  // has to clear it. The log names the missing key.
  EXPECT_EQ(AppConfig::GetNewTrelkConfig(), nullptr);
  EXPECT_TRUE(log.Contains(pe::LogLevel::Error, "auth_websocket"));
  // The built-in configuration is what remains.
  EXPECT_FALSE(Texts(*AppConfig::GetConfig(), "server_urls").empty());

  remote_.Set(R"({"new_trelk_config": "{not json"})");
  SetUpAndWait();
  EXPECT_EQ(AppConfig::GetNewTrelkConfig(), nullptr);
  EXPECT_TRUE(log.Contains(pe::LogLevel::Error, "not valid JSON"));
}

}  // namespace
