/*
 * Holds the process-wide test/live mode in atomics and publishes the component's tuning values
 * when it starts. Start resets most static switches, settles the mode, then sets up the log viewer
 * and devField from it. Instance finds the component by a search and remembers it through a weak
 * reference.
 */
#include "core/debug_mode.h"

#include <atomic>

#include "platform/engine/game_object.h"

namespace core {

namespace pe = platform::engine;

namespace {

std::atomic<bool> gInTestMode{false};
// The first start in a process clears the mode; later ones (after a soft
// restart) keep what the server service set.
std::atomic<bool> gModeInitialised{false};

pe::WeakRef<DebugMode>& Cached() {
  static pe::WeakRef<DebugMode> cached;
  return cached;
}

}  // namespace

DebugMode* DebugMode::Instance() {
  // A destroyed component makes the weak reference give null, so the search below runs again after
  // a soft restart.
  if (DebugMode* alive = Cached().Get()) return alive;
  DebugMode* found = pe::Object::FindObjectOfType<DebugMode>();
  Cached() = pe::WeakRef<DebugMode>(found);
  return found;
}

bool DebugMode::InTestMode() { return gInTestMode.load(std::memory_order_acquire); }

// The release store pairs with the acquire load in InTestMode: a thread that sees the new mode
// also sees what was written before it.
void DebugMode::SetInTestMode(bool inTestMode) { gInTestMode.store(inTestMode, std::memory_order_release); }

void DebugMode::ResetProcessMode() {
  gInTestMode.store(false, std::memory_order_release);
  gModeInitialised.store(false, std::memory_order_release);
}

platform::sdk::LogViewer* DebugMode::FindOrCreateLogViewer() {
  using platform::sdk::LogViewer;
  if (auto* viewer = pe::Object::FindObjectOfType<LogViewer>()) return viewer;
  pe::GameObject* blank = pe::GameObject::Create();
  pe::GameObject* copy = pe::Object::Instantiate(blank);
  return copy ? copy->AddComponent<LogViewer>() : blank->AddComponent<LogViewer>();
}

void DebugMode::Start() {
  TrafficTest = false;
  PhysSpeed = physSpeed;
  PhysAccel = physAccel;
  PhysHandling = physHandling;
  CarDebug = false;
  ProgressScale = false;
  TestTrack = false;
  EditorFocusLossRestart = false;
  RaceDebugLines = false;
  // Must stay ahead of the viewer setup and devField, which both read the mode.
  if (!gModeInitialised.exchange(true, std::memory_order_acq_rel)) SetInTestMode(false);

  pe::Object::DontDestroyOnLoad(this);
  platform::sdk::LogViewer* viewer = FindOrCreateLogViewer();
  reporter = pe::WeakRef<platform::sdk::LogViewer>(viewer);
  if (viewer) viewer->SetNumOfCircleToShow(InTestMode() ? 1 : 8);
  devField = InTestMode();
}

}  // namespace core
