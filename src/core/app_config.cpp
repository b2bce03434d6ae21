/*
 * Supplies the game's remote switches and server configuration from a local file, parsed once and
 * cached, and from the remote config service. InitRemoteConfig() checks the service's
 * dependencies, InitConfig() hands over defaults and starts a fetch, and OnFetchDone() publishes
 * the values and posts the analytics calls to the main thread. A caller tired of waiting uses
 * RefuseFetch(); it and publishing exclude each other, so a late fetch cannot change values after
 * a refusal. State shared between threads sits in one process-wide object behind two locks.
 */
#include "core/app_config.h"

#include <cstdlib>
#include <memory>
#include <mutex>
#include <optional>
#include <utility>
#include <vector>

#include "core/debug_mode.h"
#include "platform/engine/dispatcher.h"
#include "platform/engine/file_io.h"
#include "platform/engine/log.h"
#include "platform/engine/resources.h"
#include "platform/sdk/remote_config_service.h"

namespace core {

namespace pe = platform::engine;
using platform::sdk::RemoteConfigService;
using server_client::TrelkList;
using server_client::TrelkObject;
using server_client::TrelkObjectPtr;
using server_client::TrelkValue;

namespace {

constexpr const char* kServerConfigFile = "server_config.json";
// A configuration is a few kilobytes; anything over this is not one.
constexpr std::size_t kMaxConfigFileBytes = 1 << 20;

const char* BoolText(bool b) { return b ? "True" : "False"; }

// `mutex` guards the pointers, callbacks, path and cached file; `publish` guards refuseFetch and
// the act of publishing. OnFetchDone() holds `publish` while it calls code that takes `mutex`, so
// taking them the other way round could deadlock.
struct State {
  std::mutex mutex;
  // Publishing and refusing both happen under `publish`.
  std::mutex publish;
  bool refuseFetch = false;
  RemoteConfigService* service = nullptr;
  AppConfig::Analytics analytics;
  std::shared_ptr<pe::MainThreadDispatcher> dispatcher;
  std::optional<std::filesystem::path> configPath;
  // The parsed configuration file: {"test": map, "live": map}; null until read.
  TrelkObjectPtr builtIn;
  // Kept apart from builtIn because a failed read also leaves that null; the failure is remembered
  // and the file is not read again.
  bool builtInRead = false;
};

State& S() {
  static State* state = new State();  // completions may still run while the process exits
  return *state;
}

// A service that was set wins over the library's default instance. The reference is used after the
// lock is gone, so a set service must stay alive while calls or fetches are running.
RemoteConfigService& Service() {
  State& s = S();
  std::lock_guard lock(s.mutex);
  return s.service ? *s.service : RemoteConfigService::DefaultInstance();
}

// An empty list passes; a single item of another kind refuses the whole list.
bool IsListOfTexts(const TrelkValue& value) {
  auto list = value.AsList();
  if (!list) return false;
  for (const TrelkValue& item : *list)
    if (!item.AsString()) return false;
  return true;
}

// Checks a configuration map and copies it with the four keys in their order.
TrelkObjectPtr ValidServerConfig(const TrelkObjectPtr& map, std::string& why) {
  if (!map) {
    why = "not a map";
    return nullptr;
  }
  const TrelkObject& m = *map;
  if (!m["client_key"].AsString()) why = "\"client_key\" is not a text";
  else if (!m["auth_websocket"].AsString()) why = "\"auth_websocket\" is not a text";
  else if (!IsListOfTexts(m["tables_path"])) why = "\"tables_path\" is not a list of texts";
  else if (!IsListOfTexts(m["server_urls"])) why = "\"server_urls\" is not a list of texts";
  // The chain stops at the first bad key, so the message names one key even if several are wrong.
  // `why` must come in empty: text left from an earlier call would refuse a good map.
  if (!why.empty()) return nullptr;
  auto copy = std::make_shared<TrelkObject>();
  copy->Set("client_key", m["client_key"]);
  copy->Set("auth_websocket", m["auth_websocket"]);
  // The lists are copied too, so a caller that changes its result does not change the cached file
  // map. Keys other than these four are dropped.
  copy->Set("tables_path", TrelkValue(TrelkList(*m["tables_path"].AsList())));
  copy->Set("server_urls", TrelkValue(TrelkList(*m["server_urls"].AsList())));
  return copy;
}

// Sources in order: the path that was set, a non-empty environment variable, the file in the
// package. A chosen path that cannot be read does not fall back to the package. `where` receives
// the source for the log.
std::optional<std::string> ReadConfigFile(std::string& where) {
  State& s = S();
  std::optional<std::filesystem::path> path;
  {
    std::lock_guard lock(s.mutex);
    path = s.configPath;
  }
  if (!path)
    if (const char* env = std::getenv("BLOCKDRIFT_SERVER_CONFIG"); env && *env) path = env;
  if (path) {
    where = path->string();
    return pe::ReadFileText(*path, kMaxConfigFileBytes);
  }
  where = std::string("package/") + kServerConfigFile;
  return pe::PackageFiles::ReadAllText(kServerConfigFile);
}

// The configuration file, read once.
TrelkObjectPtr BuiltIn() {
  State& s = S();
  {
    std::lock_guard lock(s.mutex);
    if (s.builtInRead) return s.builtIn;
  }
  // Read without the lock: ReadConfigFile() takes the same mutex, which is not recursive, so
  // holding it here would deadlock.
  std::string where;
  std::optional<std::string> text = ReadConfigFile(where);
  TrelkObjectPtr parsed;
  if (!text) {
    pe::Log::Error("[AppConfig] Server configuration file not found: " + where);
  } else {
    try {
      parsed = TrelkObject::FromJSONString(*text);
    } catch (const std::exception& e) {
      pe::Log::Error("[AppConfig] Server configuration file " + where + " is not valid: " + e.what());
    }
  }
  std::lock_guard lock(s.mutex);
  // Two threads may both have read the file on first use. The first to get here stores its result,
  // and the other drops its own and returns the stored one.
  if (!s.builtInRead) {
    s.builtIn = parsed;
    s.builtInRead = true;
  }
  return s.builtIn;
}

// Prefers the dispatcher kept by InitRemoteConfig(), then asks for the current main one. With
// neither, the work is dropped with a warning.
void PostToMain(std::function<void()> work) {
  std::shared_ptr<pe::MainThreadDispatcher> dispatcher;
  {
    State& s = S();
    std::lock_guard lock(s.mutex);
    dispatcher = s.dispatcher;
  }
  if (!dispatcher) dispatcher = pe::MainThreadDispatcher::Main();
  if (!dispatcher) {
    pe::Log::Warning("[AppConfig] No main thread to report to");
    return;
  }
  dispatcher->Post(std::move(work));
}

}  // namespace

void AppConfig::InitRemoteConfig() {
  pe::Log::Error("[AppConfig] InitRemoteConfig");
  // Read on the main thread: the worker's default for "trelk_config" then
  // only takes the cached copy.
  BuiltIn();
  {
    // Kept now, on the main thread, for the completions to post to.
    State& s = S();
    std::lock_guard lock(s.mutex);
    if (auto main = pe::MainThreadDispatcher::Main()) s.dispatcher = std::move(main);
  }
  Service().CheckAndFixDependenciesAsync([](RemoteConfigService::DependencyStatus status) {
    pe::Log::Error("[AppConfig] CheckAndFixDependencies done");
    // With another status no fetch starts from here, so the switches keep the values they have.
    if (status == RemoteConfigService::DependencyStatus::Available) {
      pe::Log::Error("[AppConfig] Default instance ready");
      InitConfig();
    } else {
      pe::Log::Error("[AppConfig] Could not resolve all dependencies: " +
                     std::to_string(static_cast<int>(status)));
    }
  });
}

void AppConfig::InitConfig() {
  // Cleared before anything else, so GetDisabled() and GetNewTrelkConfig() ignore the service's
  // values until the new fetch is published.
  isInitialized_.store(false, std::memory_order_release);
  pe::Log::Error("[AppConfig] InitConfig");
  TrelkObjectPtr config = GetConfig();
  // The current switches become the defaults: if carGlow is true now and the service has no value
  // for it, it reads back as true. abNewPush travels as 1 or 0, to match the integer test in
  // OnFetchDone().
  RemoteConfigService::Defaults defaults = {
      {"trelk_config", config ? config->ToJSONString() : std::string()},
      {"is_live", true},
      {"disabled", false},
      {"abNewPush", std::int64_t{abNewPush.load() ? 1 : 0}},
      {"tutorialFinishWindow", tutorialFinishWindow.load()},
      {"tutorialOpponents", tutorialOpponents.load()},
      {"tutorialAutotap", tutorialAutotap.load()},
      {"carGlow", carGlow.load()},
  };
  RemoteConfigService& service = Service();
  pe::Log::Error("[AppConfig] Pre SetDefaults");
  service.SetDefaults(defaults);
  pe::Log::Error("[AppConfig] FetchConfig");
  // The fetch result is not examined: OnFetchDone() publishes whatever values the service then
  // holds.
  service.FetchAsync(0, [](const RemoteConfigService::FetchResult&) { OnFetchDone(); });
}

void AppConfig::OnFetchDone() {
  State& s = S();
  RemoteConfigService& service = Service();
  std::vector<std::pair<std::string, std::string>> testFields;
  bool disabled = false;
  {
    std::lock_guard publish(s.publish);
    // Tested before Activate(), so a refused fetch leaves the switches and the initialized flag
    // untouched.
    if (s.refuseFetch) {
      pe::Log::Warning("[AppConfig] Fetch finished after the wait; ignored");
      return;
    }
    service.Activate();
    pe::Log::Error("[AppConfig] Fetch completed successfully!");
    // Stored in abNewPush_; abNewPush, the source of the default, keeps its value.
    abNewPush_.store(service.GetValue("abNewPush").LongValue() == 1, std::memory_order_release);
    tutorialFinishWindow.store(service.GetValue("tutorialFinishWindow").BooleanValue());
    tutorialOpponents.store(service.GetValue("tutorialOpponents").BooleanValue());
    tutorialAutotap.store(service.GetValue("tutorialAutotap").BooleanValue());
    carGlow.store(service.GetValue("carGlow").BooleanValue());
    pe::Log::Error(std::string("New push system = ") + BoolText(AbNewPush()));
    pe::Log::Error(std::string("tutorialFinishWindow = ") + BoolText(tutorialFinishWindow.load()));
    pe::Log::Error(std::string("tutorialOpponents = ") + BoolText(tutorialOpponents.load()));
    pe::Log::Error(std::string("tutorialAutotap = ") + BoolText(tutorialAutotap.load()));
    // Release: a reader that sees the flag also sees the switches.
    isInitialized_.store(true, std::memory_order_release);
    // Must follow the store of the flag, because GetDisabled() answers false while the flag is
    // unset.
    disabled = GetDisabled();
    for (const std::string& key : service.GetKeysByPrefix("test_"))
      testFields.emplace_back(key, service.GetValue(key).StringValue());
  }
  pe::Log::Error(std::string("On fetch done GetDisabled() = ") + BoolText(disabled));

  Analytics analytics;
  {
    // The callbacks are copied under the lock and called without it, so one of them may call
    // SetAnalytics() without deadlocking.
    std::lock_guard lock(s.mutex);
    analytics = s.analytics;
  }
  // The analytics hub is an engine object: main thread only.
  PostToMain([analytics = std::move(analytics), testFields = std::move(testFields)] {
    if (analytics.castDataLoaded) analytics.castDataLoaded("RC");
    for (const auto& [key, value] : testFields) {
      pe::Log::Info("SM TestField " + key + ", value = " + value);
      if (analytics.setUserProperty) analytics.setUserProperty(key, value);
    }
  });
}

// False means that the values were published first and can be used. True means that the caller
// gave up first, and fetches finishing later are ignored until ResetProcessState().
bool AppConfig::RefuseFetch() {
  State& s = S();
  std::lock_guard publish(s.publish);
  if (IsInitialized()) return false;
  s.refuseFetch = true;
  return true;
}

bool AppConfig::FetchRefused() {
  State& s = S();
  std::lock_guard publish(s.publish);
  return s.refuseFetch;
}

bool AppConfig::GetDisabled() {
  // Until values are published the game counts as not disabled, so a slow or missing fetch does
  // not lock players out.
  if (!IsInitialized()) return false;
  return Service().GetValue("disabled").BooleanValue();
}

// Unlike GetDisabled(), this asks the service even before publishing; once InitConfig() has set
// the defaults, the answer without a remote value is true.
bool AppConfig::GetIsLive() { return Service().GetValue("is_live").BooleanValue(); }

// Never returns null. In test mode it takes the "test" entry of the file, otherwise "live"; a
// missing file or a bad entry is logged and gives a map with the same four keys, all empty.
TrelkObjectPtr AppConfig::GetConfig() {
  const char* mode = DebugMode::InTestMode() ? "test" : "live";
  TrelkObjectPtr file = BuiltIn();
  TrelkObjectPtr entry = file ? (*file)[mode].AsObject() : nullptr;
  std::string why;
  TrelkObjectPtr config = ValidServerConfig(entry, why);
  if (config) return config;
  pe::Log::Error(std::string("[AppConfig] No usable built-in server configuration for \"") + mode + "\": " + why);
  // An empty configuration: the client library then has no address to use.
  auto empty = std::make_shared<TrelkObject>();
  empty->Set("client_key", "");
  empty->Set("auth_websocket", "");
  empty->Set("tables_path", TrelkValue(TrelkList{}));
  empty->Set("server_urls", TrelkValue(TrelkList{}));
  return empty;
}

std::string AppConfig::RealtimeAddress() {
  TrelkObjectPtr file = BuiltIn();
  if (!file) return {};
  const TrelkValue& value = (*file)["realtime"];
  // An absent address is a normal case and stays silent, while one of the wrong type is logged;
  // both give an empty text.
  if (value.IsNull()) return {};
  const auto text = value.AsString();
  if (!text) {
    pe::Log::Error("[AppConfig] \"realtime\" of the server configuration file is not a text; races stay in this process");
    return {};
  }
  return *text;
}

// Both kinds of failure, broken JSON and a map with wrong fields, end as nullptr with the reason
// in `why`; parser exceptions do not leave this method.
TrelkObjectPtr AppConfig::ParseServerConfig(std::string_view json, std::string& why) {
  TrelkObjectPtr map;
  try {
    map = TrelkObject::FromJSONString(json);
  } catch (const std::exception& e) {
    why = std::string("not valid JSON: ") + e.what();
    return nullptr;
  }
  return ValidServerConfig(map, why);
}

// Null means that there is no replacement: nothing published yet, an empty text, or a refused one.
// Only the refusal is logged.
TrelkObjectPtr AppConfig::GetNewTrelkConfig() {
  if (!IsInitialized()) return nullptr;
  std::string text = Service().GetValue("new_trelk_config").StringValue();
  if (text.empty()) return nullptr;
  std::string why;
  TrelkObjectPtr config = ParseServerConfig(text, why);
  if (!config) pe::Log::Error("[AppConfig] \"new_trelk_config\" refused, the built-in configuration stays: " + why);
  return config;
}

// The pointer is not owned; null brings back the default instance.
void AppConfig::SetRemoteConfigService(RemoteConfigService* service) {
  State& s = S();
  std::lock_guard lock(s.mutex);
  s.service = service;
}

void AppConfig::SetAnalytics(Analytics analytics) {
  State& s = S();
  std::lock_guard lock(s.mutex);
  s.analytics = std::move(analytics);
}

void AppConfig::SetServerConfigPath(std::filesystem::path path) {
  State& s = S();
  std::lock_guard lock(s.mutex);
  if (path.empty()) s.configPath.reset();
  else s.configPath = std::move(path);
  // The cached map belongs to the former path, so the next BuiltIn() call must read again. An
  // empty path returns the choice to the environment variable or the package.
  s.builtIn = nullptr;
  s.builtInRead = false;
}

void AppConfig::ResetProcessState() {
  State& s = S();
  {
    // This lock is released before `mutex` is taken, so the two are not nested here. Holding it
    // keeps a completion from publishing between these resets.
    std::lock_guard publish(s.publish);
    s.refuseFetch = false;
    isInitialized_.store(false);
    abNewPush_.store(false);
  }
  abNewPush.store(false);
  tutorialFinishWindow.store(false);
  tutorialOpponents.store(false);
  tutorialAutotap.store(false);
  carGlow.store(false);
  std::lock_guard lock(s.mutex);
  s.service = nullptr;
  s.analytics = {};
  s.dispatcher = nullptr;
  s.configPath.reset();
  s.builtIn = nullptr;
  s.builtInRead = false;
}

}  // namespace core
