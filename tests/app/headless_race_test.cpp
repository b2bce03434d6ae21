// `blockdrift --race`: the headless race ends on a signal before its next
// frame, in its room's set-up as in the race itself, and then takes its
// scene down.

#include <gtest/gtest.h>

#include "core/event_controller.h"
#include "multiplayer/race_runner.h"
#include "race/content/tutorial_track.h"
#include "race/track_data.h"
#include "support/engine_driver.h"

namespace {

TEST(HeadlessRace, ASignalEndsTheRaceBeforeItsNextFrame) {
  struct Case {
    const char* what;
    bool tutorial;
    long signalAfter;  // frames
  };
  const Case cases[] = {
      {"the tutorial, at once", true, 0},
      {"the tutorial, mid-race", true, 400},
      {"an offline room, while it opens", false, 0},
      {"an offline room, mid-race", false, 400},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    test_support::EngineDriver driver;
    multiplayer::RaceRunOptions options;
    options.tutorial = c.tutorial;
    if (!c.tutorial) {
      auto data = race::ParseLevelGenerationData(race::content::kTutorialTrackJson);
      ASSERT_TRUE(data);
      options.trackId = 1;
      options.description = race::LevelGenerationRoot{{*data}};
    }
    long frames = 0;
    options.interrupted = [&] { return frames >= c.signalAfter; };
    multiplayer::RunHeadlessRace(options, [&] {
      ++frames;
      driver.Frame();
    });
    // And one more, which takes the race's scene down.
    EXPECT_EQ(frames, c.signalAfter + 1);
    core::EventController::RemoveAll();
  }
}

}  // namespace
