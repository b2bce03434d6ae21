/*
 * Fetches a flat set of texts from an HTTP address or a local file on one worker thread and serves
 * them over local defaults. FetchAsync queues a job, RunFetch reads and parses the source and
 * parks the result in fetched_, and Activate moves it to where GetValue looks first. mutex_ guards
 * the settings and value sets; jobsMutex_ guards the queue and its flags. Neither is held while a
 * transfer or a completion runs, so a completion may call back into the service.
 */
#include "platform/sdk/remote_config_service.h"

#include <charconv>
#include <cstdlib>
#include <nlohmann/json.hpp>
#include <sstream>

#include "platform/engine/file_io.h"
#include "platform/engine/log.h"
#include "platform/net/http_client.h"
#include "platform/net/net_activity.h"

namespace platform::sdk {

using platform::engine::Log;

namespace {

constexpr std::string_view kTag = "[RemoteConfig] ";
// A remote configuration is a few kilobytes; refuse anything far larger.
constexpr std::size_t kMaxBody = 1 << 20;

bool StartsWith(std::string_view s, std::string_view prefix) {
  // substr stops at the end of s, so a text shorter than the prefix compares unequal instead of
  // reading past its end.
  return s.substr(0, prefix.size()) == prefix;
}

std::string DefaultText(const RemoteConfigService::DefaultValue& value) {
  struct {
    std::string operator()(bool b) const { return b ? "true" : "false"; }
    std::string operator()(std::int64_t i) const { return std::to_string(i); }
    std::string operator()(double d) const {
      char buf[64];
      // Without a precision, to_chars gives the shortest text that reads back as the same double,
      // whatever the locale: 0.1 becomes "0.1".
      auto [ptr, ec] = std::to_chars(buf, buf + sizeof buf, d);
      return ec == std::errc() ? std::string(buf, ptr) : std::string("0");
    }
    std::string operator()(const std::string& s) const { return s; }
  } visitor;
  return std::visit(visitor, value);
}

RemoteConfigService::HttpResponse PlatformGet(const std::string& url, double timeoutSeconds) {
  platform::net::HttpOptions options;
  options.timeoutSeconds = timeoutSeconds;
  options.connectTimeoutSeconds = timeoutSeconds;
  platform::net::HttpResponse answer = platform::net::HttpClient::Get(url, options);
  RemoteConfigService::HttpResponse response;
  // Status 0 stands for a transfer that got no answer; a 404 still counts as completed and is
  // turned down later, in ReadSource.
  response.completed = answer.status != 0;
  response.status = answer.status;
  response.error = answer.error;
  if (answer.body.size() > kMaxBody) {
    response.completed = false;
    response.error = "document too large";
    return response;
  }
  response.body = answer.BodyText();
  return response;
}

}  // namespace

RemoteConfigService::RemoteConfigService() : httpGet_(&PlatformGet) {
  // The thread starts in the constructor body, when the mutexes, queue and flags that WorkerLoop
  // uses have been built.
  worker_ = std::thread([this] { WorkerLoop(); });
}

RemoteConfigService::~RemoteConfigService() {
  {
    std::lock_guard lock(jobsMutex_);
    stop_ = true;
    // Post counted each queued job with Begin(), so each dropped one needs its End() here. A job
    // already running is off the queue and is balanced by WorkerLoop.
    for (std::size_t i = 0; i < jobs_.size(); ++i) platform::net::NetActivity::End();
    jobs_.clear();
  }
  jobsCv_.notify_all();
  if (worker_.joinable()) worker_.join();
}

RemoteConfigService& RemoteConfigService::DefaultInstance() {
  static RemoteConfigService* instance = [] {
    auto* service = new RemoteConfigService();  // lives for the process: completions may run at exit
    if (const char* source = std::getenv("BLOCKDRIFT_REMOTE_CONFIG")) service->SetSource(source);
    return service;
  }();
  return *instance;
}

void RemoteConfigService::SetSource(std::string source) {
  std::lock_guard lock(mutex_);
  source_ = std::move(source);
}

std::string RemoteConfigService::Source() const {
  std::lock_guard lock(mutex_);
  return source_;
}

void RemoteConfigService::SetHttpGet(HttpGet get) {
  std::lock_guard lock(mutex_);
  // An empty function brings the platform transfer back, so httpGet_ can be called without a
  // check.
  httpGet_ = get ? std::move(get) : HttpGet(&PlatformGet);
}

void RemoteConfigService::SetFetchTimeout(double seconds) {
  std::lock_guard lock(mutex_);
  timeout_ = seconds;
}

void RemoteConfigService::CheckAndFixDependenciesAsync(std::function<void(DependencyStatus)> done) {
  Post([done = std::move(done)] {
    if (done) done(DependencyStatus::Available);
  });
}

void RemoteConfigService::SetDefaults(const Defaults& defaults) {
  Values values;
  // When a key is listed twice, the later entry wins. The set is built before locking, so readers
  // wait only for the move.
  for (const auto& [key, value] : defaults) values[key] = DefaultText(value);
  std::lock_guard lock(mutex_);
  defaults_ = std::move(values);
}

void RemoteConfigService::FetchAsync(double cacheAgeSeconds, std::function<void(const FetchResult&)> done) {
  // Capturing this is sound because the destructor joins the worker before the members go away.
  Post([this, cacheAgeSeconds, done = std::move(done)] {
    FetchResult result = RunFetch(cacheAgeSeconds);
    if (done) done(result);
  });
}

bool RemoteConfigService::Activate() {
  std::lock_guard lock(mutex_);
  // A second call without a new fetch in between returns false. A fetch from an empty source still
  // parks an empty set, so activating it returns true and clears the earlier active values.
  if (!fetched_) return false;
  active_ = std::move(*fetched_);
  fetched_.reset();
  return true;
}

RemoteConfigValue RemoteConfigService::GetValue(std::string_view key) const {
  std::lock_guard lock(mutex_);
  if (auto it = active_.find(key); it != active_.end())
    return RemoteConfigValue(it->second, RemoteConfigValueSource::Remote);
  if (auto it = defaults_.find(key); it != defaults_.end())
    return RemoteConfigValue(it->second, RemoteConfigValueSource::Default);
  return {};
}

std::vector<std::string> RemoteConfigService::Keys() const { return GetKeysByPrefix(""); }

std::vector<std::string> RemoteConfigService::GetKeysByPrefix(std::string_view prefix) const {
  std::lock_guard lock(mutex_);
  std::vector<std::string> keys;
  // In a sorted map the keys that share a prefix stand together, starting at the first key not
  // below the prefix.
  auto a = active_.lower_bound(prefix);
  auto d = defaults_.lower_bound(prefix);
  // Merge of two sorted key sets, each key once.
  while (true) {
    const bool aOk = a != active_.end() && StartsWith(a->first, prefix);
    const bool dOk = d != defaults_.end() && StartsWith(d->first, prefix);
    if (!aOk && !dOk) break;
    // The smaller key goes first, and a key found in both sets moves both iterators. Active {a, c}
    // with defaults {a, b} gives a, b, c.
    if (aOk && (!dOk || a->first <= d->first)) {
      if (dOk && a->first == d->first) ++d;
      keys.push_back(a->first);
      ++a;
    } else {
      keys.push_back(d->first);
      ++d;
    }
  }
  return keys;
}

void RemoteConfigService::WaitIdle() {
  std::unique_lock lock(jobsMutex_);
  // An empty queue is not enough, since the running job has already left it; busy_ covers that
  // one. Do not call this from a completion: busy_ stays true until the completion returns, so the
  // worker would wait for itself.
  jobsCv_.wait(lock, [this] { return (jobs_.empty() && !busy_) || stop_; });
}

std::optional<std::map<std::string, std::string>> RemoteConfigService::ParseDocument(std::string_view text,
                                                                                   std::string& error) {
  // The last argument turns exceptions off, so bad text comes back as a discarded value.
  nlohmann::json doc = nlohmann::json::parse(text.begin(), text.end(), nullptr, false);
  if (doc.is_discarded()) {
    error = "not valid JSON";
    return std::nullopt;
  }
  if (!doc.is_object()) {
    error = "not a JSON object";
    return std::nullopt;
  }
  std::map<std::string, std::string> values;
  for (auto it = doc.begin(); it != doc.end(); ++it) {
    const nlohmann::json& v = it.value();
    // A null leaves the key out, so after activation its default shows through instead of an empty
    // text.
    if (v.is_null()) continue;
    if (v.is_string())
      values[it.key()] = v.get<std::string>();
    else if (v.is_boolean())
      values[it.key()] = v.get<bool>() ? "true" : "false";
    else
      values[it.key()] = v.dump();
  }
  return values;
}

void RemoteConfigService::Post(Job job) {
  {
    std::lock_guard lock(jobsMutex_);
    // A job posted after shutdown began is dropped uncounted, and its completion does not run.
    if (stop_) return;
    // Counted until it has run, so a fixed-clock frame waits for the answer
    // instead of running out the start scene's wait before the worker gets to it.
    platform::net::NetActivity::Begin();
    jobs_.push_back(std::move(job));
  }
  jobsCv_.notify_all();
}

void RemoteConfigService::WorkerLoop() {
  std::unique_lock lock(jobsMutex_);
  while (true) {
    jobsCv_.wait(lock, [this] { return stop_ || !jobs_.empty(); });
    if (stop_) break;
    Job job = std::move(jobs_.front());
    jobs_.pop_front();
    // Set under the same lock that removed the job, so WaitIdle cannot find the queue empty and
    // busy_ still false in between.
    busy_ = true;
    lock.unlock();
    // An exception that left the thread function would end the process, so a throwing completion
    // is logged and the loop goes on to release the activity count.
    try {
      job();
    } catch (const std::exception& e) {
      Log::Error(std::string(kTag) + "completion failed: " + e.what());
    } catch (...) {
      Log::Error(std::string(kTag) + "completion failed");
    }
    platform::net::NetActivity::End();
    lock.lock();
    busy_ = false;
    jobsCv_.notify_all();
  }
  busy_ = false;
  jobsCv_.notify_all();
}

RemoteConfigService::FetchResult RemoteConfigService::RunFetch(double cacheAgeSeconds) {
  std::string source;
  {
    std::lock_guard lock(mutex_);
    // lastFetch_ moves only on success, so a failed fetch is not cached. With an age of 10
    // seconds, a success 4 seconds ago is reused and one 12 seconds ago is not. SetSource leaves
    // lastFetch_ alone; pass 0 to read a new source at once.
    if (cacheAgeSeconds > 0 && lastFetch_ &&
        std::chrono::duration<double>(std::chrono::steady_clock::now() - *lastFetch_).count() < cacheAgeSeconds) {
      FetchResult cached;
      cached.fromCache = true;
      return cached;
    }
    source = source_;
  }

  FetchResult result;
  Values values;
  if (!source.empty()) {
    std::string body;
    std::string error;
    std::optional<std::map<std::string, std::string>> parsed;
    if (ReadSource(source, body, error)) parsed = ParseDocument(body, error);
    if (!parsed) {
      result.status = FetchStatus::Failure;
      result.error = error;
      Log::Warning(std::string(kTag) + "fetch from " + source + " failed: " + error);
      return result;
    }
    values.insert(parsed->begin(), parsed->end());
  }
  std::lock_guard lock(mutex_);
  // Replaces a fetched set that was not activated yet; sets are not merged.
  fetched_ = std::move(values);
  lastFetch_ = std::chrono::steady_clock::now();
  return result;
}

bool RemoteConfigService::ReadSource(const std::string& source, std::string& body, std::string& error) {
  if (StartsWith(source, "http://") || StartsWith(source, "https://")) {
    HttpGet get;
    double timeout;
    {
      std::lock_guard lock(mutex_);
      // Copied so that the lock is free during the transfer and SetHttpGet cannot replace the
      // function in mid-call.
      get = httpGet_;
      timeout = timeout_;
    }
    HttpResponse response = get(source, timeout);
    if (!response.completed) {
      error = response.error.empty() ? "transfer failed" : response.error;
      return false;
    }
    if (response.status < 200 || response.status >= 300) {
      error = "HTTP status " + std::to_string(response.status);
      return false;
    }
    body = std::move(response.body);
    return true;
  }
  std::string path = StartsWith(source, "file://") ? source.substr(7) : source;
  auto text = platform::engine::ReadFileText(path, kMaxBody);
  if (!text) {
    error = "cannot open " + path;
    return false;
  }
  body = std::move(*text);
  if (body.size() > kMaxBody) {
    error = "document too large";
    return false;
  }
  return true;
}

}  // namespace platform::sdk
