/*
 * Covers a remote configuration service that layers fetched values over built-in defaults. A fetch
 * runs on a worker thread and only stages its values; Activate then makes them visible, and a
 * failed fetch leaves the active ones alone. The tests follow that order with JSON from temporary
 * files, from a replaced HTTP function and from a local test server. The Fetch helper turns the
 * asynchronous call into a blocking one and records which thread completed it.
 */
#include "platform/sdk/remote_config_service.h"

#include <gtest/gtest.h>

#include "platform/net/net_activity.h"
#include "support/http_test_server.h"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <fstream>
#include <future>
#include <random>
#include <string>
#include <thread>

namespace {

using platform::sdk::RemoteConfigService;
using platform::sdk::RemoteConfigValue;
using platform::sdk::RemoteConfigValueSource;
namespace fs = std::filesystem;

// What a fetch reported, together with the thread its callback ran on, so that tests can tell a
// worker completion from one made on the calling thread.
struct Completion {
  RemoteConfigService::FetchResult result;
  std::thread::id thread;
};

// Starts a fetch and waits for its completion (bounded, so a lost completion
// fails the test instead of hanging it).
Completion Fetch(RemoteConfigService& service, double cacheAge = 0) {
  // A promise can be moved but not copied. Holding it by shared pointer makes the callback
  // copyable and gives it a share in the promise's lifetime.
  auto promise = std::make_shared<std::promise<Completion>>();
  auto future = promise->get_future();
  service.FetchAsync(cacheAge, [promise](const RemoteConfigService::FetchResult& r) {
    promise->set_value({r, std::this_thread::get_id()});
  });
  EXPECT_EQ(future.wait_for(std::chrono::seconds(20)), std::future_status::ready);
  return future.get();
}

class TempFile {
 public:
  TempFile() {
    // A random number in the name keeps test processes that run at the same time off each other's
    // file.
    std::random_device rd;
    path_ = fs::temp_directory_path() / ("remote_config_" + std::to_string(rd()) + ".json");
  }
  ~TempFile() {
    std::error_code ec;
    // The overload with an error code does not throw when removal fails, which matters inside a
    // destructor.
    fs::remove(path_, ec);
  }
  // Opening truncates, so each call replaces the earlier document. The temporary stream closes at
  // the end of the statement, so the text is in the file before a fetch starts.
  void Write(const std::string& text) const { std::ofstream(path_, std::ios::binary) << text; }
  std::string Path() const { return path_.string(); }

 private:
  fs::path path_;
};

RemoteConfigService::Defaults GameDefaults() {
  // The integer and string types are named outright. A bare 0 is an int and a bare literal a
  // character pointer, which would leave the stored type to conversion rules.
  return {{"is_live", true}, {"disabled", false}, {"abNewPush", std::int64_t{0}},
          {"ratio", 0.5},    {"trelk_config", std::string("{\"client_key\":\"k\"}")}};
}

TEST(RemoteConfigValueTest, ReadsTextInTheAskedType) {
  struct Case {
    const char* text;
    bool boolean;
    std::int64_t integer;
    double real;
  };
  // Booleans accept only certain words and "1", so "2" is false although it is not zero. "2.7"
  // read as an integer drops its fraction and gives 2, "1e3" gives 1000, blanks around " 7 " are
  // ignored, and text that is no number gives 0.
  const Case cases[] = {
      {"true", true, 0, 0.0}, {"TRUE", true, 0, 0.0}, {"1", true, 1, 1.0},   {"0", false, 0, 0.0},
      {"2", false, 2, 2.0},   {"yes", true, 0, 0.0},  {"2.7", false, 2, 2.7}, {"-3", false, -3, -3.0},
      {"abc", false, 0, 0.0}, {"", false, 0, 0.0},    {" 7 ", false, 7, 7.0}, {"1e3", false, 1000, 1000.0},
  };
  for (const Case& c : cases) {
    RemoteConfigValue v(c.text, RemoteConfigValueSource::Remote);
    EXPECT_EQ(v.BooleanValue(), c.boolean) << c.text;
    EXPECT_EQ(v.LongValue(), c.integer) << c.text;
    EXPECT_DOUBLE_EQ(v.DoubleValue(), c.real) << c.text;
    // The text itself comes back unchanged, blanks and letter case included.
    EXPECT_EQ(v.StringValue(), c.text);
  }
}

TEST(RemoteConfigServiceTest, DefaultsServeUntilSomethingIsActivated) {
  RemoteConfigService service;
  service.SetDefaults(GameDefaults());
  EXPECT_TRUE(service.GetValue("is_live").BooleanValue());
  EXPECT_EQ(service.GetValue("is_live").Source(), RemoteConfigValueSource::Default);
  EXPECT_FALSE(service.GetValue("disabled").BooleanValue());
  EXPECT_EQ(service.GetValue("abNewPush").LongValue(), 0);
  EXPECT_DOUBLE_EQ(service.GetValue("ratio").DoubleValue(), 0.5);
  EXPECT_EQ(service.GetValue("trelk_config").StringValue(), "{\"client_key\":\"k\"}");
  // A key nobody knows reads as the static empty value.
  EXPECT_EQ(service.GetValue("missing").Source(), RemoteConfigValueSource::Static);
  EXPECT_EQ(service.GetValue("missing").StringValue(), "");
  EXPECT_FALSE(service.GetValue("missing").BooleanValue());
}

TEST(RemoteConfigServiceTest, NoSourceCompletesOnTheWorkerWithTheDefaults) {
  RemoteConfigService service;
  service.SetDefaults(GameDefaults());
  Completion done = Fetch(service);
  // Even with nothing to fetch, the callback must not run on the calling thread, so callers meet
  // the same threading in every setup.
  EXPECT_NE(done.thread, std::this_thread::get_id());
  EXPECT_EQ(done.result.status, RemoteConfigService::FetchStatus::Success);
  service.Activate();
  EXPECT_TRUE(service.GetValue("is_live").BooleanValue());
  // The source is still Default after Activate: a fetch without a source succeeds but adds no
  // remote values.
  EXPECT_EQ(service.GetValue("is_live").Source(), RemoteConfigValueSource::Default);
}

TEST(RemoteConfigServiceTest, DependencyCheckCompletesOnTheWorker) {
  RemoteConfigService service;
  std::promise<std::thread::id> promise;
  auto future = promise.get_future();
  service.CheckAndFixDependenciesAsync([&](RemoteConfigService::DependencyStatus status) {
    EXPECT_EQ(status, RemoteConfigService::DependencyStatus::Available);
    // Set last, so the status check above has already run when the waiting test thread goes on.
    promise.set_value(std::this_thread::get_id());
  });
  ASSERT_EQ(future.wait_for(std::chrono::seconds(20)), std::future_status::ready);
  EXPECT_NE(future.get(), std::this_thread::get_id());
}

TEST(RemoteConfigServiceTest, FileValuesWaitForActivateAndOverrideDefaults) {
  TempFile file;
  // Mixes overrides of two defaults with new keys of several JSON types, including a nested object
  // and a null.
  file.Write(R"({"is_live": false, "abNewPush": 1, "test_group": "b", "test_arm": 3,
                 "new_trelk_config": {"client_key": "x"}, "gone": null})");
  RemoteConfigService service;
  service.SetDefaults(GameDefaults());
  service.SetSource(file.Path());

  ASSERT_EQ(Fetch(service).result.status, RemoteConfigService::FetchStatus::Success);
  // Fetched, not active yet.
  EXPECT_TRUE(service.GetValue("is_live").BooleanValue());

  EXPECT_TRUE(service.Activate());
  EXPECT_FALSE(service.GetValue("is_live").BooleanValue());
  EXPECT_EQ(service.GetValue("is_live").Source(), RemoteConfigValueSource::Remote);
  EXPECT_EQ(service.GetValue("abNewPush").LongValue(), 1);
  // Keys the document does not name keep their defaults.
  EXPECT_FALSE(service.GetValue("disabled").BooleanValue());
  EXPECT_EQ(service.GetValue("disabled").Source(), RemoteConfigValueSource::Default);
  // A nested object arrives as its JSON text; a null is left out.
  EXPECT_EQ(service.GetValue("new_trelk_config").StringValue(), R"({"client_key":"x"})");
  EXPECT_EQ(service.GetValue("gone").Source(), RemoteConfigValueSource::Static);

  // The names come back sorted: "test_arm" is first although the document lists "test_group"
  // first.
  EXPECT_EQ(service.GetKeysByPrefix("test_"), (std::vector<std::string>{"test_arm", "test_group"}));
  EXPECT_EQ(service.GetValue("test_arm").StringValue(), "3");
  const std::vector<std::string> all = service.Keys();
  EXPECT_EQ(std::count(all.begin(), all.end(), "is_live"), 1);  // in both sets, listed once
  // Five defaults plus the three new keys test_group, test_arm and new_trelk_config. The two
  // overridden keys are not counted again and the null one is not counted at all.
  EXPECT_EQ(all.size(), 8u);

  // Nothing new fetched: nothing to activate.
  EXPECT_FALSE(service.Activate());
}

TEST(RemoteConfigServiceTest, FailedFetchKeepsTheEarlierValues) {
  TempFile file;
  file.Write(R"({"disabled": true})");
  RemoteConfigService service;
  service.SetDefaults(GameDefaults());
  service.SetSource(file.Path());
  ASSERT_EQ(Fetch(service).result.status, RemoteConfigService::FetchStatus::Success);
  service.Activate();

  // The first text is cut off in the middle of a value. The other two are valid JSON but not
  // objects, so they hold no named values and must fail as well.
  for (const char* bad : {"{\"disabled\": fal", "[1, 2]", "\"text\""}) {
    file.Write(bad);
    Completion done = Fetch(service);
    EXPECT_EQ(done.result.status, RemoteConfigService::FetchStatus::Failure) << bad;
    EXPECT_FALSE(done.result.error.empty());
    // A failed fetch stages nothing, so Activate has nothing to apply and the value from the first
    // document stays.
    EXPECT_FALSE(service.Activate()) << bad;
    EXPECT_TRUE(service.GetValue("disabled").BooleanValue()) << bad;
  }

  service.SetSource(file.Path() + ".missing");
  EXPECT_EQ(Fetch(service).result.status, RemoteConfigService::FetchStatus::Failure);
  EXPECT_TRUE(service.GetValue("disabled").BooleanValue());
}

TEST(RemoteConfigServiceTest, CacheAgeZeroAlwaysReadsTheSource) {
  TempFile file;
  file.Write(R"({"abNewPush": 1})");
  RemoteConfigService service;
  // A file address is accepted as a source as well as the plain path used in the tests above.
  service.SetSource("file://" + file.Path());
  ASSERT_EQ(Fetch(service).result.status, RemoteConfigService::FetchStatus::Success);
  service.Activate();

  file.Write(R"({"abNewPush": 2})");
  // The file already says 2, but the fetch made a moment ago is well within an age of 3600. It is
  // answered from the cache, and the active value stays 1.
  Completion cached = Fetch(service, 3600);
  EXPECT_TRUE(cached.result.fromCache);
  EXPECT_FALSE(service.Activate());
  EXPECT_EQ(service.GetValue("abNewPush").LongValue(), 1);

  Completion fresh = Fetch(service, 0);
  EXPECT_FALSE(fresh.result.fromCache);
  EXPECT_TRUE(service.Activate());
  EXPECT_EQ(service.GetValue("abNewPush").LongValue(), 2);
}

TEST(RemoteConfigServiceTest, HttpStatusOtherThanSuccessIsAFailure) {
  RemoteConfigService service;
  service.SetSource("https://config.invalid/app.json");
  std::string askedUrl;
  long status = 200;
  // Takes the place of the real transport, so no request leaves the process. The status is
  // captured by reference, which lets the test change the answer between fetches; each Fetch
  // returns only after its completion, so the two threads do not touch it at once.
  service.SetHttpGet([&](const std::string& url, double) {
    askedUrl = url;
    RemoteConfigService::HttpResponse r;
    r.completed = true;
    r.status = status;
    r.body = R"({"carGlow": true})";
    return r;
  });
  ASSERT_EQ(Fetch(service).result.status, RemoteConfigService::FetchStatus::Success);
  EXPECT_EQ(askedUrl, "https://config.invalid/app.json");
  service.Activate();
  EXPECT_TRUE(service.GetValue("carGlow").BooleanValue());

  status = 404;
  EXPECT_EQ(Fetch(service).result.status, RemoteConfigService::FetchStatus::Failure);
  // Here the function returns a response it never marked as completed, as opposed to a completed
  // one with a bad status. Both are failures.
  service.SetHttpGet([](const std::string&, double) { return RemoteConfigService::HttpResponse{}; });
  EXPECT_EQ(Fetch(service).result.status, RemoteConfigService::FetchStatus::Failure);
  EXPECT_TRUE(service.GetValue("carGlow").BooleanValue());
}

// The fixed-clock frame driver waits only on counted network work: a fetch
// must count from the request until its completion has run.
TEST(RemoteConfigServiceTest, AFetchCountsAsNetworkWorkUntilItsCompletionRan) {
  using platform::net::NetActivity;
  // The activity count is shared by the whole process, so work left over from earlier tests has to
  // drain before it says anything about this fetch.
  ASSERT_TRUE(NetActivity::WaitIdle(5.0));
  std::mutex mutex;
  std::condition_variable cv;
  bool open = false;
  RemoteConfigService service;
  service.SetSource("https://config.invalid/app.json");
  service.SetHttpGet([&](const std::string&, double) {
    std::unique_lock lock(mutex);
    // Holds the worker inside the request until the test opens the gate. The flag is checked under
    // the lock, so the wake-up is not lost if the gate opens before the wait begins.
    cv.wait(lock, [&] { return open; });
    RemoteConfigService::HttpResponse r;
    r.completed = true;
    r.status = 200;
    r.body = "{}";
    return r;
  });
  std::promise<void> done;
  service.FetchAsync(0, [&](const RemoteConfigService::FetchResult&) { done.set_value(); });
  // A wait of zero only looks at the current state. It must already be busy when FetchAsync
  // returns, whether or not the worker has begun the request.
  EXPECT_FALSE(NetActivity::WaitIdle(0.0)) << "the fetch is still under way";
  {
    std::lock_guard lock(mutex);
    open = true;
  }
  cv.notify_all();
  done.get_future().wait();
  // The promise is fulfilled from inside the completion, so the count may drop slightly after the
  // wait above ends. That is why this call allows some time instead of zero.
  EXPECT_TRUE(NetActivity::WaitIdle(5.0));
}

TEST(RemoteConfigServiceTest, FetchesFromAnHttpAddress) {
  test_support::HttpTestServer server;
  server.Route("/remote.json", R"({"tutorialAutotap": true, "test_x": "y"})");
  RemoteConfigService service;
  service.SetFetchTimeout(10);
  service.SetSource(server.Url("/remote.json"));
  Completion done = Fetch(service);
  ASSERT_EQ(done.result.status, RemoteConfigService::FetchStatus::Success) << done.result.error;
  service.Activate();
  EXPECT_TRUE(service.GetValue("tutorialAutotap").BooleanValue());
  EXPECT_EQ(service.GetValue("test_x").StringValue(), "y");
  // A single fetch makes exactly one request, with no repeat behind the caller's back.
  EXPECT_EQ(server.RequestCount("/remote.json"), 1);
}

TEST(RemoteConfigServiceTest, HttpErrorStatusFromAServerIsAFailure) {
  test_support::HttpTestServer server;
  // The body is a valid empty document, so the 500 status alone has to cause the failure.
  server.Route("/remote.json", "{}", 500);
  RemoteConfigService service;
  service.SetSource(server.Url("/remote.json"));
  Completion done = Fetch(service);
  EXPECT_EQ(done.result.status, RemoteConfigService::FetchStatus::Failure);
  // The error text carries the status code, which tells a server error apart from a document that
  // cannot be parsed.
  EXPECT_NE(done.result.error.find("500"), std::string::npos);
}

}  // namespace
