/*
 * Runs races frame by frame and checks where the car turns, falls, respawns and finishes. Drive
 * does the steering: before a frame it reads the car's position and decides on a tap, then it runs
 * the frame and compares the car's state with the previous one to catch drift starts, ended turns
 * and respawns. Two tests drive the whole track with it, one without taps and one with well-timed
 * taps, while the third has its own short loop that ends at the first corner. The tests spawn the
 * car first, then start the race, then run frames.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "car_fixture.h"
#include "platform/engine/time.h"

namespace race_test {
namespace {

using race::CarController;
using race::Turn;

constexpr float kY = race::kRoadHeight;

struct Landing {
  en::Vector3 position;
  float yaw;
  Turn turn;
};

// Drives the race until the car finishes (or `seconds` run out), tapping at
// each corner when `tap` is set; records every respawn.
struct Drive {
  Drive(CarRun& r, CarController* c, bool t) : run(r), car(c), tap(t) {}
  CarRun& run;
  CarController* car;
  bool tap;
  std::vector<Landing> respawns;
  // Sideways offset from the exit leg's centre line when each turn ends.
  std::vector<float> landings;
  // Goes up at the start of a drift, so with no corner missed the latest drift belongs to corner
  // drifts - 1.
  int drifts = 0;
  // The next corner to tap at. A tap or a respawn moves it on, and at 5 the tapping stops.
  int corner = 0;

  void For(double seconds) {
    bool falling = false;
    bool drifting = false;
    bool turning = false;
    // Counts 60 frames to the second, so For(120) gives up after 7200 frames if the car never
    // finishes.
    const int frames = static_cast<int>(seconds * 60.0);
    for (int i = 0; i < frames && !car->CarHasFinished(); ++i) {
      const en::Vector3 p = car->GetTransform()->Position();
      bool press = false;
      if (tap && corner < 5 && !car->IsInputBlocked && DistanceToExitLine(corner, p) <= TapDistance(car->Speed())) {
        press = true;
        ++corner;
      }
      run.Frame(press);
      if (car->IsDrifting() && !drifting) ++drifts;
      drifting = car->IsDrifting();
      // Catches the one frame on which the turn animation ends. An odd drift count means a left
      // corner, whose exit leg runs along x, so the sideways error is in z; after a right corner
      // it is in x.
      if (turning && !car->_anim->Turning()) {
        const auto [cx, cz] = CornerAt(drifts - 1);
        const en::Vector3 at = car->GetTransform()->Position();
        landings.push_back(drifts % 2 == 1 ? at.z - cz : at.x - cx);
      }
      turning = car->_anim->Turning();
      if (falling && !car->IsCarFallingDown) {
        respawns.push_back({car->GetTransform()->Position(), car->GetTransform()->EulerAngles().y, car->Turn});
        ++corner;
      }
      falling = car->IsCarFallingDown;
    }
  }
};

TEST(CarDrivingTest, ACarThatNeverTapsFallsAtEachCornerAndIsPutBackPastIt) {
  CarRun run;
  CarController* car = run.Spawn("Player", "LocalPlayer", {0, kY, -80});
  run.StartRace();
  Drive drive(run, car, false);
  drive.For(120);

  ASSERT_EQ(drive.respawns.size(), 5u) << "one fall per corner of the tutorial track";
  EXPECT_EQ(car->_fallCount, 5);
  for (int b = 0; b < 5; ++b) {
    SCOPED_TRACE("corner " + std::to_string(b));
    const auto [cx, cz] = CornerAt(b);
    const Landing& l = drive.respawns[static_cast<std::size_t>(b)];
    // Even corners turn left onto a westward leg and odd ones turn right onto a northward leg, so
    // the 12 units past the corner are measured along x or along z in turn.
    if (b % 2 == 0) {
      // Past a left corner: on the westward leg, heading west, next turn right.
      ExpectNear(l.position, cx - 12.0f, cz - 1.5f, "left-corner respawn point, slot 0");
      EXPECT_FLOAT_EQ(l.yaw, 270.0f);
      EXPECT_EQ(l.turn, Turn::Right);
    } else {
      ExpectNear(l.position, cx - 1.5f, cz + 12.0f, "right-corner respawn point, slot 0");
      EXPECT_FLOAT_EQ(l.yaw, 0.0f);
      EXPECT_EQ(l.turn, Turn::Left);
    }
    EXPECT_NEAR(l.position.y, kY, 1e-4);
  }
  EXPECT_EQ(drive.drifts, 0);
  EXPECT_TRUE(car->CarHasFinished()) << "the last leg is straight, so even this car finishes";
  EXPECT_EQ(run.finished, std::vector<std::string>{"Player"});
}

TEST(CarDrivingTest, TappingInsideTheWindowTakesEveryCornerAndCrossesTheFinish) {
  CarRun run;
  CarController* car = run.Spawn("Player", "LocalPlayer", {0, kY, -80});
  run.StartRace();
  const float start = en::Time::ScaledTime();
  Drive drive(run, car, true);
  drive.For(120);
  // About 456 m of road at up to 30 m/s.
  EXPECT_GT(en::Time::ScaledTime() - start, 15.0f);
  // 456 m at a constant 30 m/s takes 15.2 s, which sets the lower bound; the upper one leaves room
  // for speeding up.
  EXPECT_LT(en::Time::ScaledTime() - start, 22.0f);

  EXPECT_TRUE(drive.respawns.empty()) << "no fall";
  EXPECT_EQ(car->_fallCount, 0);
  EXPECT_EQ(drive.drifts, 5);
  ASSERT_EQ(drive.landings.size(), 5u);
  for (float offset : drive.landings) EXPECT_LT(std::fabs(offset), 2.5f) << "lands near the exit leg's centre";
  EXPECT_EQ(car->Turn, Turn::Right) << "five flips from Left";
  ASSERT_TRUE(car->CarHasFinished());
  EXPECT_EQ(run.finished, std::vector<std::string>{"Player"});
  ASSERT_EQ(run.localFinishes.size(), 1u);
  EXPECT_EQ(run.localFinishes[0].first, "Body") << "named after the front trigger's parent";
  EXPECT_EQ(run.localFinishes[0].second, 42);
  // Finished: the maximum is 0, so it slows at 15 m/s² to a stop on the finish block.
  const en::Vector3 atLine = car->GetTransform()->Position();
  // Braking from 30 m/s at 15 m/s² takes 2 s, or 120 frames, and 30 m, so 180 frames and the 35 m
  // limit both leave a margin.
  for (int i = 0; i < 180; ++i) run.Frame();
  EXPECT_EQ(car->Speed(), 0.0f);
  EXPECT_TRUE(car->IsGameFinished);
  EXPECT_LT(atLine.x - car->GetTransform()->Position().x, 35.0f);
  EXPECT_FALSE(car->IsCarFallingDown);
}

// A tap far too early or far too late leaves the road at the first corner.
TEST(CarDrivingTest, ATapOutsideTheWindowFalls) {
  // The offset is added to the tap distance: -9 lets the car come 9 units closer before the tap,
  // which is too late, and 10 taps too early.
  for (float offset : {-9.0f, 10.0f}) {
    SCOPED_TRACE(offset);
    CarRun run;
    CarController* car = run.Spawn("Player", "LocalPlayer", {0, kY, -80});
    run.StartRace();
    bool tapped = false;
    for (int i = 0; i < 600 && !car->IsCarFallingDown; ++i) {
      const en::Vector3 p = car->GetTransform()->Position();
      const bool press = !tapped && !car->IsInputBlocked &&
                         DistanceToExitLine(0, p) <= TapDistance(car->Speed()) + offset;
      tapped = tapped || press;
      run.Frame(press);
    }
    EXPECT_TRUE(tapped);
    EXPECT_TRUE(car->IsCarFallingDown);
  }
}

}  // namespace
}  // namespace race_test
