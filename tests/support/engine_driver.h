#pragma once

// Drives a headless engine with a fake clock: each Frame() advances time
// exactly and runs one Step().

#include <atomic>
#include <filesystem>
#include <functional>
#include <memory>
#include <set>
#include <string>
#include <system_error>
#include <vector>

#include <unistd.h>

#include "platform/engine/clock.h"
#include "platform/engine/engine.h"
#include "support/project_files.h"

namespace test_support {

// A fresh folder under the system's temporary directory, removed on scope exit.
class TempFolder {
 public:
  TempFolder() {
    static std::atomic<int> counter{0};
    std::error_code ec;
    path_ = std::filesystem::temp_directory_path(ec) /
            ("blockdrift-test-" + std::to_string(::getpid()) + "-" + std::to_string(counter++));
    std::filesystem::create_directories(path_, ec);
  }
  ~TempFolder() {
    std::error_code ec;
    std::filesystem::remove_all(path_, ec);
  }
  TempFolder(const TempFolder&) = delete;
  TempFolder& operator=(const TempFolder&) = delete;
  const std::filesystem::path& Path() const { return path_; }

 private:
  std::filesystem::path path_;
};

class EngineDriver {
 public:
  static constexpr double kFrame = 1.0 / 60.0;

  explicit EngineDriver(platform::engine::EngineConfig config = {}) : engine_(WithClock(config)) {}

  platform::engine::Engine& Engine() { return engine_; }
  platform::engine::FakeClock& Clock() { return clock_; }
  const std::filesystem::path& PersistentPath() const { return engine_.Config().persistentDataPath; }

  // Advances the clock by `seconds` of real time, then runs one frame.
  void Frame(double seconds = kFrame) {
    clock_.Advance(seconds);
    engine_.Step();
  }
  void Frames(int count, double seconds = kFrame) {
    for (int i = 0; i < count; ++i) Frame(seconds);
  }
  // Runs frames of `frame` seconds until `seconds` of real time have passed.
  void RunFor(double seconds, double frame = kFrame) {
    int n = static_cast<int>(seconds / frame + 0.5);
    Frames(n, frame);
  }

 private:
  platform::engine::EngineConfig WithClock(platform::engine::EngineConfig config) {
    config.clock = &clock_;
    // The build's shipped data wherever the test is started from.
    if (config.streamingAssetsPath.empty()) config.streamingAssetsPath = PackageFolder();
    return config;
  }

  platform::engine::FakeClock clock_;
  platform::engine::Engine engine_;
};

}  // namespace test_support

namespace test_support {

// Several engines on one fake clock, stepped in lockstep in a fixed order:
// the clients of one race in one process. Each Frame() advances the clock
// once, then steps every engine (each is current while it steps).
class LockstepEngines {
 public:
  static constexpr double kFrame = EngineDriver::kFrame;

  explicit LockstepEngines(int count, platform::engine::EngineConfig config = {}) {
    config.clock = &clock_;
    if (config.streamingAssetsPath.empty()) config.streamingAssetsPath = PackageFolder();
    for (int i = 0; i < count; ++i) engines_.push_back(std::make_unique<platform::engine::Engine>(config));
  }
  ~LockstepEngines() { Close(); }
  // Tears the engines down, newest first, each as the current engine; the
  // clock stays for whatever outlives them (realtime clients, a hub).
  void Close() {
    while (!engines_.empty()) engines_.pop_back();
  }
  LockstepEngines(const LockstepEngines&) = delete;
  LockstepEngines& operator=(const LockstepEngines&) = delete;

  int Count() const { return static_cast<int>(engines_.size()); }
  platform::engine::Engine& Engine(int i) { return *engines_.at(i); }
  platform::engine::FakeClock& Clock() { return clock_; }

  // A held engine is not stepped (a client that hangs); time runs on for it.
  void Hold(int i, bool held = true) {
    if (held) held_.insert(i);
    else held_.erase(i);
  }

  // `before(i)` runs with engine i current, just before it steps (input, ...).
  void Frame(const std::function<void(int)>& before = {}, double seconds = kFrame) {
    clock_.Advance(seconds);
    for (int i = 0; i < Count(); ++i) {
      if (held_.contains(i)) continue;
      engines_[i]->MakeCurrent();
      if (before) before(i);
      engines_[i]->Step();
    }
  }
  // Runs frames until `done` holds (checked between frames) or `frames` ran.
  bool RunUntil(const std::function<bool()>& done, int frames, const std::function<void(int)>& before = {}) {
    for (int i = 0; i < frames && !done(); ++i) Frame(before);
    return done();
  }

 private:
  platform::engine::FakeClock clock_;
  std::vector<std::unique_ptr<platform::engine::Engine>> engines_;
  std::set<int> held_;
};

}  // namespace test_support
