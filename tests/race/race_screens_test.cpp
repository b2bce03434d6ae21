/*
 * Drives the race HUD, the results table and the personal result screen through their public
 * methods and checks what a player would then see. The three fixtures build on ScreensTest, which
 * loads a scene with the screens, and then show one view and run a frame before the test body
 * starts. The tests call a screen, run frames where an animation, a tap or a download needs them,
 * and read the state back from the text dump of the tree or from the components themselves. Time
 * formatting and the result record are checked without an engine.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/localization_controller.h"
#include "platform/engine/log.h"
#include "platform/engine/transform.h"
#include "platform/ui/animator.h"
#include "platform/engine/input.h"
#include "platform/ui/rect_transform.h"
#include "platform/ui/ui_events.h"
#include "platform/ui/view.h"
#include "race/countdown_display.h"
#include "race/race_result.h"
#include "screens_fixture.h"
#include "server_client/trelk_object.h"
#include "services/chest_prefab_storage_so.h"

namespace race_test {
namespace {

using race::RaceResult;
using services::MatchmakingUser;

// Level is fixed at 3, which the level test relies on when it expects "3". The default avatarID of
// 1 is one of the fixture's six built-in pictures, so a plain user starts no download.
MatchmakingUser User(int id, std::string name, bool left = false, int avatarID = 1, std::string url = {}) {
  MatchmakingUser u;
  u.id = id;
  u.name = std::move(name);
  u.level = 3;
  u.hasLeft = left;
  u.avatarID = avatarID;
  u.avatarURL = std::move(url);
  return u;
}

class RaceHudTest : public ScreensTest {
 protected:
  void SetUp() override {
    ScreensTest::SetUp();
    pu::View::ShowView("Vireka", "Race", true);
    driver.Frame();
  }
  // The dump is a snapshot in text form, so a test takes a new one after it changes the HUD.
  std::string Hud() { return pu::DumpUi(screens.race->GetGameObject()); }
};

TEST_F(RaceHudTest, CountdownProgressAndCoinCounterAppearAndFollowTheRace) {
  race::UiRace& hud = *screens.race;
  std::string dump = Hud();
  // Parts not yet switched on are missing from the dump altogether, so looking for the name alone
  // is enough.
  EXPECT_FALSE(Has(dump, "Countdown")) << dump;
  EXPECT_FALSE(Has(dump, "Progress")) << dump;
  EXPECT_FALSE(Has(dump, "CoinCount")) << dump;

  hud.StartCountdown(12.5);
  dump = Hud();
  EXPECT_TRUE(Has(dump, "Countdown [Animator]")) << dump;

  hud.ShowProgress();
  hud.ShowExp();
  // The bar's fill starts empty, before the first progress comes.
  EXPECT_EQ(hud._slider->FillImage->FillAmount(), 0.0f);
  hud.UpdateExpText("7");
  hud.UpdateProgress(0.25f);
  // An exact comparison works here because 0.25 has an exact binary form.
  EXPECT_EQ(hud._slider->FillImage->FillAmount(), 0.25f);
  dump = Hud();
  EXPECT_TRUE(Has(dump, "Progress [ProgressBar] (90, 1820, 900, 40) value=0.25")) << dump;
  EXPECT_TRUE(Has(dump, "CoinCount [Label]")) << dump;
  EXPECT_TRUE(Has(dump, "text=\"7\"")) << dump;

  // Progress past the finish stays on a full bar.
  hud.UpdateProgress(1.3f);
  // The space after the 1 matters: without it "value=1.3" would match too, and an unclamped bar
  // would pass.
  EXPECT_TRUE(Has(Hud(), "value=1 ")) << Hud();

  hud.HideProgress();
  hud.HideExp();
  dump = Hud();
  EXPECT_FALSE(Has(dump, "Progress")) << dump;
  EXPECT_FALSE(Has(dump, "CoinCount")) << dump;
}

TEST_F(RaceHudTest, CoinCounterStartsAtZero) {
  screens.race->ShowExp();
  EXPECT_TRUE(Has(Hud(), "CoinCount [Label] (840, 1695, 200, 90) text=\"0\"")) << Hud();
}

TEST_F(RaceHudTest, TheTapHintTakesATapOnItselfOnlyWhileShown) {
  race::UiRace& hud = *screens.race;
  int heard = 0;
  auto listening = pu::GameEvents::Listen("TapOnce", [&](const std::string&) { ++heard; });
  // Presses and releases at the centre of the hint's rectangle, with a frame after each, so that
  // the press and the release are seen in different frames. The rectangle is read again for each
  // tap, since it belongs to a hint that may be hidden or animating.
  auto tapHint = [&] {
    const pe::Rect r = pu::RectTransform::Of(hud._tapView.Get())->WorldRect();
    pe::Input::FeedPointerPosition({r.x + r.width / 2, r.y + r.height / 2});
    pe::Input::FeedPointer(0, true);
    driver.Frame();
    pe::Input::FeedPointer(0, false);
    driver.Frame();
  };
  // One row of the scenario. A null change means that nothing is called before the tap. The heard
  // value is the running total after the tap, not the taps of that step, so the last row expects 1
  // again: the tap on the leaving hint added nothing.
  struct Step {
    const char* what;
    void (race::UiRace::*change)();
    int heard;
  };
  const Step steps[] = {
      {"never shown", nullptr, 0},
      {"shown", &race::UiRace::ShowTapView, 1},
      {"hidden again (still drawn while its animation runs)", &race::UiRace::HideTapView, 1},
  };
  for (const Step& step : steps) {
    if (step.change) (hud.*step.change)();
    tapHint();
    EXPECT_EQ(heard, step.heard) << step.what;
  }
  // Takes the pointer far off the screen so that it no longer rests on the hint.
  pe::Input::FeedPointerPosition({-10000, -10000});
}

// Hiding sets the "Hide" trigger on the hint's own animator, while the dump drops the hint from
// its list at once. No frame runs in this test, so the assertions see the state straight after the
// calls.
TEST_F(RaceHudTest, HintsShowByObjectAndHideThroughTheirAnimator) {
  race::UiRace& hud = *screens.race;
  hud.ShowStartView();
  hud.ShowReleaseView();
  EXPECT_TRUE(Has(Hud(), "hints=start,release")) << Hud();

  hud.HideStartView();
  auto* startAnimator = hud._startView->GetComponent<pu::Animator>();
  EXPECT_TRUE(startAnimator->IsTriggerSet("Hide"));
  // The closing brace is part of the match, so this also proves that no other hint is listed after
  // "release".
  EXPECT_TRUE(Has(Hud(), "RaceHud{hints=release}")) << Hud();

  // Shown again after a hide, the hint starts over.
  hud.ShowStartView();
  // Showing the hint must take back the trigger that is still waiting, or the animator would act
  // on the old hide at its next update.
  EXPECT_FALSE(startAnimator->IsTriggerSet("Hide"));
  hud.HideReleaseView();
  hud.ShowTapView();
  hud.ShowGoodLuck();
  EXPECT_TRUE(Has(Hud(), "hints=start,tap,goodluck")) << Hud();
  hud.HideTapView();
  hud.HideGoodLuck();
  hud.HideStartView();
  EXPECT_FALSE(Has(Hud(), "hints=")) << Hud();
}

// A hint asked to hide leaves the screen once its animator has run, and a
// hint shown again at once after a hide stays on the screen.
TEST_F(RaceHudTest, AHiddenHintLeavesTheScreenAndOneShownAgainAtOnceStays) {
  race::UiRace& hud = *screens.race;
  pe::GameObject* tap = hud._tapView.Get();
  hud.ShowTapView();
  driver.Frames(3);
  ASSERT_TRUE(tap->ActiveSelf());
  hud.HideTapView();
  driver.Frame();
  // There are two stages to a hide: the hint stops counting as shown first, and its object is
  // switched off some frames later. IsHintShown and the active flag can therefore disagree for a
  // while.
  EXPECT_FALSE(race::UiRace::IsHintShown(hud._tapView)) << "on its way out";
  driver.Frames(2);
  EXPECT_FALSE(tap->ActiveInHierarchy()) << "gone from the screen";

  // The next corner's hint, with the game's time stopped, as the tutorial has it.
  pe::Time::SetTimeScale(0.0f);
  // With a time scale of 0, scaled time does not advance, so the hint's animation has to run on
  // unscaled time to finish.
  hud.ShowTapView();
  driver.Frames(3);
  EXPECT_TRUE(tap->ActiveSelf());
  hud.HideTapView();
  driver.Frame();
  hud.ShowTapView();
  // Three frames are as many as the first hide needed in full (one, then two more), so a hide left
  // over from before would have switched the object off by now.
  driver.Frames(3);
  EXPECT_TRUE(tap->ActiveSelf()) << "shown again after its hide began";
  EXPECT_TRUE(race::UiRace::IsHintShown(hud._tapView));
  hud.HideTapView();
  driver.Frames(3);
  EXPECT_FALSE(tap->ActiveSelf()) << "hides while the game's time stands";
  // The scale is a static setting, so it is put back for whatever runs after this test.
  pe::Time::SetTimeScale(1.0f);
}

// Switched on three seconds before the start, the countdown shows 3, 2 and
// 1 a second each, then the start word, then leaves the screen.
TEST_F(RaceHudTest, TheCountdownShowsThreeTwoOneAndTheStartWordThenLeaves) {
  race::UiRace& hud = *screens.race;
  hud.StartCountdown(0.0);
  pe::GameObject* counter = hud._counter.Get();
  auto* display = counter->GetComponent<race::CountdownDisplay>();
  ASSERT_NE(display, nullptr);
  const std::string go = core::LocalizationController::GetString("RACE_GO");
  // A missing term reads as "null", and comparing the display with that text below would prove
  // nothing.
  EXPECT_NE(go, "null");
  // A sample of the countdown: seconds since StartCountdown, the expected text and whether the
  // counter is still active. The text is not compared once the counter is gone, hence the empty
  // one in the last sample.
  struct Moment {
    double at;
    std::string text;
    bool shown;
  };
  const Moment moments[] = {{0.05, "3", true}, {0.95, "3", true}, {1.05, "2", true}, {2.05, "1", true},
                            {3.05, go, true},   {3.7, go, true},   {3.9, "", false}};
  double now = 0.0;
  for (const Moment& m : moments) {
    // The clock carries on from one sample to the next, so a sample adds just the frames since the
    // one before it. Going from 0.95 to 1.05 takes about two frames of 0.05 and crosses the change
    // from "3" to "2".
    for (; now < m.at; now += 0.05) driver.Frame(0.05);
    SCOPED_TRACE(m.at);
    EXPECT_EQ(counter->ActiveSelf(), m.shown);
    if (m.shown) {
      EXPECT_EQ(display->number->Text(), m.text);
    }
  }
  // The next race's countdown starts over from 3.
  hud.StartCountdown(0.0);
  driver.Frame(0.05);
  EXPECT_EQ(display->number->Text(), "3");
}

// Every text of the race's screens comes from the term table of the
// language in use; none reads as a missing term.
TEST_F(RaceHudTest, EveryRaceScreenTextIsATermOfEachLanguage) {
  for (const char* lang : {"en", "ru"}) {
    SCOPED_TRACE(lang);
    // The language is switched before the screens are built, so the labels below are created under
    // it.
    core::LocalizationController::SetLanguage("", lang, false, true);
    // A separate canvas keeps the fixture's own screens, built before this switch, out of the
    // search.
    pe::GameObject* root = pu::Canvas::CreateRoot("TermsCanvas")->GetGameObject();
    race::RaceScreens::Build(pu::RectTransform::Of(root));
    race::MatchmakingScreen::Build(pu::RectTransform::Of(root));
    // The result rows are prefabs of their own and are instantiated here so that their labels are
    // searched as well.
    for (const char* row : {race::RaceScreens::RESULT_ROW, race::RaceScreens::LEFT_ROW, race::RaceScreens::RACING_ROW})
      pe::Object::Instantiate(pe::Resources::LoadPrefab(row), root->GetTransform());
    int texts = 0;
    // Passing true takes in inactive objects too; much of the HUD starts hidden and its texts
    // would otherwise be skipped.
    for (auto* label : root->GetComponentsInChildren<pu::Label>(true)) {
      ++texts;
      EXPECT_NE(label->Text(), "null") << label->GetGameObject()->Name();
    }
    // Guards against an empty search, in which the loop above would pass without checking a single
    // label.
    EXPECT_GT(texts, 20);
    pe::Object::Destroy(root);
    driver.Frame();
  }
  // The language is static state and outlives the test, so it is left at "ru" rather than at
  // whichever language the loop ended on.
  core::LocalizationController::SetLanguage("", "ru", false, true);
}

struct TimeCase {
  long long ms;
  const char* text;
};

// Minutes take at least two digits and never roll over into hours, so 4500000 ms is "75:00,000".
// For 83456 the parts are 1 x 60000, 23 x 1000 and 456, which gives "01:23,456". The largest
// 32-bit value still formats in full, and a negative time is shown as zero.
TEST(RaceTimeFormat, MinutesSecondsAndMillisecondsOfAnyLength) {
  const TimeCase cases[] = {
      {0, "00:00,000"},       {83456, "01:23,456"},     {214748, "03:34,748"},  {214749, "03:34,749"},
      {300000, "05:00,000"},  {599999, "09:59,999"},    {3599999, "59:59,999"}, {4500000, "75:00,000"},
      {2147483647, "35791:23,647"}, {-5, "00:00,000"},
  };
  for (const auto& c : cases) EXPECT_EQ(race::FormatRaceTime(c.ms), c.text) << c.ms;
}

// FromPush gives an empty optional when the push has no place, which is how a result is told from
// a reward push that carries just a chest id. Unknown fields such as "extra" do no harm, and an id
// of -1 is kept as it came.
TEST(RaceResultRecord, ReadFromAPushThatHoldsAPlace) {
  server_client::TrelkObject racer;
  racer.Set("place", 2);
  racer.Set("time", 300000);
  racer.Set("points", 14);
  racer.Set("id", -1);
  racer.Set("extra", "ignored");
  auto r = RaceResult::FromPush(racer);
  ASSERT_TRUE(r);
  EXPECT_EQ(r->place, 2);
  EXPECT_EQ(r->time, 300000);
  EXPECT_EQ(r->points, 14);
  EXPECT_EQ(r->id, -1);

  server_client::TrelkObject reward;
  reward.Set("chestID", 3);
  EXPECT_FALSE(RaceResult::FromPush(reward));
  // A field of the wrong kind keeps its default.
  EXPECT_EQ(RaceResult::FromJson(R"({"place":"1","time":5})").place, 0);
  // Unlike FromPush, FromJson always hands back a record: text that cannot be parsed gives the
  // default values, so a caller cannot tell it from a result of zeros.
  EXPECT_EQ(RaceResult::FromJson("not json").time, 0);
}

class ResultsTableTest : public ScreensTest {
 protected:
  void SetUp() override {
    ScreensTest::SetUp();
    // Id 10 is the signed-in player, so the user called "Me" in these tests is the own row.
    table().signedInUserId = [] { return 10; };
    pu::View::ShowView("Vireka", "Results", true);
    driver.Frame();
  }
  race::UiResults& table() { return *screens.results; }

  // What a row shows, copied out as plain values so that it stays valid after the table is
  // rebuilt. The key is the number held in the row's place field, which is also set on rows that
  // show no place text.
  struct Row {
    std::string name, place, time, sprite;
    int key;
    bool glow;
  };
  // The rows in slot order, read from the tree.
  std::vector<Row> Rows() {
    // Walks the slots in order and takes the active children, so the position in the result is the
    // position on the screen. Inactive children are not part of what the player sees.
    std::vector<Row> out;
    pe::Transform* slots = table().listParent->GetGameObject()->GetTransform();
    for (int i = 0; i < slots->ChildCount(); ++i) {
      pe::Transform* slot = slots->GetChild(i);
      for (int j = 0; j < slot->ChildCount(); ++j) {
        pe::GameObject* go = slot->GetChild(j)->GetGameObject();
        if (!go->ActiveSelf()) continue;
        auto* row = go->GetComponent<race::UiResultItem>();
        // The place, time and glow parts can be null on a row, and then read as empty text or
        // false.
        Row r{row->_name->Text(), row->_place ? row->_place->Text() : "", row->_time ? row->_time->Text() : "",
              row->_avatar->SpriteId(), row->place, row->_glow && row->_glow->ActiveSelf()};
        out.push_back(r);
      }
    }
    return out;
  }
  std::vector<std::string> Names() {
    std::vector<std::string> out;
    for (const auto& r : Rows()) out.push_back(r.name);
    return out;
  }
};

TEST_F(ResultsTableTest, FinishedRowsByPlaceThenRacingInReverseLineUpOrderThenLeft) {
  table().UpdateList({User(11, "Bo"), User(13, "Di", true), User(10, "Me"), User(12, "Cy")});
  // Nobody has finished: racers still racing in the reverse of the line-up, the leaver last.
  EXPECT_EQ(Names(), (std::vector<std::string>{"Cy", "Me", "Bo", "Di"}));

  // The fields are place, time in milliseconds, points and racer id. Id 10 finishes first and
  // moves from the second slot to the first; id 11 follows in second place, which leaves Cy racing
  // and Di last.
  table().AddResult({1, 83456, 20, 10});
  table().AddResult({2, 300000, 12, 11});
  std::vector<Row> rows = Rows();
  // Must stop the test on failure, because the rows are indexed below.
  ASSERT_EQ(rows.size(), 4u);
  EXPECT_EQ(Names(), (std::vector<std::string>{"Me", "Bo", "Cy", "Di"}));
  EXPECT_EQ(rows[0].place, "1");
  EXPECT_EQ(rows[0].time, "01:23,456");
  EXPECT_EQ(rows[1].time, "05:00,000");
  // Rows without a finish carry a constant in place of a real place, which tells a racer still
  // driving from one who left.
  EXPECT_EQ(rows[2].key, race::UiResults::RACING_PLACE);
  EXPECT_EQ(rows[3].key, race::UiResults::LEFT_PLACE);

  const std::string dump = pu::DumpUi(table().GetGameObject());
  EXPECT_TRUE(Has(dump, "Time [Label] (640, 1165, 230, 70) text=\"05:00,000\"")) << dump;
  EXPECT_TRUE(Has(dump, "Status [Label]")) << dump;  // the leaver's row
}

TEST_F(ResultsTableTest, OwnRowGlowsAndOnlyTheWinnerKeepsTheCrown) {
  table().UpdateList({User(11, "Bo"), User(10, "Me"), User(12, "Cy")});
  table().AddResult({1, 60000, 20, 11});
  table().AddResult({2, 61000, 10, 10});
  // Finds the first active row in a slot, or null when there is none, which the assertion below
  // catches before the pointers are used.
  auto slot = [&](int i) {
    pe::Transform* s = table().listParent->GetGameObject()->GetTransform()->GetChild(i);
    for (int j = 0; j < s->ChildCount(); ++j)
      if (s->GetChild(j)->GetGameObject()->ActiveSelf()) return s->GetChild(j)->GetGameObject()->GetComponent<race::UiResultItem>();
    return static_cast<race::UiResultItem*>(nullptr);
  };
  race::UiResultItem* winner = slot(0);
  race::UiResultItem* me = slot(1);
  ASSERT_TRUE(winner && me);
  EXPECT_TRUE(winner->_crown->GetGameObject()->ActiveSelf());
  EXPECT_FALSE(winner->_glow->ActiveSelf());
  EXPECT_FALSE(me->_crown->GetGameObject()->ActiveSelf());
  EXPECT_TRUE(me->_glow->ActiveSelf());
  // Pattern 2 is expected on the own row in second place and pattern 0 on the winner's. The
  // pattern's primary, secondary and frame colours go to elements 0, 1 and 3 of the coloured
  // objects, so the order of that list matters. Colours are compared as text, at the precision of
  // an HTML code.
  EXPECT_EQ(me->_objectForColor[0]->GetColor().ToHtmlRGBA(), me->_colorPatterns[2].primary.ToHtmlRGBA());
  EXPECT_EQ(me->_objectForColor[3]->GetColor().ToHtmlRGBA(), me->_colorPatterns[2].frameColor.ToHtmlRGBA());
  EXPECT_EQ(winner->_objectForColor[1]->GetColor().ToHtmlRGBA(), winner->_colorPatterns[0].secondary.ToHtmlRGBA());
}

TEST_F(ResultsTableTest, ResultsWithPlacesNoRaceGivesAreIgnoredWithALine) {
  table().UpdateList({User(10, "Me"), User(11, "Bo")});
  // Starts after the line-up is set, so the count covers the four results alone.
  pe::LogCapture log;
  // Covers both ends: 0 and -1 are too low, and 5 is already too high.
  for (int place : {0, -1, 5, 99}) table().AddResult({place, 1000, 1, 11});
  EXPECT_EQ(log.Count(pe::LogLevel::Warning), 4u);
  EXPECT_TRUE(log.Contains("result of racer 11 with place 99 ignored"));
  EXPECT_TRUE(table().ResultList().empty());
  // A refused result must leave racer 11 as still racing, not merely keep the record out of the
  // list.
  for (const auto& r : Rows()) EXPECT_EQ(r.key, race::UiResults::RACING_PLACE);
}

TEST_F(ResultsTableTest, LevelComesFromTheLineUpOrElseFromTheExperience) {
  table().levelOfExp = [](int exp) { return exp / 100; };
  MatchmakingUser fresh = User(11, "Bo");
  // A level of 0 counts as not given, so the table asks levelOfExp instead: 1234 / 100 gives 12.
  // The other user keeps the 3 from the line-up.
  fresh.level = 0;
  fresh.exp = 1234;
  table().UpdateList({User(10, "Me"), fresh});
  table().AddResult({1, 1000, 1, 11});
  std::vector<std::string> levels;
  pe::Transform* slots = table().listParent->GetGameObject()->GetTransform();
  for (int i = 0; i < 2; ++i)
    for (int j = 0; j < slots->GetChild(i)->ChildCount(); ++j)
      if (auto* go = slots->GetChild(i)->GetChild(j)->GetGameObject(); go->ActiveSelf())
        levels.push_back(go->GetComponent<race::UiResultItem>()->_level->Text());
  // Bo comes first because his result puts him above the racer still driving.
  EXPECT_EQ(levels, (std::vector<std::string>{"12", "3"}));
}

TEST_F(ResultsTableTest, ContinueButtonCallsItsActionWhileInteractable) {
  int calls = 0;
  table().SetBtCallback([&] { ++calls; });
  table().continueBt->Click();
  EXPECT_EQ(calls, 1);
  // The callback stays set; the button's state alone stops the second click.
  table().SetButtonState(false);
  table().continueBt->Click();
  EXPECT_EQ(calls, 1);
  EXPECT_TRUE(Has(pu::DumpUi(table().GetGameObject()), "ContinueButton [Image, Button] (290, 180, 500, 160) interactable=false"))
      << pu::DumpUi(table().GetGameObject());
}

TEST_F(ResultsTableTest, RowAvatarsFollowThePictureRules) {
  // At this point nobody has finished, so the web addresses of Bo and Cy are requested straight
  // away, Cy's in spite of his built-in id.
  table().UpdateList({
      User(10, "Me", false, 3),                               // built-in, no address
      User(11, "Bo", false, 150, "https://pics.test/bo.png"),  // finished, photo
      User(12, "Cy", false, 5, "https://pics.test/cy.png"),   // finished, built-in id wins
      User(13, "Di", false, 4, "file:///etc/passwd"),          // racing, refused address
  });
  // The capture starts after the first build, so the refusal found below comes from a rebuild: the
  // address is checked again when the rows are made anew.
  pe::LogCapture log;
  table().AddResult({1, 1000, 1, 11});
  table().AddResult({2, 2000, 1, 12});
  // Racing rows use any address; a finished racer's built-in id wins.
  EXPECT_EQ(downloads.urls, (std::vector<std::string>{"https://pics.test/bo.png", "https://pics.test/cy.png"}));
  EXPECT_TRUE(log.Contains("avatar address of racer 13 refused"));

  // Rows: Bo (photo, not arrived yet: the template's picture), Cy, Di, Me.
  EXPECT_EQ(Rows()[0].sprite, "");
  // Cy's download was started while he was racing, but once he has finished the built-in id 5
  // decides and the pending picture is not waited for.
  EXPECT_EQ(Rows()[1].sprite, "avatar 5");
  // With the address refused, the row falls back to the built-in id 4.
  EXPECT_EQ(Rows()[2].sprite, "avatar 4");
  EXPECT_EQ(Rows()[3].sprite, "avatar 3");

  // Downloads are numbered in the order of their requests, so 0 is Bo's picture. It reaches the
  // row after the frames run by Settle.
  downloads.Answer(0);
  Settle();
  EXPECT_EQ(Rows()[0].sprite, "https://pics.test/bo.png");

  // The next rebuild, and a new line-up copy, reuse the picture without a second download.
  table().AddResult({3, 3000, 1, 10});
  table().UpdateList({User(10, "Me", false, 3), User(11, "Bo", false, 150, "https://pics.test/bo.png"),
                      User(12, "Cy", false, 5, "https://pics.test/cy.png"), User(13, "Di", true, 4)});
  EXPECT_EQ(downloads.urls.size(), 2u);
  // Bo is still on top, so results already added survive a new line-up.
  EXPECT_EQ(Rows()[0].name, "Bo");
  EXPECT_EQ(Rows()[0].sprite, "https://pics.test/bo.png");
}

TEST_F(ResultsTableTest, APictureArrivingAfterItsRowIsGoneStillReachesTheUser) {
  table().UpdateList({User(11, "Bo", false, 150, "https://pics.test/bo.png")});
  ASSERT_EQ(downloads.urls.size(), 1u);
  table().AddResult({1, 1000, 1, 11});  // rebuilds: the first row is gone
  EXPECT_EQ(downloads.urls.size(), 1u);  // the running download is joined
  downloads.Answer(0);
  Settle();
  // Builds the rows again after the picture has arrived; the new row must find it without another
  // request.
  table().UpdateResults();
  EXPECT_EQ(Rows()[0].sprite, "https://pics.test/bo.png");
  EXPECT_EQ(downloads.urls.size(), 1u);
}

// Sets up two chest models and a lookup from chest id to image id, then shows the screen. The ids
// cover a valid chest (4 and 5), one whose image id has no model (9) and one the lookup does not
// know.
class PersonalResultTest : public ScreensTest {
 protected:
  void SetUp() override {
    ScreensTest::SetUp();
    pe::Resources::RegisterPrefab("Chests/Wooden", [](pe::GameObject& root) { pu::EnsureRect(&root); });
    pe::Resources::RegisterPrefab("Chests/Golden", [](pe::GameObject& root) { pu::EnsureRect(&root); });
    auto models = std::make_shared<services::ChestPrefabStorageSO>();
    // The order counts: image ids start at 1, so chest 4 with image id 1 is Wooden and chest 5
    // with image id 2 is Golden. Image id 7 lies past the end of these two.
    models->ChestPrefabs = {pe::Resources::LoadPrefab("Chests/Wooden"), pe::Resources::LoadPrefab("Chests/Golden")};
    pe::Resources::Register<services::ChestPrefabStorageSO>(services::ChestPrefabStorageSO::kResourcePath, models);
    // Chest id -> imageID; 9 points past the models.
    screen().chestImageId = [](int id) -> std::optional<int> {
      if (id == 4) return 1;
      if (id == 5) return 2;
      if (id == 9) return 7;
      return std::nullopt;
    };
    pu::View::ShowView("Vireka", "ResultsPersonal", true);
    driver.Frame();
  }
  race::UiResultPersonal& screen() { return *screens.personal; }
  std::string Dump() { return pu::DumpUi(screen().GetGameObject()); }
  pu::Animator& animator() { return *screen()._animator; }
};

// A click switches the button off, so a double click cannot continue twice; setting a place arms
// it again for the next result.
TEST_F(PersonalResultTest, ContinueFiresOnceUntilThePlaceIsSetAgain) {
  int calls = 0;
  screen().continueBtCallback = [&] { ++calls; };
  screen().SetPlace("2");
  screen().continueBt->Click();
  screen().continueBt->Click();
  EXPECT_EQ(calls, 1);
  EXPECT_TRUE(Has(Dump(), "interactable=false")) << Dump();
  screen().SetPlace("3");
  screen().continueBt->Click();
  EXPECT_EQ(calls, 2);
}

TEST_F(PersonalResultTest, ChestIdZeroIsNoRewardAndAChestShowsItsModel) {
  screen().SetPlace("1");
  screen().SetScore("25");
  screen().SetChest(0);
  std::string dump = Dump();
  EXPECT_TRUE(Has(dump, "reward=none")) << dump;
  EXPECT_TRUE(Has(dump, "Place [Label] (390, 1170, 300, 180) text=\"1\"")) << dump;
  EXPECT_TRUE(Has(dump, "Score [Label] (500, 1060, 240, 100) text=\"25\"")) << dump;
  EXPECT_TRUE(Has(dump, "Crown [Image] (390, 1350, 300, 300) sprite=crown 1")) << dump;
  // No reward is not the same as failing: both flags stay off and the "Ready" trigger alone starts
  // the screen.
  EXPECT_FALSE(animator().GetBool("Prize"));
  EXPECT_FALSE(animator().GetBool("Fail"));
  EXPECT_TRUE(animator().IsTriggerSet("Ready"));

  screen().SetChest(5);
  dump = Dump();
  EXPECT_TRUE(animator().GetBool("Prize"));
  EXPECT_TRUE(Has(dump, "reward=Golden(Clone)")) << dump;
  // The line break and the deeper indent prove that the model is a child of the slot and not just
  // somewhere on the screen.
  EXPECT_TRUE(Has(dump, "  ChestSlot [Node] (40, 210, 1000, 1000)\n    Golden(Clone) [Node]")) << dump;

  // A new chest replaces the model shown before.
  screen().SetChest(4);
  // Gives the replaced model a frame to leave the tree before the children are counted.
  driver.Frame();
  dump = Dump();
  EXPECT_TRUE(Has(dump, "reward=Wooden(Clone)")) << dump;
  EXPECT_FALSE(Has(dump, "Golden")) << dump;
  EXPECT_EQ(screen()._chestSlot->ChildCount(), 1);
}

TEST_F(PersonalResultTest, PlacesAndImageIdsOutOfRangeShowNothingWithALine) {
  pe::LogCapture log;
  // Places run from 1 to 4. "2x" is refused as a whole and not read as 2, and a refused place
  // hides the crown that was there before.
  for (const char* place : {"0", "5", "x", "", "2x"}) {
    screen().SetPlace(place);
    EXPECT_FALSE(screen().crown->Enabled()) << place;
  }
  EXPECT_EQ(log.Count(pe::LogLevel::Warning), 5u);
  EXPECT_TRUE(log.Contains("no crown for place \"5\""));
  screen().SetPlace("4");
  EXPECT_TRUE(screen().crown->Enabled());
  EXPECT_EQ(screen().crown->SpriteId(), "crown 4");

  log.Clear();
  screen().SetChest(9);
  EXPECT_TRUE(log.Contains("chest 9 has image id 7 without a model"));
  EXPECT_TRUE(Has(Dump(), "reward=none")) << Dump();
  // An unknown chest is no model, and no line: the table simply has no such row.
  log.Clear();
  screen().SetChest(77);
  EXPECT_EQ(log.Count(pe::LogLevel::Warning), 0u);
  // Any chest id other than 0 tried here counts as a prize, even if no model can be shown for it.
  EXPECT_TRUE(animator().GetBool("Prize"));
}

TEST_F(PersonalResultTest, TutorAndFailAnimations) {
  screen().StartFailAnim();
  EXPECT_TRUE(animator().GetBool("Fail"));
  screen().StartTutorAnim();
  EXPECT_FALSE(animator().GetBool("Fail"));
  EXPECT_FALSE(animator().GetBool("Prize"));
  // Counts calls, since the trigger flag by itself would look the same after one start as after
  // two.
  EXPECT_EQ(animator().CountCalls("SetTrigger", "Ready"), 2);
}

}  // namespace
}  // namespace race_test
