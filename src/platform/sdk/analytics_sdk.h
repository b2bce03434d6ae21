#pragma once

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <utility>
#include <variant>
#include <vector>

namespace platform::sdk {

// One property value of an analytics event or user property.
using AnalyticsValue = std::variant<bool, std::int64_t, double, std::string>;
// Event properties in the order they were added.
using AnalyticsProperties = std::vector<std::pair<std::string, AnalyticsValue>>;

// What the game's analytics hub needs of an analytics service. Main thread.
class IAnalyticsSdk {
 public:
  virtual ~IAnalyticsSdk() = default;
  // Starts the service with the mode's key; the user id only when known.
  virtual void Start(const std::string& apiKey, const std::optional<std::string>& userId) = 0;
  virtual bool Started() const = 0;
  virtual void EnableUsagePeriodTracking(bool enabled) = 0;
  virtual void SetLogging(bool enabled) = 0;
  virtual void SetUserId(const std::string& userId) = 0;
  virtual void SetUserProperty(const std::string& name, const AnalyticsValue& value) = 0;
  // Adds to a whole-number user property on the service's side (a count
  // kept across installs), starting from 0.
  virtual void AddToUserProperty(const std::string& name, std::int64_t amount) = 0;
  virtual void LogEvent(const std::string& name, const AnalyticsProperties& properties) = 0;
};

// JSON text of a value or of a property list (an object, keys in order).
std::string ToJson(const AnalyticsValue& value);
std::string ToJson(const AnalyticsProperties& properties);

// Writes every event, user property and user id as one JSON line to a file
// in the data folder and, when an endpoint is set, posts the same line to it
// from a worker thread (send and forget: a failed post is logged and
// dropped). The API key only decides whether the service runs; it is never
// written or sent, so the file holds nothing secret.
class JsonLinesAnalyticsSdk final : public IAnalyticsSdk {
 public:
  // Posts one line; returns false when it did not reach the endpoint.
  using Poster = std::function<bool(const std::string& url, const std::string& body)>;

  // `file` is created on first write. An empty endpoint sends nothing.
  JsonLinesAnalyticsSdk(std::filesystem::path file, std::string endpoint = {}, Poster poster = {});
  ~JsonLinesAnalyticsSdk() override;

  // The data folder's file and the endpoint of BLOCKDRIFT_ANALYTICS_ENDPOINT.
  static std::unique_ptr<JsonLinesAnalyticsSdk> ForDataFolder(const std::filesystem::path& folder);
  static constexpr const char* kFileName = "analytics.jsonl";

  void Start(const std::string& apiKey, const std::optional<std::string>& userId) override;
  bool Started() const override { return started_; }
  void EnableUsagePeriodTracking(bool enabled) override { usageTracking_ = enabled; }
  void SetLogging(bool enabled) override { logging_ = enabled; }
  void SetUserId(const std::string& userId) override;
  void SetUserProperty(const std::string& name, const AnalyticsValue& value) override;
  void AddToUserProperty(const std::string& name, std::int64_t amount) override;
  void LogEvent(const std::string& name, const AnalyticsProperties& properties) override;

  const std::filesystem::path& File() const { return file_; }
  // Blocks until every queued post has been tried (tests, shut-down).
  void Flush();

 private:
  void Write(const std::string& line);
  void PostWorker();

  std::filesystem::path file_;
  std::string endpoint_;
  Poster poster_;
  bool started_ = false;
  bool usageTracking_ = false;
  bool logging_ = false;
  std::string userId_;

  std::mutex mutex_;
  std::condition_variable cv_;
  std::deque<std::string> queue_;
  bool posting_ = false;
  bool stop_ = false;
  std::thread worker_;
};

// A stand-in that records what it is told, for tests.
class ScriptedAnalyticsSdk final : public IAnalyticsSdk {
 public:
  struct Event {
    std::string name;
    AnalyticsProperties properties;
    // The property's value, or nullptr.
    const AnalyticsValue* Find(const std::string& key) const;
  };

  void Start(const std::string& apiKey, const std::optional<std::string>& userId) override {
    started = true;
    startKey = apiKey;
    startUserId = userId;
  }
  bool Started() const override { return started; }
  void EnableUsagePeriodTracking(bool enabled) override { usageTracking = enabled; }
  void SetLogging(bool enabled) override { logging = enabled; }
  void SetUserId(const std::string& id) override { userIds.push_back(id); }
  void SetUserProperty(const std::string& name, const AnalyticsValue& value) override {
    userProperties.emplace_back(name, value);
  }
  void AddToUserProperty(const std::string& name, std::int64_t amount) override {
    userPropertyAdds.emplace_back(name, amount);
  }
  void LogEvent(const std::string& name, const AnalyticsProperties& properties) override {
    events.push_back({name, properties});
  }

  // The events of that name, in order.
  std::vector<Event> Named(const std::string& name) const;

  bool started = false;
  std::string startKey;
  std::optional<std::string> startUserId;
  bool usageTracking = false;
  bool logging = false;
  std::vector<std::string> userIds;
  AnalyticsProperties userProperties;
  std::vector<std::pair<std::string, std::int64_t>> userPropertyAdds;
  std::vector<Event> events;
};

}  // namespace platform::sdk
