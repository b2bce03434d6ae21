#pragma once

// The game's remote configuration fetched from a given document, as the
// game's own AppConfig takes it; back to a fresh process when it goes.

#include <string>

#include "core/app_config.h"
#include "platform/sdk/remote_config_service.h"

namespace test_support {

class FetchedRemoteConfig {
 public:
  // `document`: the remote values as JSON, {"disabled":true} for example.
  explicit FetchedRemoteConfig(std::string document) {
    using platform::sdk::RemoteConfigService;
    service_.SetSource("https://remote-config.invalid/app.json");
    service_.SetHttpGet([document](const std::string&, double) {
      RemoteConfigService::HttpResponse r;
      r.completed = true;
      r.status = 200;
      r.body = document;
      return r;
    });
    core::AppConfig::ResetProcessState();
    core::AppConfig::SetRemoteConfigService(&service_);
    core::AppConfig::InitRemoteConfig();
    service_.WaitIdle();
  }
  ~FetchedRemoteConfig() {
    service_.WaitIdle();
    core::AppConfig::ResetProcessState();
  }
  FetchedRemoteConfig(const FetchedRemoteConfig&) = delete;
  FetchedRemoteConfig& operator=(const FetchedRemoteConfig&) = delete;

 private:
  platform::sdk::RemoteConfigService service_;
};

}  // namespace test_support
