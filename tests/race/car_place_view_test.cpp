/*
 * Puts place markers on two spawned cars and reads back what their number label and crown show.
 * PlaceRun sets up an offline race with a local player and a bot, and hangs a marker on each; both
 * read one shared standings object. The tests write the standings directly and let half a second
 * of simulated time pass, so that the markers pick them up. The final result of a race comes over
 * the event bus instead and must show at once.
 */
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "car_fixture.h"
#include "platform/ui/label.h"
#include "race/car_place_view.h"
#include "race/player_position_in_race.h"
#include "server_client/trelk_object.h"

namespace race_test {
namespace {

using race::CarPlaceView;
using race::Standings;

constexpr float kY = race::kRoadHeight;

// A marker on a car: its number label and crown as children of the car root.
struct Marker {
  CarPlaceView* view = nullptr;
  platform::ui::Label* number = nullptr;
  en::GameObject* crown = nullptr;
  bool NumberShown() const { return number->GetGameObject()->ActiveSelf(); }
  bool CrownShown() const { return crown->ActiveSelf(); }
};

Marker AddMarker(race::CarController* car, race::PlayerPositionInRace* standings) {
  Marker m;
  auto* label = en::GameObject::Create("Place", car->GetTransform());
  m.number = label->AddComponent<platform::ui::Label>();
  m.crown = en::GameObject::Create("Crown", car->GetTransform());
  m.crown->SetActive(false);
  m.view = car->AddComponent<CarPlaceView>();
  m.view->_place = m.number;
  m.view->_crown = m.crown;
  m.view->_playerPositionInRace = standings;
  return m;
}

struct PlaceRun {
  PlaceRun() {
    standings = en::GameObject::Create("Standings")->AddComponent<race::PlayerPositionInRace>();
    // Spawn gives a player car the id 42 and a bot -1; the finish test needs the 42 to tell Ann's
    // result from another racer's.
    ann = run.Spawn("Ann", "LocalPlayer", {0, kY, -80});
    bot = run.Spawn("Bot 1", "Bot", {3, kY, -80}, 0, 1, true);
    annMarker = AddMarker(ann, standings);
    botMarker = AddMarker(bot, standings);
    // One frame passes before any test writes the standings, so the first test can see a marker
    // that has nothing to show yet.
    run.Frame();
  }
  CarRun run;
  race::PlayerPositionInRace* standings = nullptr;
  race::CarController* ann = nullptr;
  race::CarController* bot = nullptr;
  Marker annMarker, botMarker;
};

TEST(CarPlaceView, TheLocalCarShowsItsPlaceAndTheLeaderWearsTheCrown) {
  PlaceRun p;
  EXPECT_FALSE(p.annMarker.NumberShown()) << "hidden until there are standings";
  struct Case {
    Standings table;
    const char* annNumber;  // nullptr: hidden
    bool annCrown, botCrown;
  };
  // The trailing " #" does not stop an entry from matching Ann, so she reads 2. As leader she
  // trades the number for the crown, and a table without her gives 0 instead of a hidden label.
  const Case cases[] = {
      {{{"Bot 1", 1}, {"Ann #", 2}}, "2", false, true},
      {{{"Ann", 1}, {"Bot 1", 2}}, nullptr, true, false},
      {{{"Bot 1", 1}}, "0", false, true},
  };
  for (const Case& c : cases) {
    p.standings->SortedPositions = c.table;
    p.run.Driver().RunFor(0.55);  // the markers read twice a second
    EXPECT_EQ(p.annMarker.NumberShown(), c.annNumber != nullptr);
    if (c.annNumber) {
      EXPECT_EQ(p.annMarker.number->Text(), c.annNumber);
    }
    EXPECT_EQ(p.annMarker.CrownShown(), c.annCrown);
    EXPECT_FALSE(p.botMarker.NumberShown()) << "other cars show no number";
    EXPECT_EQ(p.botMarker.CrownShown(), c.botCrown);
  }
}

TEST(CarPlaceView, AfterTheFinishOnlyTheServersPlaceChangesTheMarker) {
  PlaceRun p;
  p.standings->SortedPositions = Standings{{"Bot 1", 1}, {"Ann", 2}};
  p.run.Driver().RunFor(0.55);
  ASSERT_EQ(p.annMarker.number->Text(), "2");
  p.ann->SetCarFinished();
  // If the marker still read this table, Ann in first place would lose her number, as in the
  // leader case of the test above.
  p.standings->SortedPositions = Standings{{"Ann", 1}, {"Bot 1", 2}};
  p.run.Driver().RunFor(0.55);
  EXPECT_EQ(p.annMarker.number->Text(), "2") << "frozen once finished";
  auto result = std::make_shared<server_client::TrelkObject>();
  result->Set("place", 3);
  result->Set("id", 7);  // another racer
  core::EventController::Invoke(core::EventMessage::OnGameFinish, result);
  EXPECT_EQ(p.annMarker.number->Text(), "2");
  result->Set("id", 42);
  core::EventController::Invoke(core::EventMessage::OnGameFinish, result);
  EXPECT_EQ(p.annMarker.number->Text(), "3") << "the server's final place";
  auto reward = std::make_shared<server_client::TrelkObject>();
  reward->Set("chestID", 5);
  core::EventController::Invoke(core::EventMessage::OnGameFinish, reward);
  EXPECT_EQ(p.annMarker.number->Text(), "3") << "a reward push holds no place";
}

TEST(CarPlaceView, ADisabledMarkerShowsNothingUntilEnabled) {
  PlaceRun p;
  p.standings->SortedPositions = Standings{{"Bot 1", 1}, {"Ann", 2}};
  p.annMarker.view->Disable();
  p.run.Driver().RunFor(0.55);
  EXPECT_FALSE(p.annMarker.NumberShown());
  EXPECT_FALSE(p.annMarker.CrownShown());
  // No time passes between enabling and the checks, so Enable itself has to refresh the marker;
  // waiting for the next half-second read would fail here.
  p.annMarker.view->Enable();
  EXPECT_TRUE(p.annMarker.NumberShown());
  EXPECT_EQ(p.annMarker.number->Text(), "2");
}

}  // namespace
}  // namespace race_test
