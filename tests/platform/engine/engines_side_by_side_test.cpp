// Several engines in one process, stepped in turn: each sees only its own
// objects, time, input and engine-local state, and tears down as itself.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "platform/engine/engine.h"
#include "platform/engine/engine_local.h"
#include "platform/engine/input.h"
#include "platform/engine/scene_manager.h"
#include "platform/engine/time.h"
#include "support/engine_driver.h"

namespace platform::engine {
namespace {

using ::testing::ElementsAre;
using test_support::LockstepEngines;

std::vector<std::string> g_journal;

struct Tally {
  int count = 0;
  std::string owner;
  ~Tally() { g_journal.push_back("~Tally " + owner); }
};

// Read as a plain read or as one kept between reads (Cached), per test.
bool g_cachedReads = false;

Tally& TheTally() {
  static EngineLocal<Tally> tally;
  return g_cachedReads ? tally.Cached() : *tally;
}

// Counts its frames in its engine's tally and notes what it saw.
class Counter : public Component {
 public:
  std::string name;
  int taps = 0;

 protected:
  void Update() override {
    ++TheTally().count;
    if (Input::GetMouseButtonDown(0)) ++taps;
  }
  void OnDestroy() override { g_journal.push_back(name + " gone, tally " + std::to_string(TheTally().count)); }
};

class EnginesSideBySide : public ::testing::TestWithParam<bool> {
 protected:
  EnginesSideBySide() {
    g_journal.clear();
    g_cachedReads = GetParam();
  }
  ~EnginesSideBySide() override { g_cachedReads = false; }
};

TEST_P(EnginesSideBySide, EachEngineKeepsItsOwnObjectsTimeInputAndLocals) {
  LockstepEngines engines(2);
  Counter* counters[2] = {};
  for (int i = 0; i < 2; ++i) {
    EngineScope scope(engines.Engine(i));
    counters[i] = GameObject::Create("C" + std::to_string(i))->AddComponent<Counter>();
    counters[i]->name = "C" + std::to_string(i);
    TheTally().owner = "engine " + std::to_string(i);
  }
  {
    EngineScope scope(engines.Engine(1));
    Time::SetTimeScale(0.5f);
  }
  // Both run every frame; only engine 0 is tapped.
  for (int f = 0; f < 6; ++f)
    engines.Frame([&](int i) {
      Input::FeedPointer(0, i == 0 && f % 2 == 0);
    });

  for (int i = 0; i < 2; ++i) {
    EngineScope scope(engines.Engine(i));
    EXPECT_EQ(Object::FindObjectsOfType<Counter>().size(), 1u) << "engine " << i;
    EXPECT_EQ(Object::FindObjectOfType<Counter>(), counters[i]);
    EXPECT_EQ(TheTally().owner, "engine " + std::to_string(i));
    EXPECT_EQ(TheTally().count, 6) << "each engine's frames count in its own tally";
  }
  EXPECT_EQ(counters[0]->taps, 3);
  EXPECT_EQ(counters[1]->taps, 0) << "input fed to one engine reaches no other";
  {
    EngineScope scope(engines.Engine(0));
    EXPECT_NEAR(Time::ScaledTime(), 6.0 / 60.0, 1e-6);
  }
  {
    EngineScope scope(engines.Engine(1));
    EXPECT_NEAR(Time::ScaledTime(), 3.0 / 60.0, 1e-6);
  }
}

TEST_P(EnginesSideBySide, LocalsGoWithTheirEngineAfterItsObjectsAndTheOtherStaysCurrent) {
  LockstepEngines engines(2);
  auto* second = new Engine(EngineConfig{.clock = &engines.Clock()});
  {
    GameObject::Create("Late")->AddComponent<Counter>()->name = "Late";
    TheTally().owner = "late";
    engines.Engine(0).MakeCurrent();
    TheTally().owner = "first";
    EngineScope scope(*second);
    second->Step();
    EXPECT_EQ(TheTally().count, 1);
  }
  EXPECT_EQ(Engine::Current(), &engines.Engine(0)) << "the scope gives the engine before it back";
  delete second;
  EXPECT_THAT(g_journal, ElementsAre("Late gone, tally 1", "~Tally late"))
      << "the engine's objects go first, then its locals";
  EXPECT_EQ(Engine::Current(), &engines.Engine(0)) << "tearing one engine down keeps the current one";
  EXPECT_EQ(TheTally().owner, "first");
}

TEST_P(EnginesSideBySide, WhatWasSetUpBeforeAnyEngineBelongsToTheFirstOnly) {
  ASSERT_EQ(Engine::Current(), nullptr);
  TheTally().owner = "set up early";
  {
    LockstepEngines engines(2);
    engines.Engine(0).MakeCurrent();
    EXPECT_EQ(TheTally().owner, "set up early");
    engines.Engine(1).MakeCurrent();
    EXPECT_EQ(TheTally().owner, "") << "a second engine starts fresh";
  }
  EXPECT_EQ(TheTally().owner, "") << "the first engine took it away with it";
}

// What goes with an engine's world (a scene's builder and what it holds)
// may read engine-local state as it goes: it finds a value that belongs to
// no engine, never the world being freed.
TEST_P(EnginesSideBySide, ALocalReadFromTheWorldsOwnTeardownFindsADetachedValue) {
  struct ReadsWhenGone {
    ~ReadsWhenGone() { g_journal.push_back("read '" + TheTally().owner + "'"); }
  };
  {
    LockstepEngines engines(1);
    engines.Engine(0).MakeCurrent();
    TheTally().owner = "the engine's";
    auto reader = std::make_shared<ReadsWhenGone>();
    SceneManager::RegisterScene("Teardown", 41, [reader](const Scene&) {});
  }
  EXPECT_THAT(g_journal, ElementsAre("~Tally the engine's", "read ''"));
  EXPECT_EQ(TheTally().owner, "");
}

INSTANTIATE_TEST_SUITE_P(Reads, EnginesSideBySide, ::testing::Bool(),
                         [](const ::testing::TestParamInfo<bool>& info) { return info.param ? "Cached" : "Plain"; });

}  // namespace
}  // namespace platform::engine
