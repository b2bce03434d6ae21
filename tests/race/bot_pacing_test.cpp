/*
 * Checks how bots are paced against the player and how they take corners. BotPacing turns a
 * difficulty level and a behaviour type into a profile; BotDriver uses the gap to the player to
 * set a bot's top speed, turn length and drift power, and starts a drift when the distance to the
 * turn point falls below a trigger distance. The first tests feed those steps one at a time with
 * fixed numbers. BotRace then runs whole races frame by frame, with a scripted player, and counts
 * drifts and falls. PacingSettings supplies the race history that the pacing reads.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "car_fixture.h"
#include "platform/engine/log.h"
#include "race/bot_pacing.h"
#include "race/content/race_actors.h"
#include "race/gaussian.h"
#include "core/debug_mode.h"
#include "platform/ui/label.h"
#include "race/player_position_in_race.h"

namespace race_test {
namespace {

using platform::engine::LogCapture;
using race::BotBehaviourType;
using race::BotDriver;
using race::BotPacing;
using race::CarController;

constexpr float kY = race::kRoadHeight;

// Sets the played and won counts for one scope and puts the pacing back afterwards, with no
// callbacks and level 1. It works on BotPacing::Current(), which belongs to the running engine, so
// it has to be created after the engine and destroyed before it.
struct PacingSettings {
  PacingSettings(int played, int won) {
    BotPacing::Current().raceCount = [played] { return played; };
    BotPacing::Current().raceVictory = [won] { return won; };
  }
  ~PacingSettings() {
    BotPacing::Current().raceCount = nullptr;
    BotPacing::Current().raceVictory = nullptr;
    BotPacing::Current().difficultyLevel = 1.0f;
  }
};

TEST(BotProfiles, DifficultyRowsAndBehaviourTypesShapeTheProfile) {
  test_support::EngineDriver driver;
  PacingSettings settings(20, 10);
  // baseC is the middle of the row's distance before the random scaling; the other three numbers
  // are expected unchanged in every draw.
  struct Case {
    float level;
    BotBehaviourType type;
    float baseC;
    float delta, freq, phase;
  };
  // Level 12 expects the same numbers as level 10, the top row. Levels 5.5 and 6.5 share a row
  // because both round to 6, and 0.2 falls to row 0.
  const Case cases[] = {
      {10.0f, BotBehaviourType::LEADER, 44, 18, 1.5f, 0.33f + 0.07f},
      {12.0f, BotBehaviourType::LEADER, 44, 18, 1.5f, 0.40f},
      {0.2f, BotBehaviourType::DEFAULT, 4, 14, 1.5f, 0.33f + 0.85f},
      {5.5f, BotBehaviourType::BEHIND, 21, 10, 1.5f, 0.15f + 0.15f},
      {6.5f, BotBehaviourType::BEHIND, 21, 10, 1.5f, 0.30f},
      {3.0f, BotBehaviourType::FAILED_LEADER, 12, 0, 1.0f, 0.05f + 0.25f},
      {9.0f, BotBehaviourType::MUCH_BEHIND, 32, 0, 1.0f, 0.15f + 0.25f},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.level);
    // Part of the profile is random, so each case is drawn twenty times and checked against ranges
    // instead of one value.
    for (int draw = 0; draw < 20; ++draw) {
      BotPacing::Current().difficultyLevel = c.level;
      auto p = BotPacing::GetBehaviourByType(c.type);
      EXPECT_FLOAT_EQ(p->distanceDelta, c.delta);
      EXPECT_FLOAT_EQ(p->distanceFreq, c.freq);
      EXPECT_NEAR(p->distancePhase, c.phase, 1e-5f);
      EXPECT_TRUE(p->fallTurn == 1 || p->fallTurn == 2);
      EXPECT_EQ(p->leader, c.type == BotBehaviourType::LEADER);
      // c drawn in [0.8, 1.25] of the row; d = c / 20 from 20 m on.
      const float lo = c.baseC * 0.8f, hi = c.baseC * 1.25f;
      // Gives the distance to the player for a drawn c. For BEHIND, c = 24 makes d = 1.2 and the
      // result 24 - 25.2 = -1.2, while DEFAULT at level 0 draws c from 3.2 to 5, keeps d at 1 and
      // ends between -11.8 and -10.
      auto expected = [&](float cc) {
        const float d = cc < 20.0f ? 1.0f : cc / 20.0f;
        switch (c.type) {
          case BotBehaviourType::LEADER: return cc;
          case BotBehaviourType::DEFAULT: return cc - 15.0f * d;
          case BotBehaviourType::BEHIND: return cc - 21.0f * d;
          default: return cc - 24.0f * d;
        }
      };
      // The drawn c is not kept in the profile, so the loop searches its range for one that
      // explains the distance. A step of 0.001 moves the expected value by no more than that, well
      // inside the 0.01 tolerance, so no valid draw is stepped over.
      bool reachable = false;
      for (float cc = lo; cc <= hi && !reachable; cc += 0.001f)
        reachable = std::fabs(expected(cc) - p->distanceToPlayer) < 0.01f;
      EXPECT_TRUE(reachable) << p->distanceToPlayer;
      // Losing on purpose is for leaders alone. For a leader the flag may be either way, so it is
      // left unchecked.
      if (c.type != BotBehaviourType::LEADER) {
        EXPECT_FALSE(p->loseBeforeFinish);
      }
    }
  }
}

TEST(BotProfiles, LevelsRoundHalfToEvenAndBeginnersAreResetForTheNextRace) {
  test_support::EngineDriver driver;
  // Halves go to the even neighbour: 5.5 and 6.5 both give 6, and 2.5 gives 2 where ordinary
  // rounding would give 3.
  for (auto [level, rounded] : std::vector<std::pair<float, int>>{{5.5f, 6}, {6.5f, 6}, {0.2f, 0}, {2.5f, 2}}) {
    // Twelve wins keep the level out of the beginners' reset, so the logged difficulty is the
    // rounded one.
    PacingSettings settings(30, 12);
    LogCapture log;
    BotPacing::Current().difficultyLevel = level;
    BotPacing::GetBehaviourByType(BotBehaviourType::DEFAULT);
    EXPECT_TRUE(log.Contains("BotBehaviour  difficulty = " + std::to_string(rounded) +
                             "   gamesPlayed = 30   gamesWon = 12"))
        << level;
  }
  // Stores 7 first, so that the 1 read back below can only have been written by the reset.
  core::PlayerPrefsHelper::SetFloat("difficultyLevel", 7.0f);
  {
    PacingSettings settings(5, 2);
    BotPacing::Current().difficultyLevel = 7.0f;
    BotPacing::GetBehaviourByType(BotBehaviourType::DEFAULT);
    EXPECT_FLOAT_EQ(core::PlayerPrefsHelper::GetFloat("difficultyLevel", 0.0f), 1.0f) << "two wins or fewer";
  }
  core::PlayerPrefsHelper::SetFloat("difficultyLevel", 7.0f);
  // With the tutorial flag set, the nine wins supplied below are logged as none, and the level is
  // reset in spite of them.
  core::PlayerPrefsHelper::SetInt("tutor", 1);
  {
    PacingSettings settings(5, 9);
    LogCapture log;
    BotPacing::GetBehaviourByType(BotBehaviourType::DEFAULT);
    EXPECT_FLOAT_EQ(core::PlayerPrefsHelper::GetFloat("difficultyLevel", 0.0f), 1.0f);
    EXPECT_TRUE(log.Contains("gamesPlayed = 0   gamesWon = 0")) << "the tutorial counts no races";
  }
  // Clears the flag again, so that code reading it afterwards does not take its race for the
  // tutorial.
  core::PlayerPrefsHelper::SetInt("tutor", 0);
}

TEST(BotRubberBand, TheTopSpeedFollowsThePartsFormula) {
  const float def = 30.0f;
  struct Case {
    float e;
    int wins;
    float expected;
  };
  // At a default of 30, a gap of 10 adds 5. A gap of 200 ends at the ceiling of 75 and one of
  // -1000 at the floor of 9. For a bot ahead, few wins add a cap of 22.5, 24.375 or 26.25 for 0, 1
  // or 2 wins. The cap holds even at a gap of -1, but not for a bot behind, as the last row shows.
  const Case cases[] = {
      {10.0f, 5, def + 5.0f},
      {-20.0f, 5, def - 0.004f * std::pow(20.0f, 1.9f)},
      {0.0f, 5, def},
      {200.0f, 5, 2.5f * def},
      {-1000.0f, 5, 0.3f * def},
      {-20.0f, 0, 0.75f * def},
      {-20.0f, 1, 0.8125f * def},
      {-20.0f, 2, std::min(0.875f * def, def - 0.004f * std::pow(20.0f, 1.9f))},
      {-1.0f, 0, 0.75f * def},
      {10.0f, 0, def + 5.0f},
  };
  for (const Case& c : cases)
    EXPECT_NEAR(BotDriver::MaxSpeedFor(def, c.e, c.wins), c.expected, 1e-4f) << "e " << c.e << " wins " << c.wins;
  EXPECT_NEAR(def - BotDriver::MaxSpeedFor(def, -20.0f, 5), 1.2f, 0.05f) << "about 1.2 below the default";
}

TEST(BotRubberBand, ABotBehindSpeedsUpAndABotAheadEasesOff) {
  CarRun run;
  // Five wins, matching the 5 passed to MaxSpeedFor below and too many for the beginners' cap.
  PacingSettings settings(10, 5);
  CarController* player = run.Spawn("Player", "LocalPlayer", {0, kY, -40});
  CarController* bot = run.Spawn("Bot 1", "Bot", {3, kY, -80}, 0, 1, true);
  run.Frame();
  bot->_botBehaviour = std::make_shared<race::BotBehaviour>();  // aims level with the player, no wave
  BotDriver driver;
  struct Case {
    float botZ;
    bool behind;
  };
  // The player stands at z = -40, so both places are the same distance away, sqrt(9 + 1600) or
  // about 40.1 m. Just the sign differs, which shows that the driver tells behind from ahead.
  for (const Case& c : {Case{-80.0f, true}, Case{0.0f, false}}) {
    SCOPED_TRACE(c.botZ);
    bot->GetTransform()->SetPosition({3, kY, c.botZ});
    driver.ChangeMaxSpeedByDistanceToPlayer(*bot);
    EXPECT_EQ(driver.isBotBehind, c.behind);
    const float gap = std::sqrt(9.0f + (c.botZ + 40.0f) * (c.botZ + 40.0f));
    EXPECT_NEAR(driver.distToPlayer, c.behind ? gap : -gap, 1e-3f);
    EXPECT_NEAR(bot->_maxSpeed, BotDriver::MaxSpeedFor(bot->_defaultMaxSpeed, driver.distToPlayer, 5), 1e-4f);
    if (c.behind) {
      EXPECT_GT(bot->_maxSpeed, bot->_defaultMaxSpeed);
      EXPECT_FLOAT_EQ(bot->_driftPower, 0.0f) << "far behind: no drift momentum";
      // The turn grows with the raised top speed, not with the speed the car is doing at the
      // moment.
      EXPECT_NEAR(bot->_turnLength, bot->_maxSpeed / 29.0f, 1e-5f);
    } else {
      EXPECT_LT(bot->_maxSpeed, bot->_defaultMaxSpeed);
      EXPECT_FLOAT_EQ(bot->_turnLength, bot->_defaultTurnLength);
      EXPECT_FLOAT_EQ(bot->_driftPower, bot->_driftStartPower);
    }
  }
  (void)player;
}

TEST(BotDrift, TheDistanceToTheTurnIsMeasuredAlongTheApproach) {
  CarRun run;
  CarController* bot = run.Spawn("Bot 1", "Bot", {0, kY, 0}, 0, 1, true);
  auto* turn = en::GameObject::Create("CalculatingPoint")->GetTransform();
  bot->_botTurnTarget = turn;
  struct Case {
    float yaw;
    en::Vector3 bot;
    float expected;
  };
  // The distance along the approach is corrected by a third of the sideways offset, up to 1 m: an
  // offset of 3 changes 20 to 21 or 19, 1.5 makes it 20.5, and 4 still gives 19. Past the turn
  // point the distance is negative, as in the case of -5.
  const Case cases[] = {
      {270, {0, kY, -20}, 20}, {270, {-3, kY, -20}, 21}, {270, {4, kY, -20}, 19}, {270, {0, kY, 5}, -5},
      {90, {20, kY, 0}, 20},   {90, {20, kY, 3}, 19},    {90, {20, kY, -1.5f}, 20.5f},
  };
  for (const Case& c : cases) {
    turn->SetPositionAndRotation({0, kY, 0}, en::Quaternion::Euler(0, c.yaw, 0));
    bot->GetTransform()->SetPosition(c.bot);
    EXPECT_NEAR(BotDriver::GetDistanceToTurn(*bot), c.expected, 1e-4f) << c.yaw << " " << c.bot.x << "," << c.bot.z;
  }
  // At 30 m/s: about 10.0 m with drift momentum, 12.9 m without, give or take the noise.
  bot->SetSpeed(30.0f);
  // The noise is drawn anew on each call, hence the fifty rounds. The two accepted ranges, up to
  // 10.55 and from 12.42, do not overlap, so a call that ignored _driftPower would fail.
  for (int i = 0; i < 50; ++i) {
    bot->_driftPower = 0.2f;
    EXPECT_NEAR(BotDriver::GetBotTurnTriggerDistance(*bot), 10.04f, 0.51f);
    bot->_driftPower = 0.0f;
    EXPECT_NEAR(BotDriver::GetBotTurnTriggerDistance(*bot), 12.93f, 0.51f);
  }
}

// A bot lands on the exit leg whatever the rubber band gives it: the usual
// speeds and turn lengths, the far-behind turn sized to a top speed the car
// has not reached, and a car still much faster than its turn was sized for.
TEST(BotDrift, ABotLandsOnTheExitLegAtEverySpeedAndTurnLengthItIsGiven) {
  // speed is what the car does at the start and top is its limit. They differ where the turn was
  // sized for another speed: 15 with a top of 75 gets a turn length of about 2.59.
  struct Case {
    float speed, top, turnLength, driftPower;
  };
  const Case cases[] = {
      {22, 22, 0.8f, 0.2f}, {30, 30, 0.8f, 0.2f}, {38, 38, 0.8f, 0.2f}, {44, 44, 0.8f, 0.2f},
      {22, 22, 1.2f, 0.2f}, {30, 30, 1.0f, 0.2f}, {38, 38, 1.2f, 0.2f}, {44, 44, 1.2f, 0.2f},
      // Far behind: no momentum, the turn sized to the top speed (top / 29).
      {35, 35, 35 / 29.0f, 0}, {45, 45, 45 / 29.0f, 0}, {55, 55, 55 / 29.0f, 0}, {70, 70, 70 / 29.0f, 0},
      {15, 75, 75 / 29.0f, 0}, {20, 60, 60 / 29.0f, 0}, {30, 78, 78 / 29.0f, 0},
      // Back from far behind with speed to spare.
      {50, 35, 1.0f, 0.2f}, {58, 35, 0.9f, 0.2f},
  };
  // The place and heading have to agree with corner b of the track, and turn has to be the way
  // that corner bends, or the bot would drift off the road.
  struct Corner {
    const char* what;
    int b;                       // the corner of the staircase
    en::Vector3 start;           // 60 m before it
    float yaw;                   // the approach's heading
    race::Turn turn;
  };
  const Corner corners[] = {{"left", 2, {-72, kY, 12}, 0, race::Turn::Left}, {"right", 1, {-12, kY, 0}, 270, race::Turn::Right}};
  for (const Corner& corner : corners)
    for (const Case& c : cases) {
      SCOPED_TRACE(std::string(corner.what) + " corner, speed " + std::to_string(c.speed) + ", top " +
                   std::to_string(c.top) + ", turn length " + std::to_string(c.turnLength));
      CarRun run;
      CarController* bot = run.Spawn("Bot 1", "Bot", corner.start, corner.yaw, 1, true);
      BotDriver::Attach(*bot);
      run.StartRace();
      run.Frame();
      bot->IsInputBlocked = false;
      bot->Turn = corner.turn;
      // The bot is dropped in mid-track, so its turn target, turn side and unblocked input are set
      // by hand.
      bot->_botTurnTarget = run.track->Generator().CalculatingPoints[static_cast<std::size_t>(corner.b)];
      bot->_maxSpeed = c.top;
      bot->_turnLength = c.turnLength;
      bot->_driftPower = c.driftPower;
      // _turnLength is written directly here, so the animator's multiplier has to be set along
      // with it for the turn animation to match the length under test.
      bot->_anim->SetFloat("TurnSpeedMulti", c.turnLength * 8.333f);
      bot->SetSpeed(c.speed);
      bool drifted = false, fell = false;
      // Runs until a drift has begun and both the drift and the turn animation are over, for at
      // most 240 frames, or 4 s. Stopping as soon as the drift ends would measure a car that is
      // still turning.
      for (int i = 0; i < 240 && !(drifted && !bot->IsDrifting() && !bot->_anim->Turning()); ++i) {
        run.Frame();
        drifted = drifted || bot->IsDrifting();
        fell = fell || bot->IsCarFallingDown;
      }
      // Without a drift the landing place below would mean nothing, so the test stops here.
      ASSERT_TRUE(drifted);
      EXPECT_FALSE(fell);
      // Outwards of the exit leg's centre line: north of a westward leg, west
      // of a northward one.
      const auto [x, z] = CornerAt(corner.b);
      const en::Vector3 p = bot->GetTransform()->Position();
      const float outwards = corner.turn == race::Turn::Left ? p.z - z : x - p.x;
      EXPECT_LT(std::fabs(outwards), 5.5f) << "landed " << outwards << " m outwards";
    }
}

TEST(BotDrift, GaussianDrawsStayInTheirRangeAroundItsMiddle) {
  test_support::EngineDriver driver;
  // A fixed seed makes the 2000 draws the same on every run, so the narrow bound on their mean
  // cannot fail by chance.
  platform::engine::Random::InitState(8);
  double sum = 0.0;
  for (int i = 0; i < 2000; ++i) {
    const float v = race::Gaussian::RandomGaussian(-0.5f, 0.5f);
    ASSERT_GE(v, -0.5f);
    ASSERT_LE(v, 0.5f);
    sum += v;
  }
  EXPECT_NEAR(sum / 2000.0, 0.0, 0.02);
  // An empty range gives back its one value.
  EXPECT_FLOAT_EQ(race::Gaussian::RandomGaussian(3.0f, 3.0f), 3.0f);
}

// A tutorial-track race: the player taps every corner, one bot of the given
// kind paces against it. Returns the bot.
struct BotRace {
  // The default of five wins matters: with two or fewer the level stored here would be reset to 1
  // and the race would run at the wrong difficulty.
  BotRace(float level, BotBehaviourType type, int wins = 5) : settings(10, wins) {
    core::PlayerPrefsHelper::SetFloat("difficultyLevel", level);
    actors = race::content::BuildRaceActors(&run.track->Generator());
    for (const auto& p : run.track->Generator().CalculatingPoints) actors.standings->AddCalculatingPoint(p.Get());
    // The context is filled in before the cars are created; the bot gets its driver from this
    // scene set-up, not from a call to BotDriver::Attach as in the corner test.
    race::content::InstallRaceActors(actors, *run.context);
    player = run.Spawn("Player", "LocalPlayer", {-3, kY, -80});
    // Built by hand instead of through run.Spawn, because InitCar has to receive the behaviour
    // type under test. The bot is then added to run.cars like the spawned ones.
    en::GameObject* go = run.client->Instantiate("NorvanPrefabs/CarVariants/Car Hatch", {3, kY, -80},
                                                 en::Quaternion::identity(), {std::string("Bot 1"), 1});
    go->SetName("Bot 1");
    TagTree(go->GetTransform(), "Bot");
    bot = go->GetComponent<CarController>();
    bot->context = run.context;
    bot->PlayerIndex = 1;
    bot->TrelkPlayerId = -1;
    bot->InitCar(1.0f, 1.0f, 1.0f, true, type, true);
    run.cars.emplace_back(bot);
  }
  // Runs until the bot finishes; the player taps at each corner.
  bool Run(double seconds) {
    // The next corner the player has to tap, from 0 to 4. It moves on at the tap, so a corner is
    // tapped once.
    int corner = 0;
    bool falling = false;
    run.StartRace();
    for (int i = 0; i < static_cast<int>(seconds * 60) && !bot->CarHasFinished(); ++i) {
      const en::Vector3 p = player->GetTransform()->Position();
      bool press = false;
      if (corner < 5 && !player->IsInputBlocked && DistanceToExitLine(corner, p) <= TapDistance(player->Speed())) {
        press = true;
        ++corner;
      }
      // A fall puts the player back past the corner, so when the fall ends that corner is skipped;
      // otherwise the script would wait for a corner already behind the car.
      if (falling && !player->IsCarFallingDown) ++corner;
      falling = player->IsCarFallingDown;
      if (bot->IsCarFallingDown && !botFalling) ++respawns;
      botFalling = bot->IsCarFallingDown;
      // Read before the frame, so that a drift starting within it shows as a change and is counted
      // once.
      const bool wasDrifting = bot->IsDrifting();
      run.Frame(press);
      // Set once the bot has fixed its late trigger. Speed and trigger are copied in that very
      // frame, as the speed goes on changing before the drift.
      if (bot->_dontUpdateTriggerDistance && !late.seen) {
        late.seen = true;
        late.speed = bot->Speed();
        late.trigger = bot->_driftTriggerDistance;
      }
      if (bot->IsDrifting() && !wasDrifting && late.seen && !late.drifted) {
        late.drifted = true;
        late.driftAt = BotDriver::GetDistanceToTurn(*bot);
      }
      if (bot->IsDrifting() && !wasDrifting) ++drifts;
      if (bot->IsDrifting() && bot->_botTurnTarget &&
          bot->_botTurnTarget->Root()->GetGameObject()->Name().find("FinishBlock") != std::string::npos)
        driftsOnFinishBlock += 1;
    }
    return bot->CarHasFinished();
  }
  // The engine first: the pacing settings are that engine's.
  CarRun run;
  // Declared after run, so it is destroyed first and its destructor still finds that engine's
  // pacing.
  PacingSettings settings;
  race::content::RaceActors actors;
  CarController* player = nullptr;
  CarController* bot = nullptr;
  // Counts frames and not drifts, which is enough for a check against zero.
  int driftsOnFinishBlock = 0;
  int drifts = 0;
  // The late failure: the speed and trigger distance it took, and the
  // distance to the turn point at which the bot then drifted.
  struct {
    bool seen = false, drifted = false;
    float speed = 0, trigger = 0, driftAt = 0;
  } late;
  // Goes up when a fall of the bot begins, not when the car is back on the road.
  int respawns = 0;
  bool botFalling = false;
};

TEST(BotRace, BotsOfEveryKindAndDifficultyFinishTheTutorialTrack) {
  // Fifteen races, each with its own engine, limited to 90 s of race time or 5400 frames.
  for (float level : {1.0f, 5.0f, 10.0f})
    for (BotBehaviourType type : {BotBehaviourType::LEADER, BotBehaviourType::FAILED_LEADER, BotBehaviourType::DEFAULT,
                                  BotBehaviourType::BEHIND, BotBehaviourType::MUCH_BEHIND}) {
      SCOPED_TRACE("level " + std::to_string(level) + " type " + std::to_string(static_cast<int>(type)));
      BotRace race(level, type);
      EXPECT_TRUE(race.Run(90.0));
      EXPECT_TRUE(std::dynamic_pointer_cast<BotDriver>(race.bot->botDriver)) << "the scene gives bots the driver";
      EXPECT_EQ(race.drifts, 5) << "one drift per corner";
      EXPECT_EQ(race.respawns, 0) << "no fall";
      EXPECT_EQ(race.driftsOnFinishBlock, 0) << "no drift on the finish block";
    }
}

}  // namespace
}  // namespace race_test

namespace race_test {
namespace {

TEST(BotRace, ABotChosenToLoseDriftsTooLateNearTheFinishOnlyWithOneRealPlayer) {
  struct Case {
    bool oneRealPlayer;
    int falls;
  };
  for (const Case& c : {Case{true, 1}, Case{false, 0}}) {
    SCOPED_TRACE(c.oneRealPlayer);
    BotRace race(5.0f, BotBehaviourType::LEADER);
    race.bot->_oneRealPlayer = c.oneRealPlayer;
    // The profile is partly random, so the wish to lose and the turn for it are forced after
    // set-up.
    race.bot->_botBehaviour->loseBeforeFinish = true;
    race.bot->_botBehaviour->fallTurn = 1;
    EXPECT_TRUE(race.Run(120.0));
    EXPECT_EQ(race.respawns, c.falls);
    // Reads two ways: with one real player the flag must have been cleared by the fall, and
    // otherwise it must still be set.
    EXPECT_FALSE(race.bot->_botBehaviour->loseBeforeFinish == c.oneRealPlayer) << "used up once";
    ASSERT_EQ(race.late.drifted, c.oneRealPlayer);
    if (c.oneRealPlayer) {
      // At 30 m/s the bot drifts 3 m past the turn point; faster, later still.
      EXPECT_FLOAT_EQ(race.late.trigger, (race.late.speed - 30.0f) * 0.5f - 3.0f);
      // The drift starts in the first frame in which the distance is below the trigger, so it lies
      // under it by less than one frame's travel, about half a metre at 30 m/s.
      EXPECT_LT(race.late.driftAt, race.late.trigger);
      EXPECT_GT(race.late.driftAt, race.late.trigger - 1.0f) << "within a frame's travel";
    }
  }
}

TEST(BotRace, TheStandingsLabelShowsEachBotsPacing) {
  BotRace race(5.0f, BotBehaviourType::DEFAULT);
  // Test mode is global and is switched off at the end. The checks between do not return early; an
  // ASSERT added there could leave it on for later tests.
  core::DebugMode::SetInTestMode(true);
  auto* label = en::GameObject::Create("Standings")->AddComponent<platform::ui::Label>();
  race.actors.standings->_textPos = label;
  race.run.StartRace();
  for (int i = 0; i < 120; ++i) race.run.Frame();
  const std::string text = label->Text();
  EXPECT_NE(text.find(" - Bot 1 behind = "), std::string::npos) << text;
  EXPECT_NE(text.find(", dist = "), std::string::npos);
  EXPECT_NE(text.find(" - Player \n"), std::string::npos) << "no details for a player";
  core::DebugMode::SetInTestMode(false);
}

TEST(BotDrift, NoDecisionOnceTheTurnPointIsTheFinishBlocks) {
  CarRun run;
  CarController* bot = run.Spawn("Bot 1", "Bot", {0, kY, 0}, 0, 1, true);
  run.Frame();
  BotDriver driver;
  auto* finish = en::GameObject::Find("FinishBlockEW");
  ASSERT_NE(finish, nullptr);
  bot->_botTurnTarget = finish->GetTransform()->Find("CalculatingPoint");
  ASSERT_TRUE(bot->_botTurnTarget);
  bot->IsInputBlocked = false;
  // A huge trigger distance that may not be recalculated puts any turn point within reach, so the
  // finish block is what holds the drift back.
  bot->_driftTriggerDistance = 1e6f;
  bot->_dontUpdateTriggerDistance = true;
  EXPECT_FALSE(driver.Drive(*bot)) << "the frame's update ends";
  EXPECT_FALSE(bot->IsDrifting());
  // The same bot and settings with an ordinary turn point: the drift starts at once, which shows
  // that the refusal above had no other cause.
  bot->_botTurnTarget = run.track->Generator().CalculatingPoints.front();
  EXPECT_TRUE(driver.Drive(*bot));
  EXPECT_TRUE(bot->IsDrifting()) << "a turn point elsewhere, well within the trigger distance";
}

}  // namespace
}  // namespace race_test
