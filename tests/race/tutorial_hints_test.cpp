/*
 * Drives the tutorial's hints through scripted frames and checks what they do to time, input, bots
 * and the on-screen hints. Most tests build a TutorialRun, which sets up a scene with a player
 * car, its hints and a race view, and then either let the car drive into a trigger box or pass a
 * box straight to OnScriptedTrigger. Effects are read back from the car and hint fields, the time
 * scale, a fixed-step counter and a recorded list of bus events. Time scale, fixed step, the
 * "tutor" preference and the auto-tap flag are global, so TutorialRun resets them when it goes.
 * The last test runs the overlay alone, without a car.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "car_fixture.h"
#include "core/app_config.h"
#include "platform/engine/log.h"
#include "platform/engine/time.h"
#include "platform/physics/collider.h"
#include "platform/ui/animator.h"
#include "platform/ui/ui_events.h"
#include "race/car_tutorial_hints.h"
#include "race/game_view.h"
#include "race/tutor_helper.h"
#include "race/ui_race.h"

namespace race_test {
namespace {

using platform::engine::LogCapture;
using platform::engine::Time;
using platform::physics::BoxCollider;
using race::CarController;
using race::CarTutorialHints;

constexpr float kY = race::kRoadHeight;

// Makes fixed steps visible to a test: an unchanged count across frames proves that no fixed step
// ran, which a still car alone would not.
class StepCounter final : public en::Component {
 public:
  int steps = 0;

 protected:
  void FixedUpdate() override { ++steps; }
};

// The place decides how a box is used. One on the start straight is met by driving, while the
// tests that call OnScriptedTrigger themselves put it at x = 100, away from the cars, so the
// direct call is what sets it off.
BoxCollider* TriggerBox(const std::string& name, const std::string& tag, en::Vector3 centre) {
  en::GameObject* go = en::GameObject::Create(name);
  go->SetTag(tag);
  go->GetTransform()->SetPosition(centre);
  auto* box = go->AddComponent<BoxCollider>();
  box->SetSize({15, 5, 2});
  box->SetIsTrigger(true);
  return box;
}

// The tutorial race with the player on the start straight, its hints
// installed, the race view's hints and the bus events it raises recorded.
struct TutorialRun {
  TutorialRun() {
    core::PlayerPrefsHelper::SetInt("tutor", 1);
    player = run.Spawn("Player", "LocalPlayer", {0, kY, -80});
    hints = CarTutorialHints::Install(*player);
    counter = en::GameObject::Create("Steps")->AddComponent<StepCounter>();
    auto* hud = en::GameObject::Create("Race");
    view = hud->AddComponent<race::UiRace>();
    // Iterates over the addresses of the two view fields, so that assigning through `slot` fills
    // the view itself. Both hints start inactive, so a later shown state comes from the code under
    // test.
    for (auto* slot : {&view->_releaseView, &view->_goodLuckView}) {
      auto* hint = en::GameObject::Create("Hint", hud->GetTransform());
      hint->AddComponent<platform::ui::Animator>();
      hint->SetActive(false);
      *slot = hint;
    }
    // The race view the hints go through, as in the race scene.
    auto* flow = en::GameObject::Create("GameFlow")->AddComponent<race::GameView>();
    flow->uiRace = view;
    run.context->gameView = flow;
    // Records names in the order they are raised. The listeners write into this object through
    // `this`, so it must stay at one address while they are registered.
    for (auto name : {core::EventMessage::TimeStop, core::EventMessage::UserTap, core::EventMessage::OnTutorLoop,
                      core::EventMessage::OnTutorOnce, core::EventMessage::OnTutorRelease})
      core::EventController::AddListener(name, &run, [this, name] { events.emplace_back(name); });
  }
  // Runs before any member is destroyed, so `run` still exists while the globals are put back.
  // Without this, a test that ends with time stopped would leave the next one with a scale and
  // fixed step of 0.
  ~TutorialRun() {
    core::PlayerPrefsHelper::SetInt("tutor", 0);
    core::AppConfig::tutorialAutotap = false;
    Time::SetTimeScale(1.0f);
    Time::SetFixedDeltaTime(1.0f / 60.0f);
  }
  // Counts since `events` was last cleared, which is the whole run unless a test clears it.
  int Count(std::string_view name) const {
    int n = 0;
    for (const auto& e : events) n += e == name;
    return n;
  }
  // Frames with the finger held (or not) for `seconds` of real time.
  void Hold(bool down, double seconds) {
    // The added 0.5 rounds to the nearest frame at 60 frames a second: 0.55 s gives 33 frames and
    // 0.1 s gives 6.
    for (int i = 0; i < static_cast<int>(seconds * 60 + 0.5); ++i) {
      run.Frame(down);
      const bool shown = race::UiRace::IsHintShown(view->_goodLuckView);
      // Counts changes from hidden to shown, not shown frames, so a hint that stays up for two
      // seconds adds one. Frames run directly with run.Frame are not sampled.
      goodLuckShows += shown && !goodLuckShown;
      goodLuckShown = shown;
    }
  }

  CarRun run;
  CarController* player = nullptr;
  CarTutorialHints* hints = nullptr;
  StepCounter* counter = nullptr;
  race::UiRace* view = nullptr;
  std::vector<std::string> events;
  int goodLuckShows = 0;
  bool goodLuckShown = false;
};

TEST(TutorialHints, ATurnHintSlowsTimeToAStopWithNoFixedStepAndATapRestoresIt) {
  TutorialRun t;
  TriggerBox("TimeStop0", "TimeStop", {0, 5.52f, -13.3f});
  t.run.StartRace();
  // Stops at the first frame in which time slows. The limit of 600 frames, 10 s, ends the loop if
  // the car never gets to the box, and the assertion below then fails.
  for (int i = 0; i < 600 && Time::TimeScale() == 1.0f; ++i) t.run.Frame();
  ASSERT_LT(Time::TimeScale(), 1.0f) << "the car reached the hint";
  EXPECT_EQ(t.Count(core::EventMessage::TimeStop), 1);
  EXPECT_EQ(t.Count(core::EventMessage::OnTutorLoop), 1) << "the repeating hint without the auto tap";
  EXPECT_FALSE(t.player->IsInputBlocked) << "the hint frees the tap";
  // 33 frames, three more than the 30 that make up 0.5 s.
  t.Hold(false, 0.55);
  EXPECT_FLOAT_EQ(Time::TimeScale(), 0.0f) << "stopped within 0.5 s of real time";
  EXPECT_FLOAT_EQ(Time::FixedDeltaTime(), 0.0f);
  // Taken only once time stands, because fixed steps may still run during the slowdown.
  const int steps = t.counter->steps;
  const en::Vector3 at = t.player->GetTransform()->Position();
  t.Hold(false, 2.0);
  EXPECT_EQ(t.counter->steps, steps) << "no fixed step while time stands";
  EXPECT_TRUE(t.player->GetTransform()->Position().Equals(at));
  EXPECT_FALSE(t.player->IsDrifting());

  t.run.Frame(true);  // the tap
  EXPECT_TRUE(t.player->IsDrifting());
  EXPECT_FLOAT_EQ(Time::TimeScale(), 1.0f);
  EXPECT_FLOAT_EQ(Time::FixedDeltaTime(), 1.0f / 60.0f);
  EXPECT_EQ(t.Count(core::EventMessage::UserTap), 1);
  EXPECT_EQ(t.Count(core::EventMessage::OnTutorRelease), 1);
  EXPECT_TRUE(t.player->IsInputBlocked) << "up to the third hint the next one frees the input";
  // A single frame at normal scale must be enough to move the step count past the value saved
  // during the stop.
  t.run.Frame(false);
  EXPECT_GT(t.counter->steps, steps) << "fixed steps again";
  EXPECT_FALSE(t.hints->GetComponent<CarController>()->IsCarFallingDown);
}

TEST(TutorialHints, HoldingTheFingerAfterATapStopsTimeUntilItIsLifted) {
  TutorialRun t;
  LogCapture log;
  t.run.StartRace();
  t.Hold(false, 0.5);
  // No hint has been passed in this test to free the tap, so the block is lifted by hand.
  t.player->IsInputBlocked = false;
  t.run.Frame(true);
  ASSERT_TRUE(t.player->IsDrifting());
  ASSERT_TRUE(t.hints->_allowTapRelease);
  // With the tap frame this makes 55 frames held, about 0.92 s. The 42 frames of the next hold
  // bring it to 97, about 1.6 s, by which time the stop must be complete.
  t.Hold(true, 0.9);
  EXPECT_FLOAT_EQ(Time::TimeScale(), 1.0f) << "a short hold does nothing";
  t.Hold(true, 0.7);
  EXPECT_TRUE(log.Contains(en::LogLevel::Error, "STOP TIME BY HOLD"));
  EXPECT_FLOAT_EQ(Time::TimeScale(), 0.0f);
  EXPECT_TRUE(race::UiRace::IsHintShown(t.view->_releaseView));
  t.Hold(true, 1.0);
  EXPECT_EQ(t.run.cars.size(), 1u);
  t.run.Frame(false);
  EXPECT_TRUE(log.Contains(en::LogLevel::Error, "RELEASE HOLD"));
  EXPECT_FLOAT_EQ(Time::TimeScale(), 1.0f) << "lifting restores time at once";
  EXPECT_FLOAT_EQ(Time::FixedDeltaTime(), 1.0f / 60.0f);
  EXPECT_FALSE(race::UiRace::IsHintShown(t.view->_releaseView));
}

// The race view shows the hint a second after the drift, for two seconds.
TEST(TutorialHints, TheFourthTapDriftShowsGoodLuckASecondLaterForTwoSecondsOnce) {
  TutorialRun t;
  t.run.StartRace();
  t.Hold(false, 0.5);
  // Stands in for four hints already passed. The tap's drift then raises the counter to 5 itself,
  // with no trigger involved.
  t.hints->_timeStops = 4;
  t.player->IsInputBlocked = false;
  t.run.Frame(true);
  EXPECT_EQ(t.hints->_timeStops, 5);
  EXPECT_FALSE(t.hints->_allowTapRelease);
  EXPECT_TRUE(t.player->IsInputBlocked);
  // Frames after the tap: 57 here, 63 after the next hold, then 177 and 183. The checks thus sit
  // just either side of 60, when the hint appears, and 180, when it goes.
  t.Hold(false, 0.95);
  EXPECT_EQ(t.goodLuckShows, 0) << "not at once";
  t.Hold(false, 0.1);
  EXPECT_TRUE(race::UiRace::IsHintShown(t.view->_goodLuckView)) << "a second after the tap";
  EXPECT_FALSE(t.player->IsInputBlocked) << "released by the car's own 1 s unblock";
  t.Hold(false, 1.9);
  EXPECT_TRUE(race::UiRace::IsHintShown(t.view->_goodLuckView));
  t.Hold(false, 0.1);
  EXPECT_FALSE(race::UiRace::IsHintShown(t.view->_goodLuckView)) << "hidden two seconds later";
  t.run.Frame(true);
  // Longer than the one-second wait plus the two seconds on screen, so a second showing would fall
  // inside the sampled frames.
  t.Hold(false, 3.5);
  EXPECT_EQ(t.goodLuckShows, 1) << "shown once";
}

TEST(TutorialHints, WithTheAutoTapOnlyTheFirstTwoStopsUseTheSingleTapHint) {
  TutorialRun t;
  core::AppConfig::tutorialAutotap = true;
  t.run.Frame();
  std::vector<std::string> kinds;
  for (int i = 0; i < 4; ++i) {
    BoxCollider* box = TriggerBox("TimeStop" + std::to_string(i), "TimeStop", {100, 0, 0});
    // Leaves only the events of this stop to be counted, otherwise the "once" of the first pass
    // would mark all later ones too.
    t.events.clear();
    t.hints->OnScriptedTrigger(*t.player, *box);
    EXPECT_FALSE(box->GetGameObject()->ActiveSelf()) << "a hint is passed once";
    kinds.push_back(t.Count(core::EventMessage::OnTutorOnce) ? "once" : "loop");
    // Each stop begins from normal time, as it would after a tap.
    t.hints->RestoreTime();
  }
  EXPECT_EQ(kinds, (std::vector<std::string>{"once", "once", "loop", "loop"}));
  EXPECT_EQ(t.hints->_timeStops, 4);
  EXPECT_EQ(t.hints->tsCount, 4);
}

TEST(TutorialHints, TheHintsOwnTapStartsTheDriftThroughTheOverlay) {
  TutorialRun t;
  core::AppConfig::tutorialAutotap = true;
  // The overlay is the link in this test: it turns the "TapOnce" animation event into
  // OnTutorTapOnce on the bus. As the screen's tap is blocked, the drift can only come by that
  // route.
  auto* overlay = en::GameObject::Create("TutorHelper")->AddComponent<race::TutorHelper>();
  t.run.StartRace();
  t.Hold(false, 0.5);
  BoxCollider* box = TriggerBox("TimeStop0", "TimeStop", {100, 0, 0});
  t.hints->OnScriptedTrigger(*t.player, *box);
  EXPECT_TRUE(t.player->IsInputBlocked) << "the single-tap hint keeps the screen's tap out";
  t.Hold(false, 0.6);
  ASSERT_FLOAT_EQ(Time::TimeScale(), 0.0f);
  platform::ui::GameEvents::Send("TapOnce");
  EXPECT_TRUE(t.player->IsDrifting());
  EXPECT_FLOAT_EQ(Time::TimeScale(), 1.0f);
  EXPECT_FALSE(t.hints->autoRelease);
  EXPECT_EQ(overlay->tapOnceCount, 1);
}

TEST(TutorialHints, ScriptedTriggersActOnlyOnTheBotsTheyName) {
  TutorialRun t;
  CarController* bot1 = t.run.Spawn("Bot1", "Bot", {4, kY, -84}, 0, 3, true);
  CarController* bot2 = t.run.Spawn("Bot2", "Bot", {-4, kY, -84}, 0, 2, true);
  t.run.Frame();
  auto* h1 = CarTutorialHints::Install(*bot1);
  auto* h2 = CarTutorialHints::Install(*bot2);
  struct Case {
    const char* tag;
    CarController* car;
    CarTutorialHints* hints;
    bool acts;
  };
  // "Kill" forces a drift, "PreKill" bans the next one.
  BoxCollider* kill = TriggerBox("Kill", "KillBot2", {100, 0, 0});
  // The cars not named by the tag go first, while the box is still active. Only the named bot may
  // use it up, which the ActiveSelf check after its own call confirms.
  t.hints->OnScriptedTrigger(*t.player, *kill);
  h1->OnScriptedTrigger(*bot1, *kill);
  EXPECT_FALSE(bot1->IsDrifting()) << "the tag names another bot";
  EXPECT_FALSE(t.player->IsDrifting());
  h2->OnScriptedTrigger(*bot2, *kill);
  EXPECT_TRUE(bot2->IsDrifting());
  EXPECT_FALSE(kill->GetGameObject()->ActiveSelf());

  // "PreKillBot1" contains "KillBot1", so matching the tag by substring would force bot1 to drift
  // instead of banning it.
  BoxCollider* pre = TriggerBox("PreKill", "PreKillBot1", {100, 0, 0});
  h2->OnScriptedTrigger(*bot2, *pre);
  EXPECT_TRUE(pre->GetGameObject()->ActiveSelf());
  h1->OnScriptedTrigger(*bot1, *pre);
  EXPECT_TRUE(bot1->_driftBan);
  EXPECT_FALSE(pre->GetGameObject()->ActiveSelf());
  EXPECT_FALSE(bot1->IsDrifting()) << "\"PreKill\" is not a \"Kill\"";

  // Relies on the ban that bot1 received in the step above, so these blocks cannot be reordered.
  BoxCollider* drift = TriggerBox("Drift", "BotDriftTrigger", {100, 0, 0});
  h1->OnScriptedTrigger(*bot1, *drift);
  EXPECT_FALSE(bot1->IsDrifting()) << "a banned bot does not drift";
  t.hints->OnScriptedTrigger(*t.player, *drift);
  EXPECT_FALSE(t.player->IsDrifting());

  BoxCollider* accel = TriggerBox("Accel", "TutorAccel", {100, 0, 0});
  // Saved before two passes through the same trigger: a repeated boost would give +10 and +2
  // instead of +5 and +1.
  const float top = bot1->_maxSpeed, acc = bot1->_acceleration;
  h1->OnScriptedTrigger(*bot1, *accel);
  h1->OnScriptedTrigger(*bot1, *accel);
  EXPECT_FLOAT_EQ(bot1->_maxSpeed, top + 5.0f) << "once per car";
  EXPECT_FLOAT_EQ(bot1->_acceleration, acc + 1.0f);
}

TEST(TutorialHints, TheOverlayFollowsTheHintsEvents) {
  test_support::EngineDriver driver;
  auto* root = en::GameObject::Create("TutorHelper");
  auto* helper = root->AddComponent<race::TutorHelper>();
  auto* wait = en::GameObject::Create("Wait", root->GetTransform());
  auto* text = en::GameObject::Create("Text", root->GetTransform());
  auto* hand = en::GameObject::Create("Hand", root->GetTransform())->AddComponent<platform::ui::Animator>();
  wait->SetActive(false);
  helper->stepWait = wait;
  helper->text = text;
  helper->tapAnimator = hand;
  int taps = 0;
  // Counts what the overlay sends on to the bus, so the test can tell a relayed tap from one it
  // only received.
  core::EventController::AddListener(core::EventMessage::OnTutorTapOnce, root, [&taps] { ++taps; });
  driver.Frame();

  core::EventController::Invoke(core::EventMessage::TutorialStarted);
  EXPECT_TRUE(wait->ActiveSelf());
  core::EventController::Invoke(core::EventMessage::OnTutorOnce);
  EXPECT_FALSE(wait->ActiveSelf());
  EXPECT_FALSE(text->ActiveSelf());
  EXPECT_EQ(hand->CountCalls("Play", helper->once), 1);
  core::EventController::Invoke(core::EventMessage::OnTutorLoop);
  EXPECT_TRUE(text->ActiveSelf());
  EXPECT_EQ(hand->CountCalls("Play", helper->loop), 1);
  for (int i = 0; i < 5; ++i) {
    // Hidden again before each release so that every pass tests a fresh show: releases 0, 1 and 2
    // bring the overlay up, 3 and 4 leave it hidden.
    wait->SetActive(false);
    core::EventController::Invoke(core::EventMessage::OnTutorRelease);
    EXPECT_EQ(wait->ActiveSelf(), i < 3) << "the wait overlay after the first three releases, release " << i;
  }
  // The fifth release is over, so from here only the taps can bring the wait overlay back.
  wait->SetActive(false);
  platform::ui::GameEvents::Send("TapOnce");
  EXPECT_EQ(taps, 1);
  EXPECT_FALSE(wait->ActiveSelf());
  platform::ui::GameEvents::Send("TapOnce");
  EXPECT_EQ(taps, 2);
  EXPECT_TRUE(wait->ActiveSelf()) << "shown on the second tap";
  // Drops the listener that holds a reference to the local `taps` before that variable goes out of
  // scope.
  core::EventController::RemoveAll();
}

}  // namespace
}  // namespace race_test
