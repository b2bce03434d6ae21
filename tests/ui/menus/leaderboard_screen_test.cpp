#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <chrono>

#include "core/wall_clock.h"
#include "main_scene_fixture.h"
#include "ui/menus/leaderboard_screen.h"
#include "ui/menus/ui_leaderboard_top_behaviour.h"

namespace menu_test {
namespace {

using core::EventController;
using core::EventMessage;
using services::LeaderboardPeriod;
using ui::menus::UiLeaderboardTopBehaviour;
using ::testing::ElementsAre;

constexpr std::int64_t kNow = 1'800'000'000;

server_api::LeaderboardRecord Record(int id, int place, float score, std::string info) {
  server_api::LeaderboardRecord r;
  r.id = id;
  r.place = place;
  r.score = score;
  r.info = std::move(info);
  return r;
}

std::string Info(const std::string& name, int level, int avatarId) {
  return "{\"name\":\"" + name + "\",\"id\":1,\"avatarURL\":\"\",\"avatarID\":" + std::to_string(avatarId) +
         ",\"level\":" + std::to_string(level) + "}";
}

class LeaderboardScreenTest : public MainSceneFixture {
 protected:
  void SetUp() override {
    MainSceneFixture::SetUp();
    core::WallClock::Set([] { return core::WallClock::TimePoint(std::chrono::seconds(kNow)); });
    ui::menus::UiLeaderboardItemView::SelfIdSource() = [] { return 500; };
  }
  void TearDown() override {
    core::WallClock::Set(nullptr);
    ui::menus::UiLeaderboardItemView::SelfIdSource() = nullptr;
    MainSceneFixture::TearDown();
  }
  // A board of `rows` players where the player (id 500) is at `selfPlace`.
  void Board(LeaderboardPeriod p, std::int64_t secondsLeft, int rows, int selfPlace) {
    auto board = std::make_shared<services::Leaderdoard>();
    for (int place = 1; place <= rows; ++place)
      board->leaderboard.push_back(place == selfPlace ? Record(500, place, 1000.0f - place, Info("Me", 9, 2))
                                                      : Record(place, place, 1000.0f - place,
                                                               Info("Racer" + std::to_string(place), place, 3)));
    board->selfResult = selfPlace > 0 ? Record(500, selfPlace, 1000.0f - selfPlace, Info("Me", 9, 2)) : Record(0, 0, 0, "");
    board->endTS = static_cast<int>(kNow + secondsLeft);
    boards->boards[static_cast<int>(p)] = board;
    EventController::Invoke(EventMessage::LeaderboardReceived, p);
  }
  ui::menus::UiLeaderboardBehaviour& Screen() {
    return *pe::Object::FindObjectOfType<ui::menus::UiLeaderboardBehaviour>(true);
  }
  // Place and name of the list rows on screen, top first, from the dump.
  std::vector<std::string> Rows() {
    std::vector<std::pair<float, std::string>> rows;
    std::istringstream in(pu::DumpUi());
    std::string line, place;
    while (std::getline(in, line)) {
      auto text = [&line] {
        std::size_t at = line.find("text=\"");
        return at == std::string::npos ? std::string() : line.substr(at + 6, line.find('"', at + 6) - at - 6);
      };
      std::size_t start = line.find_first_not_of(' ');
      if (line.compare(start, 8, "Place [L") == 0) place = text();
      if (line.compare(start, 7, "Name [L") == 0) {
        float x = 0, y = 0;
        std::sscanf(line.c_str() + line.find('('), "(%f, %f", &x, &y);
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
  const std::pair<int, int> cases[] = {{1, 0}, {3, 1}, {5, 2}, {11, 2}, {21, 0}, {22, 1}, {111, 0}, {0, 2}, {104, 1}};
  for (auto [n, form] : cases) EXPECT_EQ(UiLeaderboardTopBehaviour::GetCase(n), form) << n;
}

TEST_F(LeaderboardScreenTest, TimeLeftTextsInTheShippedLanguage) {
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
  Board(LeaderboardPeriod::exp_7days, 3 * 3600 + 600, 5, 4);
  Board(LeaderboardPeriod::exp_30days, 30 * 3600, 3, 0);
  Board(LeaderboardPeriod::exp_90days, 10 * 24 * 3600, 2, 2);
  TapNode("LeaderboardTab");
  Settle(1.0);
  EXPECT_EQ(Shown("TimeLeft"), "Tournament ends in 4 hours");
  EXPECT_THAT(Rows(), ElementsAre("1 Racer1", "2 Racer2", "3 Racer3", "4 Me", "5 Racer5"));
  EXPECT_NE(Line("FindMe"), "");  // the player has a place on this board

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
    unknownLevels += label("Level")->Text() == "?";
    if (label("Name")->Text() == "<b>Bold</b>") {
      EXPECT_FALSE(label("Name")->RichText());
    }
  }
  EXPECT_EQ(unknownLevels, 2);
}

TEST_F(LeaderboardScreenTest, ABetterPlaceSwitchesToItsBoardOnOpeningAndIsStored) {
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
  TapNode("LeaderboardTab");
  driver.RunFor(0.05);
  EXPECT_EQ(Screen().currentPeriod, LeaderboardPeriod::exp_7days);
  driver.RunFor(0.2);
  EXPECT_EQ(Screen().currentPeriod, LeaderboardPeriod::exp_30days);
  EXPECT_EQ(core::PlayerPrefsHelper::GetInt("priviousPlaceLb0"), 3);
  EXPECT_EQ(core::PlayerPrefsHelper::GetInt("priviousPlaceLb1"), 7);
  EXPECT_EQ(core::PlayerPrefsHelper::GetInt("priviousPlaceLb2"), 0);
}

}  // namespace
}  // namespace menu_test
