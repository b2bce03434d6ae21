/*
 * Copies the scene's test switches into statics and sets up the log viewer and log sink when the
 * component starts. Until Start has run, the statics hold false or what an earlier instance left.
 */
#include "core/test_logic.h"

#include "core/debug_mode.h"
#include "platform/engine/log.h"

namespace core {

namespace pe = platform::engine;

TestLogic* TestLogic::Instance() {
  static pe::WeakRef<TestLogic> cached;
  if (TestLogic* alive = cached.Get()) return alive;
  TestLogic* found = pe::Object::FindObjectOfType<TestLogic>();
  cached = pe::WeakRef<TestLogic>(found);
  return found;
}

void TestLogic::Start() {
  AllCarsUnlocked = allCarsUnlocked;
  TrafficTest = trafficTest;
  pe::Object::DontDestroyOnLoad(this);
  platform::sdk::LogViewer* viewer = DebugMode::FindOrCreateLogViewer();
  reporter = pe::WeakRef<platform::sdk::LogViewer>(viewer);
  if (InTestMode) {
    if (viewer) viewer->SetNumOfCircleToShow(1);
  } else {
    if (viewer) viewer->SetNumOfCircleToShow(8);
    // Plain lines are dropped; warnings and errors go on to the sink in place.
    auto previous = std::make_shared<pe::Log::Sink>();
    *previous = pe::Log::SetSink([previous](pe::LogLevel level, std::string_view text) {
      // The holder is shared because this lambda is built before SetSink returns the sink it
      // forwards to.
      if (level != pe::LogLevel::Info && *previous) (*previous)(level, text);
    });
  }
  devField = InTestMode;
}

}  // namespace core
