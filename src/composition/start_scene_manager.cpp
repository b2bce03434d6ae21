/*
 * Runs the preloader from the first frame of start-up until the main scene is in. Awake creates
 * the canvas and reads the "tutor" setting to choose a path: the tutorial path loads "Main" at
 * once and fills the progress by time, while the normal path advances it on bus events and may
 * lower the stored difficulty after a long absence. Both paths meet in OnMainSceneLoaded, which
 * completes the progress and, after a delay, has the canvas destroyed.
 */
#include "composition/start_scene_manager.h"

#include <algorithm>
#include <chrono>

#include "core/coroutine_controller.h"
#include "core/event_controller.h"
#include "core/event_message.h"
#include "core/player_prefs_helper.h"
#include "core/prefs.h"
#include "core/wall_clock.h"
#include "platform/engine/application.h"
#include "platform/engine/engine_local.h"
#include "platform/engine/log.h"
#include "platform/engine/scene_manager.h"
#include "platform/engine/time.h"
#include "services/analytic_core.h"

namespace composition {

namespace engine = platform::engine;

namespace {

constexpr const char* kTag = "<color=cyan>[StartSceneManager]: </color>";
// UpSlider listens to five messages, so one of each fills the bar: 5 x 0.2 = 1.
constexpr float kProgressStep = 0.2f;
constexpr float kFakeFillSeconds = 1.5f;

// A weak reference, so a destroyed manager reads as null and the slot never keeps one alive.
engine::WeakRef<StartSceneManager>& InstanceRef() {
  static engine::EngineLocal<engine::WeakRef<StartSceneManager>> instance;
  return *instance;
}
bool& ShaderWarmup() {
  static bool warmedUp = false;
  return warmedUp;
}

// %g drops trailing zeros, so 3.0 gives "3" and 5.2 gives "5.2". A failed format gives an empty
// string.
std::string FloatText(float v) {
  char buf[32];
  int n = std::snprintf(buf, sizeof buf, "%g", static_cast<double>(v));
  return std::string(buf, n > 0 ? static_cast<std::size_t>(n) : 0);
}

}  // namespace

StartSceneManager* StartSceneManager::Instance() { return InstanceRef().Get(); }
bool StartSceneManager::ShaderWarmedUp() { return ShaderWarmup(); }
void StartSceneManager::ResetProcessState() {
  InstanceRef().Reset();
  ShaderWarmup() = false;
}

bool StartSceneManager::DisconnectIndicatorShown() const {
  auto* indicator = disconnectIndicator_.Get();
  return indicator && indicator->ActiveSelf();
}

void StartSceneManager::Awake() {
  auto* canvas = engine::GameObject::Create("PreloaderCanvas");
  preloaderCanvas_ = engine::WeakRef<engine::GameObject>(canvas);
  auto* indicator = engine::GameObject::Create("DisconnectIndicator", canvas->GetTransform());
  indicator->SetActive(false);
  // The indicator is a child of the canvas and goes with it. Both are held weakly, so connection
  // events that arrive after the preloader has closed find null and do nothing to it.
  disconnectIndicator_ = engine::WeakRef<engine::GameObject>(indicator);

  if (auto* analytics = services::AnalyticCore::Instance()) analytics->CastPreloaderShown();
  WarmupShader();
  // The first live manager keeps the slot; a later one does not replace it, and OnDestroy clears
  // the slot only for its holder.
  if (!InstanceRef().IsAlive()) InstanceRef() = engine::WeakRef<StartSceneManager>(this);
  engine::Log::Warning(std::string(kTag) + "Application version = " + engine::Application::Version());
  // Kept apart from the subscriptions made in OnEnable: this one lasts until OnDestroy, so the
  // main scene's arrival is noticed even while the component is disabled.
  subscriptions_ += core::EventController::Listen<&StartSceneManager::OnMainSceneLoaded>(
      core::EventMessage::OnMainSceneLoaded, this);

  // A missing key reads as 1, so a first run takes the tutorial path.
  _inTutorial = core::PlayerPrefsHelper::GetInt("tutor", 1) == 1;
  engine::Log::Error(std::string(kTag) + "_inTutorial = " + (_inTutorial ? "True" : "False"));
  if (_inTutorial) {
    if (auto* analytics = services::AnalyticCore::Instance())
      analytics->CastTutorialPrepare("StartSceneManager/IsTutor");
    DontDestroyOnLoad(canvas);
    core::PlayerPrefsHelper::SetInt("tutor", 1);
    // The canvas and this object are both made persistent, since the fill coroutine and the later
    // hiding of the view depend on them whatever happens to "Start".
    DontDestroyOnLoad(GetGameObject());
    if (!engine::SceneManager::LoadScene("Main", engine::LoadSceneMode::Additive))
      engine::Log::Error(std::string(kTag) + "\"Main\" could not be loaded");
    StartCoroutine(FakeProgressor());
  } else {
    ReduceDifficulty();
    PreLoadBarTweener();
  }
}

void StartSceneManager::OnEnable() {
  // Enabled twice in a row still listens once.
  if (!enabledSubscriptions_.Empty()) return;
  for (auto name : {core::EventMessage::OnUpdateUserInfo, core::EventMessage::OnUpdateCarInfo, core::EventMessage::OnUpdateChestInfo,
                    core::EventMessage::OnTablesLoaded, core::EventMessage::OnTrelkConnected})
    enabledSubscriptions_ += core::EventController::Listen<&StartSceneManager::UpSlider>(name, this);
  // OnTrelkConnected now has two listeners here: one advances the progress, the other hides the
  // indicator.
  enabledSubscriptions_ += core::EventController::Listen<&StartSceneManager::HideDisconnectIndicator>(
      core::EventMessage::OnTrelkConnected, this);
  enabledSubscriptions_ += core::EventController::Listen<&StartSceneManager::ShowDisconnectIndicator>(
      core::EventMessage::OnDisconnect, this);
  enabledSubscriptions_ += core::EventController::Listen<&StartSceneManager::ShowDisconnectIndicator>(
      core::EventMessage::OnGameConnectionFailed, this);
}

// Clearing also makes the set empty again, which is what lets the next OnEnable subscribe.
void StartSceneManager::OnDisable() { enabledSubscriptions_.Clear(); }

void StartSceneManager::OnDestroy() {
  subscriptions_.Clear();
  if (InstanceRef().Get() == this) InstanceRef().Reset();
}

void StartSceneManager::UpSlider() {
  // In the tutorial FakeProgressor alone drives the progress until the main scene arrives.
  if (_inTutorial) return;
  progress_ = std::min(1.0f, progress_ + kProgressStep);
}

void StartSceneManager::ShowDisconnectIndicator() {
  if (_inTutorial) return;
  if (auto* indicator = disconnectIndicator_.Get()) indicator->SetActive(true);
}

void StartSceneManager::HideDisconnectIndicator() {
  if (auto* indicator = disconnectIndicator_.Get()) indicator->SetActive(false);
  DeactivatePreLoadBar();
}

void StartSceneManager::OnMainSceneLoaded() {
  // Reaching 1 also ends the loop in FakeProgressor.
  progress_ = 1.0f;
  if (!viewVisible_) return;
  // Cleared before the coroutine starts, so a repeated message cannot start a second one.
  viewVisible_ = false;
  StartCoroutine(HideView());
}

engine::Routine StartSceneManager::HideView() {
  co_await engine::WaitForSecondsRealtime{kHideSeconds};
  OnGameEvent(kPreloaderAnimEnded);
}

void StartSceneManager::OnGameEvent(const std::string& eventName) {
  if (eventName != kPreloaderAnimEnded) return;
  if (auto* canvas = preloaderCanvas_.Get()) Destroy(canvas);
  // Read again instead of using _inTutorial, so a value changed since Awake counts. "Start" stays
  // loaded while the setting is 1 or missing.
  if (core::PlayerPrefsHelper::GetInt("tutor", 1) == 0) engine::SceneManager::UnloadSceneAsync("Start");
}

engine::Routine StartSceneManager::FakeProgressor() {
  while (progress_ < 1.0f) {
    // A frame of 0.015 s adds 0.01, so about 100 such frames fill the bar. The cap keeps a long
    // last frame from passing 1.
    progress_ = std::min(1.0f, progress_ + engine::Time::DeltaTime() / kFakeFillSeconds);
    co_await engine::WaitForEndOfFrame{};
  }
}

void StartSceneManager::PreLoadBarTweener() {
  // Headless: the fill goes to its first mark and the bar pulses from there.
  preLoadBarFill_ = 0.07f;
  pulsing_ = true;
}

void StartSceneManager::DeactivatePreLoadBar() { pulsing_ = false; }

void StartSceneManager::WarmupShader() {
  if (ShaderWarmup()) return;
  // Nothing to warm on the headless renderer; tried once per process.
  ShaderWarmup() = true;
}

void StartSceneManager::ReduceDifficulty() {
  using namespace std::chrono;
  const core::WallClock::TimePoint now = core::WallClock::Now();
  std::string stored = core::PlayerPrefsHelper::GetString(core::Velkor::Prefs::LAST_START_TIME, "");
  // Starting from now makes the gap 0 when no earlier start is known, which leads to no reduction.
  core::WallClock::TimePoint lastTime = now;
  if (!stored.empty()) {
    // Unreadable text counts as no earlier start.
    if (auto parsed = core::WallClock::FromIso8601(stored)) lastTime = *parsed;
  }
  // The cast drops part minutes: 60 min 59 s counts as 60 and does not reduce, 61 min does. A
  // clock set back gives a negative gap, which does not reduce either.
  const long long minutes = duration_cast<std::chrono::minutes>(now - lastTime).count();
  const float level = core::PlayerPrefsHelper::GetFloat("difficultyLevel", 1.0f);
  engine::Log::Info(std::string(kTag) + "ReduceDifficulty - minutes = " + std::to_string(minutes) +
                    "  current difficultyLevel = " + FloatText(level));
  if (minutes < 61) {
    engine::Log::Info("\tdo not reduce, minutes < 60");
  } else if (level <= 3.0f) {
    engine::Log::Info("\tdo not reduce, difficultyLevel < 3");
  } else {
    // Takes off 35 percent but stops at 3: a level of 6 becomes 3.9, while 4 would give 2.6 and
    // becomes 3. The upper bound matters only for stored levels above about 15.4; 20 gives 13, cut
    // to 10.
    const float reduced = std::clamp(std::max(level * 0.65f, 3.0f), 1.0f, 10.0f);
    core::PlayerPrefsHelper::SetFloat("difficultyLevel", reduced);
    engine::Log::Info("\tsuccessfully reduced, difficultyLevel = " + FloatText(reduced));
  }
  // Saved on every branch, so the next gap runs from this start and not from the last reduction.
  // Tutorial starts do not come here and leave the stored time as it was.
  core::PlayerPrefsHelper::SetString(core::Velkor::Prefs::LAST_START_TIME, core::WallClock::ToIso8601(now));
}

}  // namespace composition
