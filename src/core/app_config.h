#pragma once

#include <atomic>
#include <filesystem>
#include <functional>
#include <string>
#include <string_view>

#include "server_client/trelk_object.h"

namespace platform::sdk {
class RemoteConfigService;
}

namespace core {

// Remote configuration and the built-in server configuration.
//
// The remote flow registers defaults, fetches and, when the fetch ends,
// activates the values and publishes the switches. Completions run on the
// remote-configuration service's worker thread; they touch only that service,
// the log and the atomics below, and hand analytics work to the main thread.
//
// Publishing and refusing are one step each under the same lock: once
// RefuseFetch() has taken effect no completion of this process can publish,
// and once a completion has published RefuseFetch() reports that instead, so
// a late fetch can never switch the mode mid-session.
//
// The built-in server configurations, one per mode, live in a configuration
// file shipped with the game ("server_config.json" in the package folder,
// or the file named by BLOCKDRIFT_SERVER_CONFIG, or SetServerConfigPath()):
//   {"test": {"client_key", "auth_websocket", "tables_path": [..], "server_urls": [..]},
//    "live": {...}, "realtime": "ws://host:port/realtime" (optional)}
class AppConfig {
 public:
  // Main-thread analytics the flow reports to; either may be empty.
  struct Analytics {
    std::function<void(std::string_view type)> castDataLoaded;
    std::function<void(const std::string& name, const std::string& value)> setUserProperty;
  };

  // True once a fetch has ended and its values are active.
  static bool IsInitialized() { return isInitialized_.load(std::memory_order_acquire); }
  // The remote "abNewPush" is the integer 1.
  static bool AbNewPush() { return abNewPush_.load(std::memory_order_acquire); }

  // Source of the "abNewPush" default (as 0 or 1).
  static inline std::atomic<bool> abNewPush{false};
  // Tutorial and visual switches; their values are also the defaults given
  // to the service.
  static inline std::atomic<bool> tutorialFinishWindow{false};
  static inline std::atomic<bool> tutorialOpponents{false};
  static inline std::atomic<bool> tutorialAutotap{false};
  static inline std::atomic<bool> carGlow{false};

  // Starts the set-up; returns at once.
  static void InitRemoteConfig();
  // Registers the defaults and starts a fetch (called by the set-up).
  static void InitConfig();

  // The server service's wait ran out: ignore every later completion of this
  // process. False when a completion had already published (the caller then
  // goes on with the fetched values); true when the refusal took effect.
  static bool RefuseFetch();
  static bool FetchRefused();

  // False until initialised; then the remote boolean "disabled".
  static bool GetDisabled();
  // The remote boolean "is_live" (true by default).
  static bool GetIsLive();
  // The built-in server configuration of the mode in force now.
  static server_client::TrelkObjectPtr GetConfig();
  // The realtime room hub's address ("realtime" of the configuration file,
  // beside the modes); empty when the file names none.
  static std::string RealtimeAddress();
  // The replacement configuration of "new_trelk_config" once initialised, or
  // nullptr when there is none or it is refused (logged).
  static server_client::TrelkObjectPtr GetNewTrelkConfig();

  // A server configuration map from JSON text: a map with the text
  // "client_key", the lists of texts "server_urls" and "tables_path", and the
  // text "auth_websocket". nullptr and `why` set otherwise.
  static server_client::TrelkObjectPtr ParseServerConfig(std::string_view json, std::string& why);

  static void SetRemoteConfigService(platform::sdk::RemoteConfigService* service);
  static void SetAnalytics(Analytics analytics);
  // Reads the built-in configurations from this file from now on; an empty
  // path goes back to the default lookup.
  static void SetServerConfigPath(std::filesystem::path path);

  // Back to a fresh process: flags, switches, refusal, configuration file,
  // service and analytics.
  static void ResetProcessState();

 private:
  static void OnFetchDone();

  static inline std::atomic<bool> isInitialized_{false};
  static inline std::atomic<bool> abNewPush_{false};
};

}  // namespace core
