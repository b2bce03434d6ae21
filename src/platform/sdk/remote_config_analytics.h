#pragma once

#include <memory>
#include <string>
#include <tuple>
#include <vector>

namespace platform::sdk {

// The small analytics service that comes with the remote configuration: one
// event with one text parameter. Main thread.
class IRemoteConfigAnalytics {
 public:
  virtual ~IRemoteConfigAnalytics() = default;
  virtual void LogEvent(const std::string& name, const std::string& parameter, const std::string& value) = 0;

  // The service the game uses; nullptr (nothing sent) until set.
  static std::shared_ptr<IRemoteConfigAnalytics>& Current() {
    static std::shared_ptr<IRemoteConfigAnalytics> current;
    return current;
  }
};

// Records the events.
class ScriptedRemoteConfigAnalytics final : public IRemoteConfigAnalytics {
 public:
  void LogEvent(const std::string& name, const std::string& parameter, const std::string& value) override {
    events.emplace_back(name, parameter, value);
  }
  std::vector<std::tuple<std::string, std::string, std::string>> events;
};

}  // namespace platform::sdk
