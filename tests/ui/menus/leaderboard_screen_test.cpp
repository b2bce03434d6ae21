/*
 * Drives the leaderboard screen through the running menu: a test sets saved places and boards,
 * taps the tab, steps frames and reads the result from the UI dump or from the live rows. The
 * fixture freezes the wall clock and makes the player id 500, so time-left texts and the player's
 * row are predictable. Boards are stored first and announced by an event afterwards. The
 * place-animation tests need a previous place saved before the menu starts and a better one
 * delivered before the tab is tapped; their timings count from that tap.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <chrono>

#include "core/wall_clock.h"
#include "main_scene_fixture.h"
#include "platform/engine/log.h"
#include "platform/ui/canvas.h"
#include "platform/ui/image.h"
#include "platform/ui/picture_set.h"
#include "ui/menus/easy_input_locker.h"
#include "ui/menus/leaderboard_screen.h"
#include "ui/menus/ui_leaderboard_top_behaviour.h"

namespace menu_test {
namespace {

using core::EventController;
using core::EventMessage;
using services::LeaderboardPeriod;
using ui::menus::UiLeaderboardTopBehaviour;
using ::testing::ElementsAre;

// Board end times are cast to int, so this value plus the longest time left must fit in 32 bits:
// 1,800,000,000 plus ten days is 1,800,864,000, below 2,147,483,647.
constexpr std::int64_t kNow = 1'800'000'000;

server_api::LeaderboardRecord Record(int id, int place, float score, std::string info) {
  server_api::LeaderboardRecord r;
  r.id = id;
  r.place = place;
  r.score = score;
  r.info = std::move(info);
  return r;
}

// The JSON is joined by hand and the name is not escaped, so a quote or backslash in it would
// break the document. Angle brackets pass through unchanged.
std::string Info(const std::string& name, int level, int avatarId) {
  return "{\"name\":\"" + name + "\",\"id\":1,\"avatarURL\":\"\",\"avatarID\":" + std::to_string(avatarId) +
         ",\"level\":" + std::to_string(level) + "}";
}

class LeaderboardScreenTest : public MainSceneFixture {
 protected:
  void SetUp() override {
    MainSceneFixture::SetUp();
    // The clock returns a constant, so stepping the driver does not shorten a board's time left. A
    // test that needs time to pass on the countdown must set another clock.
    core::WallClock::Set([] { return core::WallClock::TimePoint(std::chrono::seconds(kNow)); });
    // Other racers get their place as their id, so 500 stays distinct as long as a board has fewer
    // than 500 rows.
    menu->sources.selfId = [] { return 500; };
  }
  void TearDown() override {
    // The clock is put back before the base fixture goes down, so the frozen time does not leak
    // into later tests.
    core::WallClock::Set(nullptr);
    MainSceneFixture::TearDown();
  }
  // A board of `rows` players where the player (id 500) is at `selfPlace`.
  void Board(LeaderboardPeriod p, std::int64_t secondsLeft, int rows, int selfPlace) {
    auto board = std::make_shared<services::Leaderdoard>();
    for (int place = 1; place <= rows; ++place)
      board->leaderboard.push_back(place == selfPlace ? Record(500, place, 1000.0f - place, Info("Me", 9, 2))
                                                      : Record(place, place, 1000.0f - place,
                                                               Info("Racer" + std::to_string(place), place, 3)));
    // With selfPlace 0 no row matches the player and the own record is blank, which stands for a
    // player without a place. A selfPlace above `rows` would give an own record but no row in the
    // list.
    board->selfResult = selfPlace > 0 ? Record(500, selfPlace, 1000.0f - selfPlace, Info("Me", 9, 2)) : Record(0, 0, 0, "");
    board->endTS = static_cast<int>(kNow + secondsLeft);
    // The period's numeric value is the index here, in `_listParents` and in the saved
    // "priviousPlaceLb" keys, so index 0 is the 7-day board throughout.
    boards->boards[static_cast<int>(p)] = board;
    // Raised after the board is stored, because the event carries just the period and listeners
    // have to look the board up.
    EventController::Invoke(EventMessage::LeaderboardReceived, p);
  }
  // The result is dereferenced at once, so the menu must have been started before this is called.
  ui::menus::UiLeaderboardBehaviour& Screen() {
    return *pe::Object::FindObjectOfType<ui::menus::UiLeaderboardBehaviour>(true);
  }
  ui::menus::FastListController& List7() { return *Screen()._listParents[0]; }
  static bool Locked() { return ui::menus::EasyInputLocker::Instance()->IsLocked(); }
  // The lifted copy of the player's row, while it exists.
  static pe::GameObject* Floating() {
    // A found object can already be destroyed, so the alive check turns it into null. Tests call
    // this again after the settle instead of reusing an earlier pointer.
    pe::GameObject* go = Find("PlaceAnimationRow");
    return go && go->IsAlive() ? go : nullptr;
  }
  static std::string PlaceOf(pe::GameObject* row) {
    return row->GetTransform()->Find("Place")->GetGameObject()->GetComponent<pu::Label>()->Text();
  }
  // The pooled row showing a place, if any.
  ui::menus::UiLeaderboardItemView* PooledRow(int place) {
    for (const auto& item : List7().Items()) {
      auto* row = static_cast<ui::menus::UiLeaderboardItemView*>(item.Get());
      // Rows are matched by the place in their data and not by their label, because the label
      // differs during a count: the row with place 120 first reads "150". Inactive rows are
      // skipped, since the pool can hold rows that are not on screen.
      if (row->GetGameObject()->ActiveSelf() && row->curentDataPlace == place) return row;
    }
    return nullptr;
  }
  static float Alpha(const pe::Component* row) { return row->GetGameObject()->GetComponent<pu::CanvasGroup>()->alpha; }
  // Stored previous place 60 style: the 7-day board improved from `from` to `to`, then the screen opens.
  void OpenAfterImprovement(int from, int to, int rows = 100) {
    // Saved before the menu starts, so that the board arriving later is compared with this place
    // and counts as an improvement.
    core::PlayerPrefsHelper::SetInt("priviousPlaceLb0", from);
    StartMenu(0);
    driver.RunFor(1.2);
    Board(LeaderboardPeriod::exp_7days, 7200, rows, to);
    driver.RunFor(0.5);
    TapNode("LeaderboardTab");
  }
  // Seconds until the input is free again (at most `limit`).
  double UntilUnlocked(double limit) {
    // Returns 0 when the input is already free. If the lock never ends, the result is at least
    // `limit`, which is why callers can test for a value below it.
    double t = 0;
    while (Locked() && t < limit) {
      driver.Frame();
      t += test_support::EngineDriver::kFrame;
    }
    return t;
  }
  // Place and name of the list rows on screen, top first, from the dump.
  std::vector<std::string> Rows() {
    std::vector<std::pair<float, std::string>> rows;
    std::istringstream in(pu::DumpUi());
    std::string line, place;
    while (std::getline(in, line)) {
      // Takes what stands between text=" (six characters) and the next quote, or an empty string
      // if the line has no text field.
      auto text = [&line] {
        std::size_t at = line.find("text=\"");
        return at == std::string::npos ? std::string() : line.substr(at + 6, line.find('"', at + 6) - at - 6);
      };
      std::size_t start = line.find_first_not_of(' ');
      // The place is remembered until the Name line that follows, so a row's Place must come
      // before its Name in the dump.
      if (line.compare(start, 8, "Place [L") == 0) place = text();
      if (line.compare(start, 7, "Name [L") == 0) {
        float x = 0, y = 0;
        std::sscanf(line.c_str() + line.find('('), "(%f, %f", &x, &y);
        // Y grows upwards, so it is negated to make an ascending sort run from top to bottom: rows
        // at -50 and -150 get the keys 50 and 150.
        rows.emplace_back(-y, place + " " + text());
      }
    }
    std::stable_sort(rows.begin(), rows.end());
    std::vector<std::string> out;
    for (auto& r : rows) out.push_back(r.second);
    return out;
  }
};

TEST(LeaderboardTextTest, PluralFormsAndTimeLeft) {
  // Form 0 goes with 1 and 21, form 1 with 3, 22 and 104, form 2 with 0 and 5. The table also pins
  // 11 to form 2 and 111 to form 0, so 111 follows its last digit while 11 does not.
  const std::pair<int, int> cases[] = {{1, 0}, {3, 1}, {5, 2}, {11, 2}, {21, 0}, {22, 1}, {111, 0}, {0, 2}, {104, 1}};
  for (auto [n, form] : cases) EXPECT_EQ(UiLeaderboardTopBehaviour::GetCase(n), form) << n;
}

TEST_F(LeaderboardScreenTest, TimeLeftTextsInTheShippedLanguage) {
  // Time left is rounded up in the unit shown: 30 hours are 1.25 days and read 2 days, 3 h 10 min
  // read 4 hours. 3570 s are 59.5 minutes and read 60 minutes, because the unit is chosen before
  // rounding. A board already past its end still reads 1 minute.
  const std::pair<std::int64_t, const char*> cases[] = {
      {30 * 3600, "Tournament ends in 2 days"},
      {3 * 3600 + 600, "Tournament ends in 4 hours"},
      {3570, "Tournament ends in 60 minutes"},
      {-5, "Tournament ends in 1 minute"},
  };
  for (auto [left, text] : cases) EXPECT_EQ(UiLeaderboardTopBehaviour::TimeLeftText(kNow + left, kNow), text) << left;
}

TEST_F(LeaderboardScreenTest, ThreePeriodsWithTheirTimeLeftAndRows) {
  StartMenu(0);
  driver.RunFor(1.2);
  // The three boards differ in length, own place and time left, so a tab that showed another
  // period's data would fail. The 30-day board has no own place, which must hide the FindMe
  // button.
  Board(LeaderboardPeriod::exp_7days, 3 * 3600 + 600, 5, 4);
  Board(LeaderboardPeriod::exp_30days, 30 * 3600, 3, 0);
  Board(LeaderboardPeriod::exp_90days, 10 * 24 * 3600, 2, 2);
  TapNode("LeaderboardTab");
  Settle(1.0);
  EXPECT_EQ(Shown("TimeLeft"), "Tournament ends in 4 hours");
  EXPECT_THAT(Rows(), ElementsAre("1 Racer1", "2 Racer2", "3 Racer3", "4 Me", "5 Racer5"));
  EXPECT_NE(Line("FindMe"), "");  // the player has a place on this board
  // Each row shows its racer's avatar from the game's picture set.
  for (int place : {1, 4}) {
    // Place 4 is the player, whose info carries avatar 2; the other racers carry avatar 3.
    auto* avatar = PooledRow(place)->GetTransform()->Find("Avatar")->GetGameObject()->GetComponent<pu::Image>();
    EXPECT_EQ(avatar->SpriteId(), place == 4 ? "avatar2" : "avatar3");
    EXPECT_TRUE(pu::PictureSet::Has(avatar->SpriteId()));
  }

  TapNode("Period30");
  Settle();
  EXPECT_EQ(Shown("TimeLeft"), "Tournament ends in 2 days");
  EXPECT_THAT(Rows(), ElementsAre("1 Racer1", "2 Racer2", "3 Racer3"));
  EXPECT_EQ(Line("FindMe"), "");

  TapNode("Period90");
  Settle();
  EXPECT_EQ(Shown("TimeLeft"), "Tournament ends in 10 days");
  EXPECT_THAT(Rows(), ElementsAre("1 Racer1", "2 Me"));
  // The countdown follows the clock every ten seconds.
  core::WallClock::Set([] { return core::WallClock::TimePoint(std::chrono::seconds(kNow + 8 * 24 * 3600 + 43200)); });
  // Exactly 10 days left read as 10 days above. The new clock is 8.5 days later, so 1.5 days
  // remain and round up to 2. The wait is a little over ten seconds to include one refresh.
  driver.RunFor(10.5, 0.1);
  EXPECT_EQ(Shown("TimeLeft"), "Tournament ends in 2 days");
}

TEST_F(LeaderboardScreenTest, RowsWithoutInfoFarPlacesAndNamesAsTyped) {
  StartMenu(0);
  driver.RunFor(1.2);
  auto board = std::make_shared<services::Leaderdoard>();
  board->leaderboard = {Record(1, 1, 10, ""), Record(2, 2, 9, "{not json"), Record(3, 1000, 1, Info("<b>Bold</b>", 4, 7))};
  board->endTS = static_cast<int>(kNow + 7200);
  boards->boards[0] = board;
  EventController::Invoke(EventMessage::LeaderboardReceived, LeaderboardPeriod::exp_7days);
  TapNode("LeaderboardTab");
  Settle(1.0);
  EXPECT_THAT(Rows(), ElementsAre("1 ???", "2 ???", "999 <b>Bold</b>"));
  int unknownLevels = 0;
  for (const auto& item : Screen()._listParents[0]->Items()) {
    auto label = [&item](const char* part) {
      return item->GetTransform()->Find(part)->GetGameObject()->GetComponent<pu::Label>();
    };
    // The comparison adds 1 for a row whose level is unknown, so the two rows without readable
    // info make the total 2.
    unknownLevels += label("Level")->Text() == "?";
    if (label("Name")->Text() == "<b>Bold</b>") {
      EXPECT_FALSE(label("Name")->RichText());
    }
  }
  EXPECT_EQ(unknownLevels, 2);
}

TEST_F(LeaderboardScreenTest, ABetterPlaceSwitchesToItsBoardOnOpeningAndIsStored) {
  // Only the 30-day board gets a previous place here, so its move from 12 to 7 is the improvement.
  // The 7-day board's place 3 has nothing to be compared with and raises no second change.
  core::PlayerPrefsHelper::SetInt("priviousPlaceLb1", 12);
  character->Attrs().SetExp(2000);
  StartMenu(0);
  driver.RunFor(1.2);
  bus.clear();
  int changes = 0;
  EventController::AddListener(EventMessage::OnLeaderboardPositionChange, static_cast<void*>(nullptr),
                               [&changes] { ++changes; });
  Board(LeaderboardPeriod::exp_7days, 7200, 5, 3);
  Board(LeaderboardPeriod::exp_30days, 7200, 12, 7);
  EXPECT_EQ(changes, 1);
  EXPECT_TRUE(Menu().bottom->MarkShown(1));  // the badge at 1800 experience or more
  driver.RunFor(1.0);
  // Timeline from the tap: at 0.05 s the 7-day board is still shown, at 0.25 s the 30-day board
  // has taken over, and at 0.35 s the lifted copy exists.
  TapNode("LeaderboardTab");
  driver.RunFor(0.05);
  EXPECT_EQ(Screen().currentPeriod, LeaderboardPeriod::exp_7days);
  driver.RunFor(0.2);
  EXPECT_EQ(Screen().currentPeriod, LeaderboardPeriod::exp_30days);
  EXPECT_EQ(Floating(), nullptr) << "the other board's animation waits 0.3 s";
  EXPECT_TRUE(Locked());
  driver.RunFor(0.1);
  ASSERT_NE(Floating(), nullptr);
  EXPECT_EQ(pu::RectTransform::Of(Floating())->ParentRect(), Screen()._listParents[1]->GetFakeScrollTransform());
  EXPECT_LT(UntilUnlocked(10), 10);
  EXPECT_EQ(Floating(), nullptr);
  // Opening stores the place of each board received, improved or not; the 90-day board never
  // arrived, so its key stays 0.
  EXPECT_EQ(core::PlayerPrefsHelper::GetInt("priviousPlaceLb0"), 3);
  EXPECT_EQ(core::PlayerPrefsHelper::GetInt("priviousPlaceLb1"), 7);
  EXPECT_EQ(core::PlayerPrefsHelper::GetInt("priviousPlaceLb2"), 0);
}

TEST_F(LeaderboardScreenTest, ABetterPlaceInTheListLiftsTheRowCountsAndSettlesInItsNewRow) {
  // 60 to 40 on 100 rows: lift at row 59, count and scroll for clamp(59 - 3.9, 0.3, 2) = 2 s, settle.
  OpenAfterImprovement(60, 40);
  driver.Frames(2);
  EXPECT_TRUE(Locked());
  pe::GameObject* row = Floating();
  ASSERT_NE(row, nullptr);
  auto* rect = pu::RectTransform::Of(row);
  const float h = List7().GetItemHeight();
  EXPECT_EQ(rect->ParentRect(), List7().GetFakeScrollTransform());
  // Rows are placed by index, which is the place minus one, with y going down from the top: place
  // 60 sits at -59 row heights.
  EXPECT_FLOAT_EQ(rect->AnchoredPosition().y, -h * 59);
  EXPECT_FLOAT_EQ(rect->Width(), List7().GetFakeScrollTransform()->Width() - 200);
  EXPECT_TRUE(List7().InPlaceAnimationMode());

  driver.RunFor(0.2);
  // Centred on row 59 and held by the viewport while the list moves under it.
  EXPECT_EQ(rect->ParentRect(), pu::RectTransform::Of(&List7()));
  // Half of the other visible rows lie above the centred one, so the first visible index is 59
  // less that half. The tolerance of one row allows for rounding.
  EXPECT_NEAR(List7().StartIndex(), 59 - (List7().VisibleCountForScroll() - 1) / 2, 1.0);
  driver.RunFor(0.5);
  EXPECT_EQ(PlaceOf(row), "60") << "the count starts after the half-second pause";
  // About 1.1 s after the opening, inside the count that runs from 0.6 s to 2.6 s, so the label
  // must lie strictly between the two places and the copy is enlarged.
  driver.RunFor(0.4);
  EXPECT_NEAR(row->GetTransform()->LocalScale().x, 1.1f, 0.02f);
  const int midway = std::stoi(PlaceOf(row));
  EXPECT_GT(midway, 40);
  EXPECT_LT(midway, 60);
  // At about 2.3 s the label and the list have both arrived, yet the lock holds because the settle
  // is still to come.
  driver.RunFor(1.2);
  EXPECT_EQ(PlaceOf(row), "40");
  ASSERT_NE(PooledRow(40), nullptr) << "the list has reached the new place";
  EXPECT_FLOAT_EQ(Alpha(PooledRow(40)), 0.0f) << "the real row hides under the copy";
  EXPECT_TRUE(Locked());

  // Just past 0.1 + 0.5 + 2.0 = 2.6 s, when the count is over and the copy goes back under the
  // list's content.
  driver.RunFor(0.3);
  EXPECT_EQ(rect->ParentRect(), List7().GetFakeScrollTransform()) << "settling back into the list";
  // The one-second settle ends near 3.6 s. The copy is gone by then, so `row` and `rect` must not
  // be used below; the real row is looked up afresh and must be visible again.
  driver.RunFor(1.0);
  EXPECT_EQ(Floating(), nullptr);
  EXPECT_FALSE(Locked());
  EXPECT_FALSE(List7().InPlaceAnimationMode());
  EXPECT_FLOAT_EQ(Alpha(PooledRow(40)), 1.0f);
  EXPECT_EQ(PlaceOf(PooledRow(40)->GetGameObject()), "40");
}

struct TimingCase {
  const char* name;
  int from, to, rows;
  double unlockedAfter;  // seconds from the opening
};

// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of
// TimingCase. Without it a failure would print the raw bytes of the struct.
void PrintTo(const TimingCase& c, std::ostream* os) { *os << c.name; }

class PlaceAnimationTiming : public LeaderboardScreenTest, public ::testing::WithParamInterface<TimingCase> {};

TEST_P(PlaceAnimationTiming, TheInputIsFreeWhenTheCopyHasSettled) {
  OpenAfterImprovement(GetParam().from, GetParam().to, GetParam().rows);
  EXPECT_NEAR(UntilUnlocked(10), GetParam().unlockedAfter, 0.1);
  EXPECT_EQ(Floating(), nullptr);
}

// The last argument builds each test's name from `name`, so the names must be unique and made of
// letters and digits. The sums come to 3.6, 2.6, 2.6 and 2.5 s.
INSTANTIATE_TEST_SUITE_P(
    Cases, PlaceAnimationTiming,
    ::testing::Values(
        // 0.1 s scroll, 0.5 s pause, the count with its scroll, 1 s settle.
        TimingCase{"CountClampedToTwoSeconds", 60, 40, 100, 0.1 + 0.5 + 2.0 + 1.0},
        TimingCase{"CountOfOneSecond", 2, 1, 100, 0.1 + 0.5 + 1.0 + 1.0},
        // Two rows below the new place: no centring scroll; 0.3 s, a 1.2 s move, the settle.
        TimingCase{"EndOfTheList", 105, 99, 100, 0.1 + 0.3 + 1.2 + 1.0},
        // Four rows fit on screen: the scrolls end at once, and the end form plays.
        TimingCase{"ShortList", 4, 2, 4, 0.3 + 1.2 + 1.0}),
    [](const ::testing::TestParamInfo<TimingCase>& info) { return std::string(info.param.name); });

TEST_F(LeaderboardScreenTest, AtTheEndOfTheListTheCopyMovesDownWithoutTheList) {
  OpenAfterImprovement(105, 99);
  driver.Frames(2);
  pe::GameObject* row = Floating();
  ASSERT_NE(row, nullptr);
  const float h = List7().GetItemHeight();
  // Place 105 would be index 104, but the list has 100 rows, so the copy starts at index 100,
  // right below the last row.
  EXPECT_FLOAT_EQ(pu::RectTransform::Of(row)->AnchoredPosition().y, -h * 100) << "an old place past the rows";
  driver.RunFor(0.2);
  const float listAt = Screen()._listParents[0]->ListScrollRect->VerticalNormalizedPosition();
  EXPECT_FLOAT_EQ(listAt, 0.0f) << "row 104 clamps to the end";
  // About 1.55 s after the opening, just before the move ends at 0.1 + 0.3 + 1.2 = 1.6 s. The copy
  // is then measured against the viewport, whose top is 0: with rows 100 high and a viewport of
  // 700, it would stand at -500.
  driver.RunFor(1.35);
  // Two rows above the viewport's bottom.
  const float viewport = pu::RectTransform::Of(&List7())->Height();
  EXPECT_NEAR(pu::RectTransform::Of(row)->AnchoredPosition().y, h * 2 - viewport, 1.0f);
  EXPECT_FLOAT_EQ(Screen()._listParents[0]->ListScrollRect->VerticalNormalizedPosition(), listAt);
  // Around 2.15 s the copy is still settling, so `row` is alive and can be read; it would be gone
  // after 2.6 s.
  driver.RunFor(0.6);
  EXPECT_EQ(PlaceOf(row), "99");
}

TEST_F(LeaderboardScreenTest, ABetterPlaceBeyondTheListFreesTheInputAndCountsTheOwnRow) {
  // 150 to 120: the player's row is the extra row after the 100.
  core::PlayerPrefsHelper::SetInt("priviousPlaceLb0", 150);
  StartMenu(0);
  driver.RunFor(1.2);
  Board(LeaderboardPeriod::exp_7days, 7200, 100, 0);
  // This shares the stored board instead of copying it, so setting selfResult changes what the
  // screen reads. The event has to be raised again because the first one went out with a blank own
  // record.
  auto board = boards->boards[0];
  board->selfResult = Record(500, 120, 5, Info("Me", 9, 2));
  EventController::Invoke(EventMessage::LeaderboardReceived, LeaderboardPeriod::exp_7days);
  driver.RunFor(0.5);
  TapNode("LeaderboardTab");
  auto* scroll = List7().ListScrollRect.Get();
  const float start = scroll->VerticalNormalizedPosition();
  double t = 0;
  while (Locked() && t < 1) {
    driver.Frame();
    t += test_support::EngineDriver::kFrame;
  }
  EXPECT_NEAR(t, 0.2, 0.05);
  EXPECT_FLOAT_EQ(scroll->VerticalNormalizedPosition(), start) << "the input is free before the list moves";
  EXPECT_EQ(Floating(), nullptr) << "no copy for a place outside the list";

  driver.RunFor(0.15);
  EXPECT_FLOAT_EQ(scroll->VerticalNormalizedPosition(), 0.0f);
  // Found by its data place 120, while its label still shows the old 150 until the count begins.
  ui::menus::UiLeaderboardItemView* own = PooledRow(120);
  ASSERT_NE(own, nullptr);
  EXPECT_EQ(PlaceOf(own->GetGameObject()), "150");
  driver.RunFor(0.7);
  EXPECT_NEAR(own->GetTransform()->LocalScale().x, 1.1f, 0.02f);
  const int midway = std::stoi(PlaceOf(own->GetGameObject()));
  EXPECT_GT(midway, 120);
  EXPECT_LT(midway, 150);
  driver.RunFor(0.9);
  EXPECT_EQ(PlaceOf(own->GetGameObject()), "120");
  EXPECT_NEAR(own->GetTransform()->LocalScale().x, 1.0f, 0.001f);
  // Other rows do not count.
  EXPECT_EQ(PlaceOf(PooledRow(100)->GetGameObject()), "100");
}

TEST_F(LeaderboardScreenTest, TheRowScrollWaitsWhileThePlaceAnimationPlays) {
  OpenAfterImprovement(60, 40);
  // At 1.2 s the copy is in the middle of its count. The full run takes 3.6 s, so 2.4 s must
  // remain; a row scroll that cut in would change that or leave the input locked.
  driver.RunFor(1.2);
  // A board refresh after the opening's scroll lock would scroll to the player's row.
  Board(LeaderboardPeriod::exp_7days, 7200, 100, 40);
  Screen().ScrollToMyPos(LeaderboardPeriod::exp_7days);
  EXPECT_NEAR(UntilUnlocked(10), 3.6 - 1.2, 0.15) << "the animation still ends and frees the input";
  EXPECT_EQ(Floating(), nullptr);
}

TEST_F(LeaderboardScreenTest, AnAnimationThatCannotPlayFreesTheInput) {
  core::PlayerPrefsHelper::SetInt("priviousPlaceLb0", 60);
  StartMenu(0);
  driver.RunFor(1.2);
  Board(LeaderboardPeriod::exp_7days, 7200, 100, 40);
  driver.RunFor(0.5);
  // The template is removed after the board has arrived and before the tap, a point
  // OpenAfterImprovement() offers no way into, so its steps are repeated here. The log capture
  // must also exist before the tap to see the error.
  Screen()._placeAnims[0]->_itemPrefab = nullptr;
  pe::LogCapture log;
  TapNode("LeaderboardTab");
  driver.Frames(2);
  EXPECT_FALSE(Locked());
  EXPECT_FALSE(List7().InPlaceAnimationMode());
  EXPECT_TRUE(log.Contains(pe::LogLevel::Error, "no list or no row template"));
}

}  // namespace
}  // namespace menu_test
