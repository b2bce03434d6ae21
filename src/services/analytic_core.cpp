/*
 * Gathers the game's analytics events and hands them to one analytics SDK. A single hub component
 * is registered in process-wide state next to the SDK and its keys; waking it starts the SDK and
 * sends the first event, so a custom SDK and keys must be set before that. Typical event methods
 * build their own properties, append a common block of player, session and balance fields, and
 * pass the result to Send. Flags on the hub make some events one-off and let others tell a first
 * attempt from a repeat.
 */
#include "services/analytic_core.h"

#include <chrono>
#include <cmath>
#include <cstdlib>

#include "core/coroutine_controller.h"
#include "core/debug_mode.h"
#include "core/game_controller.h"
#include "core/main_controller.h"
#include "core/player_prefs_helper.h"
#include "platform/engine/application.h"
#include "platform/engine/engine.h"
#include "platform/engine/game_object.h"
#include "platform/engine/log.h"
#include "platform/engine/time.h"
#include "server_api/user_attributes.h"
#include "server_client/trelk_communicator.h"
#include "services/car_data.h"
#include "services/velkor_player.h"

namespace services {

namespace engine = platform::engine;
namespace sdk = platform::sdk;
using core::PlayerPrefsHelper;

namespace {

constexpr const char* kTrace = "АНАЛИТИКА - ";

// The hub is held by a weak reference, so a destroyed one reads as not alive and Instance can
// start another.
struct ProcessState {
  std::shared_ptr<sdk::IAnalyticsSdk> sdk;
  bool keysSet = false;
  std::string testKey, liveKey;
  engine::WeakRef<AnalyticCore> instance;
};

ProcessState& State() {
  static ProcessState state;
  return state;
}

// Wall-clock seconds, so a difference between two readings also takes in any change of the system
// clock made in between.
std::int64_t UnixNow() {
  return std::chrono::duration_cast<std::chrono::seconds>(std::chrono::system_clock::now().time_since_epoch())
      .count();
}

// getenv returns null for an unset variable; callers get an empty string instead.
std::string EnvOr(const char* name) {
  const char* v = std::getenv(name);
  return v ? v : "";
}

void Trace(const std::string& what) { engine::Log::Info(std::string(kTrace) + what); }

// The device language as the engine names it.
std::string SystemLanguage() {
  // Searching backwards from position 0 makes this a prefix test: "ru_RU.UTF-8" gives Russian,
  // while other values and an unset variable give English.
  std::string lang = EnvOr("LANG");
  if (lang.rfind("ru", 0) == 0) return "Russian";
  return "English";
}

// Widened to the 64-bit integer type in which events carry their whole numbers.
std::int64_t Setting(const char* key, int fallback = 0) { return PlayerPrefsHelper::GetInt(key, fallback); }

}  // namespace

// Returns null when no hub is alive and no engine is running, so callers outside a running engine
// must check the result.
AnalyticCore* AnalyticCore::Instance() {
  auto& state = State();
  if (state.instance.IsAlive()) return state.instance.Get();
  if (!engine::Engine::Current()) return nullptr;
  // A hub registers itself when it wakes; without one, a new one starts.
  auto* created = engine::GameObject::Create("AnalyticCore")->AddComponent<AnalyticCore>();
  return created;
}

// Passing null makes the next Sdk() call build the default one.
void AnalyticCore::SetSdk(std::shared_ptr<sdk::IAnalyticsSdk> value) { State().sdk = std::move(value); }

sdk::IAnalyticsSdk& AnalyticCore::Sdk() {
  auto& state = State();
  // Built on first use rather than at start-up, because it needs the application's data folder.
  if (!state.sdk) state.sdk = sdk::JsonLinesAnalyticsSdk::ForDataFolder(engine::Application::PersistentDataPath());
  return *state.sdk;
}

void AnalyticCore::SetApiKeys(std::string testKey, std::string liveKey) {
  auto& state = State();
  // Marks the keys as settled, so Init does not replace them with the environment's.
  state.keysSet = true;
  state.testKey = std::move(testKey);
  state.liveKey = std::move(liveKey);
}

void AnalyticCore::ResetProcessState() {
  auto& state = State();
  state = ProcessState{};
  // The listener is held by the engine's log, not by the state reset above, so it has to be
  // removed separately.
  engine::Log::SetExceptionListener(nullptr);
}

void AnalyticCore::Awake() {
  nextUpdate = engine::Time::ScaledTime();
  auto& state = State();
  if (state.instance.IsAlive() && state.instance.Get() != this) {
    // The start scene brought a second hub: the first one carries on.
    Destroy(GetGameObject());
    // Leaves before Init, so the second hub starts no timer and sends no second "App started".
    return;
  }
  // Registered before Init, so a call to Instance() made during start-up gets this hub instead of
  // creating another.
  state.instance = engine::WeakRef<AnalyticCore>(this);
  DontDestroyOnLoad(GetGameObject());
  Init();
}

void AnalyticCore::OnEnable() {
  // Failures the engine catches go out as "Error" while the hub is enabled.
  if (State().instance.Get() != this) return;  // a second hub on its way out
  // The listener can be called after the hub has died; the weak reference then yields null and the
  // report is dropped.
  engine::WeakRef<AnalyticCore> self(this);
  engine::Log::SetExceptionListener([self](std::string_view text, std::string_view stack) {
    if (auto* hub = self.Get()) hub->CastError(std::string(text), std::string(stack));
  });
}

void AnalyticCore::OnDisable() {
  // Only the registered hub may clear the listener; a second hub being removed would otherwise
  // silence the first one's.
  if (State().instance.Get() == this) engine::Log::SetExceptionListener(nullptr);
}

void AnalyticCore::OnDestroy() {
  // Null for a second hub, which never ran Init. For the real one the stop is essential, because
  // the routine writes to this hub without checking that it still exists.
  if (appTimeTask_) appTimeTask_->Stop();
}

void AnalyticCore::Init() {
  appTimeTask_ = core::CoroutineController::StartFreeCoroutine(AppTimeRoutine());
  auto& s = Sdk();
  s.EnableUsagePeriodTracking(true);
  s.SetLogging(true);
  auto& state = State();
  // Keys given through SetApiKeys win. Otherwise the environment is read once, since SetApiKeys
  // marks them as set here too.
  if (!state.keysSet) SetApiKeys(EnvOr("BLOCKDRIFT_ANALYTICS_KEY_TEST"), EnvOr("BLOCKDRIFT_ANALYTICS_KEY_LIVE"));
  const std::string& key = core::DebugMode::InTestMode() ? state.testKey : state.liveKey;
  std::string id = PlayerPrefsHelper::GetString("id", "");
  // The SDK belongs to the process and can outlive a hub, so a later hub must not start it again.
  // With no saved id, it is started without one.
  if (!s.Started()) s.Start(key, id.empty() ? std::nullopt : std::optional<std::string>(id));
  // Comes last, because it logs through the SDK started above.
  CastAppStarted();
}

// Has no end of its own; OnDestroy stops it. Summing frame deltas gives the appTime reported with
// events, separate from the wall clock behind TimeSinceStart.
engine::Routine AnalyticCore::AppTimeRoutine() {
  for (;;) {
    appTime += engine::Time::DeltaTime();
    co_await engine::NextFrame{};
  }
}

// Counts frames over windows of 1 / updateRate seconds and scales the count to a second: with an
// updateRate of 4, for instance, 15 frames in a 0.25 s window give 60.
void AnalyticCore::Update() {
  ++frameCount;
  if (engine::Time::ScaledTime() > nextUpdate) {
    fps = updateRate * static_cast<float>(frameCount);
    frameCount = 0;
    // Moves on by a fixed step rather than from the current time, so the lateness of one frame
    // does not add up over the windows.
    nextUpdate += 1.0f / updateRate;
  }
}

void AnalyticCore::SetUserId(const std::string& uid) {
  Trace("SetUserId " + uid);
  Sdk().SetUserId(uid);
}

// Sends the current values as properties of the user, not of an event. They are a snapshot: later
// changes reach the SDK only when this is called again or a property is set separately.
void AnalyticCore::RefreshFields() {
  auto& s = Sdk();
  s.SetUserProperty("day", Setting("day"));
  s.SetUserProperty("installDate", PlayerPrefsHelper::GetString("installDate", "n/a"));
  s.SetUserProperty("locale", SystemLanguage());
  s.SetUserProperty("dev", std::string(core::DebugMode::InTestMode() ? "True" : "False"));
  s.SetUserProperty("level", Setting("userLevel"));
  s.SetUserProperty("exp", Setting("userExp"));
  s.SetUserProperty("name", Velkor::Player::Name());
  s.SetUserProperty("socialId", std::string());
  // Each name serves both as the saved setting's key and as the property's name; a setting never
  // saved goes out as 0.
  for (const char* key : {"topPlace7", "topScore7", "topPlace30", "topScore30", "topPlace90", "topScore90"})
    s.SetUserProperty(key, Setting(key));
}

void AnalyticCore::SetUserProperty(const std::string& name, const Value& value) {
  Trace("user property " + name);
  Sdk().SetUserProperty(name, value);
}

// Hands over only the amount to add; the running total is not read or kept here.
void AnalyticCore::AddUserProperty(const std::string& name, std::int64_t amount) {
  Trace("user property " + name + " + " + std::to_string(amount));
  Sdk().AddToUserProperty(name, amount);
}

// Built afresh at each call, so an event carries the values of the moment it is sent. Callers
// append it to their own properties, so a name added here must not match one that an event already
// uses.
AnalyticCore::Properties AnalyticCore::CommonProperties() const {
  Properties p;
  p.emplace_back("day", Setting("day"));
  // Rounds to hundredths: 12.3456 becomes 1234.56, then 1235, then 12.35. Widening to double first
  // keeps float error out of the scaling.
  p.emplace_back("appTime", std::nearbyint(static_cast<double>(appTime) * 100.0) / 100.0);
  p.emplace_back("installDate", PlayerPrefsHelper::GetString("installDate", "n/a"));
  auto* debug = core::DebugMode::Instance();
  // The debug object's own field takes precedence; the static test-mode check stands in while no
  // such object exists.
  p.emplace_back("dev", debug ? debug->devField : core::DebugMode::InTestMode());
  p.emplace_back("level", Setting("userLevel"));
  p.emplace_back("exp", Setting("userExp"));
  for (const char* key : {"topPlace7", "topScore7", "topPlace30", "topScore30", "topPlace90", "topScore90"})
    p.emplace_back(key, Setting(key));
  p.emplace_back("fps", static_cast<double>(fps));
  // Before the player's attributes have arrived the three balances are left out altogether, so a
  // missing field means "not known yet" rather than zero.
  if (auto* main = core::MainController::Instance(); main && main->HasAllAttrs()) {
    const auto attrs = main->AllAttrs();
    p.emplace_back("energy", std::int64_t{attrs->energy()});
    p.emplace_back("currentHardMoney", std::int64_t{attrs->hardMoney()});
    p.emplace_back("currentSoftMoney", std::int64_t{attrs->softMoney()});
  }
  return p;
}

// Every event method ends here. Sdk() creates the default SDK if none is set, so there is always a
// target.
void AnalyticCore::Send(const std::string& name, Properties properties) { Sdk().LogEvent(name, properties); }

// Whole seconds since CastAppStarted set startTime, so the figure has meaning only after that
// event has gone out.
std::int64_t AnalyticCore::TimeSinceStart() const { return UnixNow() - startTime; }

namespace {
// Adds at the end and keeps the order, so an event's own properties come before the common ones.
// Duplicate names are not merged.
void Append(AnalyticCore::Properties& to, AnalyticCore::Properties from) {
  for (auto& kv : from) to.push_back(std::move(kv));
}
}  // namespace

// Takes the list by value and returns it, so callers move theirs in and get it back extended.
AnalyticCore::Properties AnalyticCore::WithCar(Properties p) const {
  p.emplace_back("difficultyLevel", static_cast<double>(PlayerPrefsHelper::GetFloat("difficultyLevel", 0.0f)));
  // The car the player races with: the garage's selection.
  std::shared_ptr<ui::menus::CarData> car;
  // With no game controller, or no car selected, the pointer stays null and the car fields go out
  // as zeros and an empty string, so the set of fields is the same in every race event.
  if (auto* game = core::GameController::Instance()) car = game->GetSelectedCarData();
  p.emplace_back("carId", std::int64_t{car ? car->id : 0});
  p.emplace_back("carStringId", car ? car->stringId : std::string());
  p.emplace_back("physicsSpeed", static_cast<double>(car ? car->physicsSpeed : 0.0f));
  p.emplace_back("physicsAccel", static_cast<double>(car ? car->physicsAccel : 0.0f));
  p.emplace_back("physicsHandling", static_cast<double>(car ? car->physicsHandling : 0.0f));
  return p;
}

void AnalyticCore::CastAppStarted() {
  if (appStartHasBeenSend) return;
  Trace("App started");
  Properties p = CommonProperties();
  // Sent before it is raised below, so the count is of earlier starts: the first launch reports 0
  // and stores 1, the second reports 1.
  p.emplace_back("startCount", Setting("StartsCount"));
  Send("App started", std::move(p));
  PlayerPrefsHelper::SetInt("StartsCount", PlayerPrefsHelper::GetInt("StartsCount", 0) + 1);
  // The zero point for the "time" property of later events.
  startTime = UnixNow();
  appStartHasBeenSend = true;
}

void AnalyticCore::CastAppReady() {
  if (appReadyHasBeenSend) return;
  Trace("App ready");
  // Set before sending, so a call that comes back in during the send cannot produce a second
  // event.
  appReadyHasBeenSend = true;
  Send("App ready", CommonProperties());
}

// Sends one event per distinct type for the life of the hub. The list of sent types is searched
// linearly, which suits a small set of names.
void AnalyticCore::CastDataLoaded(const std::string& type) {
  for (const auto& sent : dataLoadedHasBeenSend)
    if (sent == type) return;
  dataLoadedHasBeenSend.push_back(type);
  Trace("Data loaded " + type);
  Properties p = CommonProperties();
  p.emplace_back("type", type);
  Send("Data loaded", std::move(p));
}

void AnalyticCore::CastServerRegister(const std::string& result, std::int64_t userId) {
  Trace("Server register " + result);
  // Set before the event is logged, so the successful registration is already reported under the
  // new id. Other results leave the SDK's user as it was.
  if (result == "success") Sdk().SetUserId(std::to_string(userId));
  Properties p{{"result", result}};
  Append(p, CommonProperties());
  Send("Server register", std::move(p));
}

void AnalyticCore::CastServerConnect(const std::string& result) {
  Trace("Server connect " + result);
  Properties p{{"result", result}};
  Append(p, CommonProperties());
  // The flag is raised whatever the result: a failed first attempt goes out as "onstart" and the
  // successful second one as "reconnect".
  p.emplace_back("type", std::string(hasBeenConnected ? "reconnect" : "onstart"));
  hasBeenConnected = true;
  Send("Server connect", std::move(p));
}

namespace {
std::string ConnectionId() {
  // Checked first, so Instance() is asked only for a communicator that is already up; until then
  // the id is empty.
  if (!server_client::TrelkCommunicator::InstanceInitialized()) return "";
  return server_client::TrelkCommunicator::Instance()->ConnectionId();
}
}  // namespace

void AnalyticCore::CastServerLogin(const std::string& result) {
  Trace("Server login " + result);
  Properties p{{"result", result}};
  Append(p, CommonProperties());
  // Logins have a flag of their own, so the first login counts as "onstart" even when the
  // connection before it was a reconnect.
  p.emplace_back("type", std::string(hasBeenLoggedIn ? "reconnect" : "onstart"));
  hasBeenLoggedIn = true;
  p.emplace_back("connectionId", ConnectionId());
  Send("Server login", std::move(p));
}

void AnalyticCore::CastServerDisconnect(bool inReconnect) {
  // The type is the caller's judgement here, not taken from the hub's flags as in the connect and
  // login events.
  Properties p{{"type", std::string(inReconnect ? "reconnect" : "disconnect")}, {"connectionId", ConnectionId()}};
  Append(p, CommonProperties());
  Send("Server disconnect", std::move(p));
}

void AnalyticCore::CastChangeUser(const std::string& toUser) {
  Trace("Change profile " + toUser);
  Properties p{{"toUser", toUser}};
  Append(p, CommonProperties());
  Send("Change profile", std::move(p));
}

void AnalyticCore::CastTutorial(const std::string& type, int misses, int exp) {
  Trace("Tutorial " + type);
  // The time is measured from the app's start, not from the start of the tutorial.
  Properties p{{"type", type},
               {"time", TimeSinceStart()},
               {"misses", std::int64_t{misses}},
               {"expCollected", std::int64_t{exp}}};
  Append(p, CommonProperties());
  Send("Tutorial", std::move(p));
}

void AnalyticCore::CastTutorialPrepare(const std::string& stage) {
  Trace("Tutorial prepare " + stage);
  Properties p{{"stage", stage}, {"time", TimeSinceStart()}};
  Append(p, CommonProperties());
  Send("Tutorial prepare", std::move(p));
}

// These four carry nothing but the common block and, unlike the other tutorial events, write no
// trace line.
void AnalyticCore::CastTutorialTap() { Send("Tutorial Tap", CommonProperties()); }
void AnalyticCore::CastTutorialFall() { Send("Tutorial Fall", CommonProperties()); }
void AnalyticCore::CastTutorialRelease() { Send("Tutorial Release", CommonProperties()); }
void AnalyticCore::CastTutorialRespawn() { Send("Tutorial Respawn", CommonProperties()); }

void AnalyticCore::CastSoftRestart() {
  Trace("Soft restart");
  Properties p{{"time", TimeSinceStart()}};
  Append(p, CommonProperties());
  Send("Soft restart", std::move(p));
}

void AnalyticCore::CastPreloaderShown() {
  Trace("Preloader shown");
  Properties p{{"time", TimeSinceStart()}};
  Append(p, CommonProperties());
  Send("Preloader shown", std::move(p));
}

// Reports what the caller passes in. Failures the engine catches take another path, from
// OnEnable's listener to CastError.
void AnalyticCore::CastHandledException(const std::string& method, int stage, const std::string& stack) {
  Trace("Handled exception " + method);
  Properties p{{"time", TimeSinceStart()}, {"method", method}, {"stage", std::int64_t{stage}}, {"stack", stack}};
  Append(p, CommonProperties());
  Send("Handled exception", std::move(p));
}

void AnalyticCore::CastPolicyShown() { Send("Policy shown", CommonProperties()); }

void AnalyticCore::CastPolicyInteract(const std::string& type) {
  Properties p{{"type", type}};
  Append(p, CommonProperties());
  Send("Policy interact", std::move(p));
}

void AnalyticCore::CastMMStart(int track) {
  Trace("Matchmaking start");
  Properties p{{"track", std::int64_t{track}}};
  Append(p, CommonProperties());
  Send("Matchmaking start", std::move(p));
}

void AnalyticCore::CastMMFinish(int track, const std::string& type, const std::string& reason, std::int64_t time) {
  Trace("Matchmaking finish " + type + " " + reason);
  // The time is the caller's own figure here, not TimeSinceStart as in the tutorial events.
  Properties p{{"track", std::int64_t{track}}, {"type", type}, {"reason", reason}, {"time", time}};
  Append(p, CommonProperties());
  Send("Matchmaking finish", std::move(p));
}

void AnalyticCore::CastLevelStart(int track, const std::string& master, const std::string& opponent0,
                                  const std::string& opponent1, const std::string& opponent2, int botsCount,
                                  const std::string& version) {
  Properties p{{"track", std::int64_t{track}},  {"master", master},
               {"opponent0", opponent0},        {"opponent1", opponent1},
               {"opponent2", opponent2},        {"botsCount", std::int64_t{botsCount}},
               {"version", version}};
  // The car fields go between the event's own and the common ones. They are read at this moment,
  // so they describe the car selected when the event is sent.
  p = WithCar(std::move(p));
  Append(p, CommonProperties());
  Send("Level start", std::move(p));
}

void AnalyticCore::CastLevelFinish(int track, const std::string& type, const std::string& reason,
                                   const std::string& master,
                                   const std::string& opponent0, const std::string& opponent1,
                                   const std::string& opponent2, int botsCount, std::int64_t time, double progress,
                                   int misses, int expCollected, int expTotal, const std::string& version,
                                   int place) {
  // Ints are widened explicitly so that they enter the list as 64-bit integers; time already is
  // one, and progress stays a double. The car fields are read again for the finish rather than
  // remembered from the start.
  Properties p{{"track", std::int64_t{track}},
               {"type", type},
               {"reason", reason},
               {"master", master},
               {"opponent0", opponent0},
               {"opponent1", opponent1},
               {"opponent2", opponent2},
               {"botsCount", std::int64_t{botsCount}},
               {"time", time},
               {"progress", progress},
               {"misses", std::int64_t{misses}},
               {"expCollected", std::int64_t{expCollected}},
               {"expTotal", std::int64_t{expTotal}},
               {"version", version},
               {"place", std::int64_t{place}}};
  p = WithCar(std::move(p));
  Append(p, CommonProperties());
  Send("Level finish", std::move(p));
}

void AnalyticCore::CastWindowShown(const std::string& type) {
  Properties p{{"type", type}};
  Append(p, CommonProperties());
  Send("Window shown", std::move(p));
}

void AnalyticCore::CastWindowClose(const std::string& type) {
  Properties p{{"type", type}};
  Append(p, CommonProperties());
  Send("Window close", std::move(p));
}

void AnalyticCore::CastAdShown(const std::string& type, const std::string& location) {
  Trace("Show ad " + type);
  // Type and location are passed on as given; neither is checked against a list of known values.
  Properties p{{"type", type}, {"location", location}};
  Append(p, CommonProperties());
  Send("Show ad", std::move(p));
}

void AnalyticCore::CastInsertMaterial(const std::string& type, int carId, const std::string& carStringId, int slotId,
                                      int boostHardSpend, int boostSoftSpend) {
  // hardMoney and softMoney are what the boost cost, while the balances in the common block go by
  // currentHardMoney and currentSoftMoney, so the two do not collide.
  Properties p{{"type", type},
               {"carId", std::int64_t{carId}},
               {"carStringId", carStringId},
               {"slotId", std::int64_t{slotId}},
               {"hardMoney", std::int64_t{boostHardSpend}},
               {"softMoney", std::int64_t{boostSoftSpend}}};
  Append(p, CommonProperties());
  Send("Insert material", std::move(p));
}

void AnalyticCore::CastUpgradeCar(const std::string& type, int carId, const std::string& carStringId, int carGrade,
                                  int boostHardSpend, int boostSoftSpend) {
  // The same layout as for an inserted material, with the car's grade in place of the slot.
  Properties p{{"type", type},
               {"carId", std::int64_t{carId}},
               {"carStringId", carStringId},
               {"carGrade", std::int64_t{carGrade}},
               {"hardMoney", std::int64_t{boostHardSpend}},
               {"softMoney", std::int64_t{boostSoftSpend}}};
  Append(p, CommonProperties());
  // The "с" of the name is the Cyrillic letter es.
  Send("Upgrade \u0441ar", std::move(p));
}

void AnalyticCore::CastChestOpen(int chestId, const std::string& chestStringId) {
  Properties p{{"chestId", std::int64_t{chestId}}, {"chestStringId", chestStringId}};
  Append(p, CommonProperties());
  Send("Chest open", std::move(p));
}

void AnalyticCore::CastChestUnlock(const std::string& type, int chestId, const std::string& chestStringId,
                                   int boostHardSpend, int boostSoftSpend) {
  // Unlike the open event, this one also records how the chest was unlocked and what was spent on
  // it.
  Properties p{{"type", type},
               {"chestId", std::int64_t{chestId}},
               {"chestStringId", chestStringId},
               {"hardMoney", std::int64_t{boostHardSpend}},
               {"softMoney", std::int64_t{boostSoftSpend}}};
  Append(p, CommonProperties());
  Send("Chest unlock", std::move(p));
}

void AnalyticCore::CastEnergyRestore(const std::string& type, int value, int boostHardSpend, int boostSoftSpend) {
  Properties p{{"type", type},
               {"value", std::int64_t{value}},
               {"hardMoney", std::int64_t{boostHardSpend}},
               {"softMoney", std::int64_t{boostSoftSpend}}};
  Append(p, CommonProperties());
  Send("Energy restore", std::move(p));
}

void AnalyticCore::CastShopBuy(const std::string& type, int value, const std::string& valueString,
                               int boostHardSpend, int boostSoftSpend) {
  // The item goes out both as a number and as text, in two properties, so each keeps a single
  // value type.
  Properties p{{"type", type},
               {"value", std::int64_t{value}},
               {"valueString", valueString},
               {"hardMoney", std::int64_t{boostHardSpend}},
               {"softMoney", std::int64_t{boostSoftSpend}}};
  Append(p, CommonProperties());
  Send("Shop buy", std::move(p));
}

void AnalyticCore::CastSocialNetworklogin(const std::string& name, const std::string& result) {
  Properties p{{"name", name}, {"result", result}};
  Append(p, CommonProperties());
  Send("Social network login", std::move(p));
}

void AnalyticCore::CastSocialNetworklogout(const std::string& name, const std::string& result) {
  Properties p{{"name", name}, {"result", result}};
  Append(p, CommonProperties());
  Send("Social network logout", std::move(p));
}

void AnalyticCore::CastAppStateChanged(bool activate) {
  // The direction is in the event's name rather than in a property, so the two states are counted
  // as separate events.
  Send(activate ? "App Activate" : "App Deactivate", CommonProperties());
}

void AnalyticCore::CastError(const std::string& logh, const std::string& stackTrace) {
  // The listener's text arrives as logh and its stack as stackTrace; the type is the same for
  // every report.
  Properties p{{"type", std::string("Exception")}, {"stackTrace", stackTrace}, {"logh", logh}};
  Append(p, CommonProperties());
  Send("Error", std::move(p));
}

// Skips the common block and sends a short list of its own. levelBest is read from the
// "currentLevel" setting and is 1 when nothing has been saved.
void AnalyticCore::NotifyReceived(const std::string& type, const std::string& payload) {
  Send("Notify received", Properties{{"type", type},
                                     {"payload", payload},
                                     {"day", Setting("day")},
                                     {"installDate", PlayerPrefsHelper::GetString("installDate", "n/a")},
                                     {"levelBest", Setting("currentLevel", 1)}});
}

// Of the usual player fields only the day goes along; the common block is not added.
void AnalyticCore::CastPushOpen(bool testNewPush) {
  // The flag goes as text, as the remote-config service's own event has it.
  Send("push_open",
       Properties{{"test_newpush", std::string(testNewPush ? "True" : "False")}, {"day", Setting("day")}});
}

// Uses the same short set of player fields as NotifyReceived, without balances, car or frame rate.
void AnalyticCore::CastRateUs(const std::string& result) {
  Send("Rate us", Properties{{"result", result},
                             {"day", Setting("day")},
                             {"installDate", PlayerPrefsHelper::GetString("installDate", "n/a")},
                             {"levelBest", Setting("currentLevel", 1)}});
}

}  // namespace services
