/*
 * Drives LocaleManager through parsing, typed lookups, downloads and the shipped strings file, and
 * checks what it returns, logs and reports. The manager's state is static, so the fixture clears
 * strings and hooks around each test and gives every test its own folder and engine. Downloads go
 * either through a fetcher set by the test or over a loopback HTTP server. In both cases the
 * result is applied while the engine steps frames, so tests call Load, step, and only then look at
 * the strings.
 */
#include "core/locale_manager.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include <unistd.h>

#include "core/strings_loader.h"
#include "support/http_test_server.h"
#include "platform/engine/engine.h"
#include "platform/engine/resources.h"
#include "support/project_files.h"

namespace core {
namespace {

namespace fs = std::filesystem;
using platform::engine::LogCapture;
using platform::engine::LogLevel;

// One call of the error reporter; the fixture keeps them in call order.
struct Reported {
  std::string logh;
  std::string stack;
};

class LocaleManagerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The process id and test name keep tests that run at the same time out of each other's
    // folders.
    root_ = fs::temp_directory_path() /
            ("locale_manager_test_" + std::to_string(::getpid()) + "_" +
             ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(root_);
    fs::create_directories(root_ / "package" / "localization");
    platform::engine::EngineConfig config;
    // The engine is given the address of clock_, so the clock must outlive it. TearDown resets the
    // engine while the fixture, and with it the clock, still exists.
    config.clock = &clock_;
    config.persistentDataPath = root_ / "persistent";
    config.streamingAssetsPath = root_ / "package";
    engine_ = std::make_unique<platform::engine::Engine>(config);
    LocaleManager::ClearLocaleData();
    // The lambda captures this and is stored in static state, so TearDown has to remove it before
    // the fixture goes, or a later report would write into a dead object.
    LocaleManager::SetErrorReporter([this](const std::string& logh, const std::string& stack) {
      reported_.push_back({logh, stack});
    });
  }
  void TearDown() override {
    LocaleManager::SetFetcher(nullptr);
    LocaleManager::SetErrorReporter(nullptr);
    LocaleManager::ClearLocaleData();
    // The engine goes before its folder is deleted, because its persistent data path lies inside
    // root_.
    engine_.reset();
    fs::remove_all(root_);
  }
  // Time moves before the frame runs, so each frame sees a clock 1/60 s later than the one before.
  void Step(int frames = 1) {
    for (int i = 0; i < frames; ++i) {
      clock_.Advance(1.0 / 60.0);
      engine_->Step();
    }
  }
  // Steps frames until `done`, for at most about two seconds of real time: the
  // transfer runs on a real socket.
  template <typename Pred>
  bool RunUntil(Pred done) {
    // At most 400 rounds with a 5 ms sleep give the two seconds. The predicate is tested again
    // after the step, so no sleep follows success.
    for (int i = 0; i < 400 && !done(); ++i) {
      Step();
      if (!done()) std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return done();
  }
  void WritePackageFile(const std::string& name, const std::string& text) {
    // The temporary stream closes at the end of the statement, so the text is on disk before a
    // test reads it. Binary mode keeps the line ends as written.
    std::ofstream(root_ / "package" / "localization" / name, std::ios::binary) << text;
  }

  fs::path root_;
  platform::engine::FakeClock clock_;
  std::unique_ptr<platform::engine::Engine> engine_;
  std::vector<Reported> reported_;
};

TEST_F(LocaleManagerTest, WithoutStringsEachLookupGivesKeyAndReportsError) {
  EXPECT_FALSE(LocaleManager::HasLocaleData());
  EXPECT_EQ(LocaleManager::GetString("loading"), "loading");
  EXPECT_EQ(LocaleManager::GetString("other"), "other");
  // Two failed lookups give two reports: with no strings loaded, each one is reported. Once
  // strings are loaded, a missing key just gives the key back, as the next test checks.
  ASSERT_EQ(reported_.size(), 2u);
  EXPECT_EQ(reported_[0].logh, "ErrorLoadingLocaleString :loading");
  EXPECT_EQ(reported_[0].stack, "");
  EXPECT_EQ(reported_[1].logh, "ErrorLoadingLocaleString :other");
}

TEST_F(LocaleManagerTest, LooksUpUnnamedSectionAndFallsBackToKey) {
  // "HELLO" finds "hello", so case doesn't matter in keys. "hidden" stands under [Other], outside
  // the unnamed section, so its lookup misses and gives the key.
  LocaleManager::SetLocaleData("hello = Привет\ncount = 12\n[Other]\nhidden = no\n");
  EXPECT_EQ(LocaleManager::GetString("HELLO"), "Привет");
  EXPECT_EQ(LocaleManager::GetString("hidden"), "hidden");
  EXPECT_EQ(LocaleManager::GetString("missing"), "missing");
  EXPECT_TRUE(reported_.empty());

  LocaleManager::SetLocaleData("fresh = 1\n");  // replaces, never merges
  EXPECT_EQ(LocaleManager::GetString("hello"), "hello");
}

TEST_F(LocaleManagerTest, FormatAndNumbers) {
  LocaleManager::SetLocaleData(
      "greet = {0} got {1} coins {2}\n"
      "i1 = 42\ni2 =  -7 \ni3 = +3\ni4 = 4.5\ni5 = 12abc\ni6 = 99999999999\n"
      "f1 = 1.5\nf2 = -2e3\nf3 = 1,5\nf4 = x\n");
  const std::vector<std::any> args{std::string("Ann"), 50};
  // Only two arguments are passed, so {2} has nothing to take and stays in the text as it is.
  EXPECT_EQ(LocaleManager::FormatString("greet", args), "Ann got 50 coins {2}");

  struct IntCase {
    const char* key;
    int expected;
  };
  // Spaces around a number and a leading plus are accepted, but the whole text must be an int:
  // "4.5" and "12abc" give the default -1, and so does 99999999999, which is beyond a 32-bit int.
  for (const IntCase& c : {IntCase{"i1", 42}, {"i2", -7}, {"i3", 3}, {"i4", -1}, {"i5", -1},
                           {"i6", -1}, {"missing", -1}}) {
    EXPECT_EQ(LocaleManager::GetInt(c.key, -1), c.expected) << c.key;
  }
  struct FloatCase {
    const char* key;
    float expected;
  };
  // A comma isn't a decimal separator here, so "1,5" gives the default 9, while "-2e3" is read
  // with its exponent as -2000.
  for (const FloatCase& c : {FloatCase{"f1", 1.5f}, {"f2", -2000.0f}, {"f3", 9.0f}, {"f4", 9.0f},
                             {"i1", 42.0f}}) {
    EXPECT_FLOAT_EQ(LocaleManager::GetFloat(c.key, 9.0f), c.expected) << c.key;
  }
}

TEST_F(LocaleManagerTest, DownloadReplacesStringsAndRemovesLoader) {
  LocaleManager::SetLocaleData("title = old\n");
  std::string asked;
  std::thread worker;
  LocaleManager::SetFetcher(
      [&](const std::string& url, std::function<void(LocaleManager::WebResult)> done) -> std::shared_ptr<void> {
        asked = url;
        // Completes on another thread, as a real download does.
        worker = std::thread([done] { done({true, "title = new\\nlines\n", ""}); });
        return nullptr;
      });
  int callbacks = 0;
  LogCapture capture;
  LocaleManager::Load("http://127.0.0.1/strings.txt", [&] { ++callbacks; });
  // Joining first makes sure the result has been delivered before the checks below, so the old
  // title proves that delivery alone doesn't swap the strings. A std::thread still joinable when
  // destroyed would also end the program.
  worker.join();
  EXPECT_EQ(asked, "http://127.0.0.1/strings.txt");
  // A weak reference is needed because the object is destroyed during the steps below; a plain
  // pointer would dangle at the last check.
  platform::engine::WeakRef<platform::engine::GameObject> host =
      platform::engine::GameObject::Find("LocaleLoader");
  ASSERT_TRUE(host.IsAlive());
  EXPECT_EQ(LocaleManager::GetString("title"), "old");  // picked up on the main thread

  Step(2);
  // The downloaded text holds a backslash and an n, which parsing turns into a real line break.
  EXPECT_EQ(LocaleManager::GetString("title"), "new\nlines");
  EXPECT_EQ(callbacks, 1);
  EXPECT_FALSE(host.IsAlive());
  EXPECT_TRUE(capture.Contains(LogLevel::Info, "[LocaleManager] strings loader finished"));
  EXPECT_TRUE(capture.Contains(LogLevel::Info, "[LocaleManager] strings loaded"));
  EXPECT_TRUE(reported_.empty());
}

TEST_F(LocaleManagerTest, FailedDownloadKeepsStringsReportsAndStillCallsBack) {
  LocaleManager::SetLocaleData("title = kept\n");
  LocaleManager::SetFetcher(
      [](const std::string&, std::function<void(LocaleManager::WebResult)> done) -> std::shared_ptr<void> {
        // Here done runs inside the fetcher, before Load returns, so the loader has to take a
        // result that arrives that early.
        done({false, "", "HTTP 404"});
        return nullptr;
      });
  int callbacks = 0;
  LogCapture capture;
  LocaleManager::Load("http://127.0.0.1/missing", [&] { ++callbacks; });
  Step(2);
  EXPECT_EQ(LocaleManager::GetString("title"), "kept");
  EXPECT_EQ(callbacks, 1);
  EXPECT_EQ(platform::engine::GameObject::Find("LocaleLoader"), nullptr);
  EXPECT_TRUE(capture.Contains(LogLevel::Error, "[LocaleManager] Error loading locale strings: HTTP 404"));
  ASSERT_EQ(reported_.size(), 1u);
  EXPECT_EQ(reported_[0].logh, "ErrorLoadingLocaleStrings");
  EXPECT_EQ(reported_[0].stack, "");
}

TEST_F(LocaleManagerTest, DownloadsOverHttpFromLoopbackServer) {
  test_support::HttpTestServer server;
  server.Route("/strings.txt", "title = Скачано\n");
  server.Route("/gone", test_support::HttpTestServer::Reply{404, test_support::HttpTestServer::Bytes("nope")});
  LocaleManager::SetLocaleData("title = old\n");

  int callbacks = 0;
  LocaleManager::Load(server.Url("/strings.txt"), [&] { ++callbacks; });
  // The callback is the end signal: the strings are in place by the time it has run, so they can
  // be checked straight away.
  ASSERT_TRUE(RunUntil([&] { return callbacks == 1; }));
  EXPECT_EQ(LocaleManager::GetString("title"), "Скачано");
  EXPECT_EQ(server.RequestCount("/strings.txt"), 1);

  // The capture starts after the first download, so it holds messages from the failing request
  // only.
  LogCapture capture;
  LocaleManager::Load(server.Url("/gone"), [&] { ++callbacks; });
  ASSERT_TRUE(RunUntil([&] { return callbacks == 2; }));
  EXPECT_EQ(LocaleManager::GetString("title"), "Скачано");
  EXPECT_TRUE(capture.Contains(LogLevel::Error, "Error loading locale strings: HTTP 404"));
  ASSERT_EQ(reported_.size(), 1u);
  EXPECT_EQ(reported_[0].logh, "ErrorLoadingLocaleStrings");
  // One more frame lets the loader's object go before it is looked up.
  Step();
  EXPECT_EQ(platform::engine::GameObject::Find("LocaleLoader"), nullptr);
}

TEST_F(LocaleManagerTest, DestroyingLoaderMidDownloadDropsIt) {
  test_support::HttpTestServer server;
  // The reply is held back 300 ms while the test steps two frames without sleeping, so the loader
  // is destroyed with the request still open. Neither the callback nor the strings may arrive
  // then.
  server.Route("/slow", test_support::HttpTestServer::Reply{
                            200, test_support::HttpTestServer::Bytes("title = late\n"), std::chrono::milliseconds(300)});
  int callbacks = 0;
  LocaleManager::Load(server.Url("/slow"), [&] { ++callbacks; });
  platform::engine::Object::Destroy(platform::engine::GameObject::Find("LocaleLoader"));
  Step(2);
  EXPECT_EQ(callbacks, 0);
  EXPECT_FALSE(LocaleManager::HasLocaleData());
}

TEST_F(LocaleManagerTest, StringsLoaderReadsShippedRussianStrings) {
  WritePackageFile("ru_strings.txt", "loading = Загрузка\n");
  WritePackageFile("en_strings.txt", "loading = Loading\n");
  platform::engine::GameObject* go = platform::engine::GameObject::Create("Strings");
  // On an inactive object the component doesn't wake when added, which leaves time to set Locale
  // first. Activation then sets it to "ru" whatever was there, so the English file is not used.
  go->SetActive(false);  // set up like a scene object, woken on activation
  StringsLoader* loader = go->AddComponent<StringsLoader>();
  loader->Locale = "en";
  EXPECT_FALSE(LocaleManager::HasLocaleData());
  go->SetActive(true);
  EXPECT_EQ(loader->Locale, "ru");
  EXPECT_EQ(LocaleManager::GetString("loading"), "Загрузка");
}

TEST_F(LocaleManagerTest, StringsResourceRegisteredInCodeComesFirst) {
  WritePackageFile("ru_strings.txt", "loading = from file\n");
  platform::engine::Resources::RegisterText("ru_strings", "loading = from resource\n");
  // Both sources hold "ru_strings" and the registered text wins over the file. "de" has neither,
  // which gives nullopt, not an empty string.
  EXPECT_EQ(StringsLoader::LoadStringsResource("ru"), "loading = from resource\n");
  EXPECT_EQ(StringsLoader::LoadStringsResource("de"), std::nullopt);
}

TEST_F(LocaleManagerTest, ShippedStringsFileParses) {
  // The file shipped with the game, from the repository's data folder.
  const fs::path shipped = test_support::ProjectFile("data/localization/ru_strings.txt");
  std::ifstream in(shipped, std::ios::binary);
  ASSERT_TRUE(in) << shipped;
  // The extra parentheses around the first iterator keep the line from being parsed as a function
  // declaration.
  const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  LocaleManager::SetLocaleData(text);
  EXPECT_EQ(LocaleManager::GetString("loading"), "Загрузка...");
  // This entry must contain a real line break after parsing, so the check covers escapes in the
  // shipped text as well.
  EXPECT_NE(LocaleManager::GetString("tap_to_drift").find('\n'), std::string::npos);
}

}  // namespace
}  // namespace core
