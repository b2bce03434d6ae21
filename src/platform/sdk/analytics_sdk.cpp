/*
 * Turns analytics calls into single JSON lines, appends each to a file on the calling thread and,
 * when an endpoint is set, queues the same text for a worker thread to post. mutex_ guards queue_,
 * posting_ and stop_, and cv_ wakes both the worker and Flush. Events need a prior Start, whereas
 * user ids and user properties are written without one. The lookups at the end serve the recording
 * version.
 */
#include "platform/sdk/analytics_sdk.h"

#include <chrono>
#include <cmath>
#include <cstdlib>
#include <fstream>
#include <system_error>

#include <nlohmann/json.hpp>

#include "platform/engine/log.h"
#include "platform/net/http_client.h"

namespace platform::sdk {

namespace {

constexpr const char* kTag = "[Analytics] ";

nlohmann::ordered_json JsonOf(const AnalyticsValue& value) {
  return std::visit(
      [](const auto& v) -> nlohmann::ordered_json {
        using T = std::decay_t<decltype(v)>;
        if constexpr (std::is_same_v<T, double>) {
          // JSON has no NaN or infinity, so such a double is written as null.
          if (!std::isfinite(v)) return nullptr;
        }
        return v;
      },
      value);
}

nlohmann::ordered_json JsonOf(const AnalyticsProperties& properties) {
  nlohmann::ordered_json object = nlohmann::ordered_json::object();
  // A repeated key keeps its first position but takes the last value: a=1, b=2, a=3 becomes
  // {"a":3,"b":2}.
  for (const auto& [key, value] : properties) object[key] = JsonOf(value);
  return object;
}

std::int64_t NowMillis() {
  return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::system_clock::now().time_since_epoch())
      .count();
}

// Indent -1 keeps the record on one line, and line breaks inside strings are escaped, so one
// record is exactly one line of the file.
std::string Dump(const nlohmann::ordered_json& json) {
  // Invalid UTF-8 from a caller must not stop the line.
  return json.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

// The default poster, run on the worker thread. The timeouts matter because Flush and the
// destructor wait for a post in progress.
bool HttpPost(const std::string& url, const std::string& body) {
  net::HttpOptions options;
  options.timeoutSeconds = 10.0;
  options.connectTimeoutSeconds = 5.0;
  return net::HttpClient::Post(url, body, "application/json", options).Ok();
}

}  // namespace

std::string ToJson(const AnalyticsValue& value) { return Dump(JsonOf(value)); }
std::string ToJson(const AnalyticsProperties& properties) { return Dump(JsonOf(properties)); }

JsonLinesAnalyticsSdk::JsonLinesAnalyticsSdk(std::filesystem::path file, std::string endpoint, Poster poster)
    : file_(std::move(file)), endpoint_(std::move(endpoint)), poster_(poster ? std::move(poster) : Poster(&HttpPost)) {
  // Started in the body, once every member the worker uses exists. Without an endpoint there is no
  // thread, which Flush and the destructor detect through joinable().
  if (!endpoint_.empty()) worker_ = std::thread([this] { PostWorker(); });
}

JsonLinesAnalyticsSdk::~JsonLinesAnalyticsSdk() {
  {
    // Setting stop_ under the lock keeps the worker from missing the wake-up between testing its
    // condition and going to sleep.
    std::lock_guard lock(mutex_);
    stop_ = true;
  }
  cv_.notify_all();
  if (worker_.joinable()) worker_.join();
}

std::unique_ptr<JsonLinesAnalyticsSdk> JsonLinesAnalyticsSdk::ForDataFolder(const std::filesystem::path& folder) {
  const char* endpoint = std::getenv("BLOCKDRIFT_ANALYTICS_ENDPOINT");
  return std::make_unique<JsonLinesAnalyticsSdk>(folder / kFileName, endpoint ? endpoint : "");
}

void JsonLinesAnalyticsSdk::Start(const std::string& apiKey, const std::optional<std::string>& userId) {
  // A second call is ignored entirely, including its user id.
  if (started_) return;
  started_ = true;
  // When no id is passed, one set earlier through SetUserId stays in force.
  if (userId) userId_ = *userId;
  if (apiKey.empty()) engine::Log::Warning(std::string(kTag) + "no API key configured for this mode");
  nlohmann::ordered_json line{{"ts", NowMillis()}, {"kind", "start"}, {"keyConfigured", !apiKey.empty()}};
  if (!userId_.empty()) line["userId"] = userId_;
  Write(Dump(line));
}

void JsonLinesAnalyticsSdk::SetUserId(const std::string& userId) {
  // Later event lines carry this id; an empty one leaves the field out of them.
  userId_ = userId;
  Write(Dump(nlohmann::ordered_json{{"ts", NowMillis()}, {"kind", "userId"}, {"userId", userId}}));
}

void JsonLinesAnalyticsSdk::SetUserProperty(const std::string& name, const AnalyticsValue& value) {
  Write(Dump(nlohmann::ordered_json{
      {"ts", NowMillis()}, {"kind", "userProperty"}, {"name", name}, {"value", JsonOf(value)}}));
}

// Records the increment, not a total: two calls with 1 write two lines of 1, and the reader of the
// lines has to sum them.
void JsonLinesAnalyticsSdk::AddToUserProperty(const std::string& name, std::int64_t amount) {
  Write(Dump(nlohmann::ordered_json{
      {"ts", NowMillis()}, {"kind", "userPropertyAdd"}, {"name", name}, {"value", amount}}));
}

void JsonLinesAnalyticsSdk::LogEvent(const std::string& name, const AnalyticsProperties& properties) {
  if (!started_) {
    engine::Log::Warning(std::string(kTag) + "event before start dropped: " + name);
    return;
  }
  nlohmann::ordered_json line{{"ts", NowMillis()}, {"kind", "event"}, {"event", name}};
  if (!userId_.empty()) line["userId"] = userId_;
  line["properties"] = JsonOf(properties);
  std::string text = Dump(line);
  if (logging_) engine::Log::Info(std::string(kTag) + text);
  Write(text);
}

void JsonLinesAnalyticsSdk::Write(const std::string& line) {
  std::error_code ec;
  // A bare file name has no parent to create. The error code is not checked because a missing
  // folder makes the open below fail, which is logged.
  if (!file_.parent_path().empty()) std::filesystem::create_directories(file_.parent_path(), ec);
  std::ofstream out(file_, std::ios::binary | std::ios::app);
  if (out) out << line << '\n';
  if (!out) engine::Log::Warning(std::string(kTag) + "cannot write " + file_.string());
  // Reached even when the file could not be written, so the line is still posted.
  if (endpoint_.empty()) return;
  {
    std::lock_guard lock(mutex_);
    queue_.push_back(line);
  }
  // Flush may be waiting on the same condition variable, so waking just one thread could leave the
  // worker asleep.
  cv_.notify_all();
}

void JsonLinesAnalyticsSdk::PostWorker() {
  std::unique_lock lock(mutex_);
  for (;;) {
    cv_.wait(lock, [this] { return stop_ || !queue_.empty(); });
    // Shutting down drops what is left: the file already holds it.
    if (stop_) return;
    std::string line = std::move(queue_.front());
    queue_.pop_front();
    // Marks a line that has left the queue but is still being sent; without it Flush would see an
    // empty queue and return too early.
    posting_ = true;
    // Posting without the lock lets Write keep queueing while the network is slow.
    lock.unlock();
    bool ok = poster_(endpoint_, line);
    lock.lock();
    posting_ = false;
    if (!ok) engine::Log::Warning(std::string(kTag) + "post to the endpoint failed; line kept only in the file");
    // Wakes Flush, whose condition may now hold.
    cv_.notify_all();
  }
}

void JsonLinesAnalyticsSdk::Flush() {
  // With no worker nothing is ever queued, so there is nothing to wait for.
  if (!worker_.joinable()) return;
  std::unique_lock lock(mutex_);
  cv_.wait(lock, [this] { return queue_.empty() && !posting_; });
}

// Returns the first match when a key repeats. The pointer refers into this event's own properties
// and is valid only while they stay unchanged.
const AnalyticsValue* ScriptedAnalyticsSdk::Event::Find(const std::string& key) const {
  for (const auto& [k, v] : properties)
    if (k == key) return &v;
  return nullptr;
}

// Returns copies, so pointers that Find gives on them last only as long as the returned vector.
std::vector<ScriptedAnalyticsSdk::Event> ScriptedAnalyticsSdk::Named(const std::string& name) const {
  std::vector<Event> out;
  for (const auto& e : events)
    if (e.name == name) out.push_back(e);
  return out;
}

}  // namespace platform::sdk
