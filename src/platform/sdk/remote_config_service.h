#pragma once

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <utility>
#include <variant>
#include <vector>

#include "platform/sdk/remote_config_value.h"

namespace platform::sdk {

// Key-value settings with local defaults, fetched from a source and made
// active on request. Three sets are kept: the defaults, the fetched values
// waiting for Activate(), and the active values; a read looks in the active
// values first, then in the defaults.
//
// Where a fetch reads from is a setting (SetSource, or the environment value
// BLOCKDRIFT_REMOTE_CONFIG for DefaultInstance()):
//   - "http://..." or "https://...": a GET of that address;
//   - anything else: a local JSON file ("file://" in front is allowed);
//   - empty: no source; the fetch succeeds with nothing fetched, so the
//     defaults stay in force.
// The document is a JSON object of keys to values. Booleans, numbers and
// texts are kept as their text; nested objects and lists as their JSON text.
//
// Completions of the dependency check and of fetches run on the service's own
// worker thread, never on the caller's. Every method is safe from any thread.
class RemoteConfigService {
 public:
  using DefaultValue = std::variant<bool, std::int64_t, double, std::string>;
  using Defaults = std::vector<std::pair<std::string, DefaultValue>>;

  enum class DependencyStatus { Available, UnavailableOther };
  enum class FetchStatus { Success, Failure };

  struct FetchResult {
    FetchStatus status = FetchStatus::Success;
    // Served from the last successful fetch because it was younger than the
    // allowed cache age.
    bool fromCache = false;
    // Why a fetch failed.
    std::string error;
  };

  struct HttpResponse {
    // The transfer completed (any status).
    bool completed = false;
    long status = 0;
    std::string body;
    std::string error;
  };
  using HttpGet = std::function<HttpResponse(const std::string& url, double timeoutSeconds)>;

  RemoteConfigService();
  // Waits for the running job; queued jobs are dropped with their completions.
  ~RemoteConfigService();
  RemoteConfigService(const RemoteConfigService&) = delete;
  RemoteConfigService& operator=(const RemoteConfigService&) = delete;

  // The process-wide service, its source read from BLOCKDRIFT_REMOTE_CONFIG.
  static RemoteConfigService& DefaultInstance();

  void SetSource(std::string source);
  std::string Source() const;
  // Replaces the HTTP transfer (the default uses the platform HTTP client).
  void SetHttpGet(HttpGet get);
  void SetFetchTimeout(double seconds);

  // Reports whether the service can work on this platform. Ours always can.
  void CheckAndFixDependenciesAsync(std::function<void(DependencyStatus)> done);

  // Replaces the defaults.
  void SetDefaults(const Defaults& defaults);

  // Reads the source (or the cache when the last successful fetch is younger
  // than `cacheAgeSeconds`; 0 always reads the source). On success the values
  // wait for Activate(); on failure nothing changes.
  void FetchAsync(double cacheAgeSeconds, std::function<void(const FetchResult&)> done);

  // Makes the values of the last successful fetch active. False when there
  // was nothing new to activate.
  bool Activate();

  // Active value, else default, else a static empty value.
  RemoteConfigValue GetValue(std::string_view key) const;
  // Keys of the active values and the defaults, in key order.
  std::vector<std::string> Keys() const;
  std::vector<std::string> GetKeysByPrefix(std::string_view prefix) const;

  // Blocks until every job queued so far has run (tests, shut-down).
  void WaitIdle();

  // Parses a fetched document into key texts; nullopt (and `error` set) when
  // it is not a JSON object.
  static std::optional<std::map<std::string, std::string>> ParseDocument(std::string_view text,
                                                                         std::string& error);

 private:
  using Values = std::map<std::string, std::string, std::less<>>;
  using Job = std::function<void()>;

  void Post(Job job);
  void WorkerLoop();
  FetchResult RunFetch(double cacheAgeSeconds);
  bool ReadSource(const std::string& source, std::string& body, std::string& error);

  mutable std::mutex mutex_;
  Values defaults_;
  Values active_;
  std::optional<Values> fetched_;
  std::optional<std::chrono::steady_clock::time_point> lastFetch_;
  std::string source_;
  HttpGet httpGet_;
  double timeout_ = 10.0;

  std::mutex jobsMutex_;
  std::condition_variable jobsCv_;
  std::deque<Job> jobs_;
  bool busy_ = false;
  bool stop_ = false;
  std::thread worker_;
};

}  // namespace platform::sdk
