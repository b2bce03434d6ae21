/*
 * Drives the car garage on made-up car rows, experience rows, player level and random numbers,
 * which a shared menu context supplies as callbacks. The garage sorts the car rows, and the
 * availability list built from the experience rows then decides which cars are open at the current
 * level. The tests change the level or the open flags in place, call the garage again and compare
 * keys, flags and stored settings. The engine driver moves the roulette coroutine forward.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "core/player_prefs_helper.h"
#include "platform/engine/settings_store.h"
#include "support/engine_driver.h"
#include "ui/menus/car_garage.h"

namespace {

namespace pe = platform::engine;
using ui::menus::CarGarage;
using ::testing::ElementsAre;

class CarGarageTest : public ::testing::Test {
 protected:
  // Declared before the driver because Config() reads its path while the driver is being
  // constructed.
  test_support::TempFolder data;
  test_support::EngineDriver driver{Config()};
  int level = 1;
  int nextRandom = 0;
  std::shared_ptr<ui::menus::MenuContext> menu = std::make_shared<ui::menus::MenuContext>();

  pe::EngineConfig Config() {
    pe::EngineConfig c;
    c.persistentDataPath = data.Path();
    return c;
  }
  void SetUp() override {
    // Keys 1..6; sort ids 0, 1, 1, 2, 3, 4 (keys 2 and 3 share one).
    menu->sources.carRows = [] {
      std::vector<ui::menus::CarRow> rows;
      const int sorts[] = {0, 1, 1, 2, 3, 4};
      for (int k = 1; k <= 6; ++k) rows.push_back({k, 0, sorts[k - 1], 0, "Car " + std::to_string(k), "car" + std::to_string(k)});
      return rows;
    };
    // Just the "car" rows lead to entries: rows 2, 3, 5, 6 and 7 qualify, the last one is dropped,
    // and four are left for cars 2 to 5.
    menu->sources.experienceRows = [] {
      return std::vector<ui::menus::ExperienceRow>{{1, "none", 0}, {2, "car", 2}, {3, "car", 3}, {4, "none", 0},
                                                  {5, "car", 4},  {6, "car", 5}, {7, "car", 6}};
    };
    menu->sources.playerLevel = [this] { return level; };
    // A counter in place of chance: with n = 5 the draws run 0, 1, 2, 3, 4, 0. A source that kept
    // giving one number could not serve a roulette that refuses repeats.
    menu->sources.random = [this](int n) { return nextRandom++ % n; };
  }
  // The garage with the test's sources handed in.
  CarGarage* Garage() {
    CarGarage* garage = CarGarage::Instance();
    garage->SetMenuContext(menu);
    return garage;
  }
  std::vector<int> Keys(CarGarage& g) {
    std::vector<int> out;
    for (const auto& c : g.GetCars()) out.push_back(c.ind);
    return out;
  }
  std::vector<bool> Open(CarGarage& g) {
    std::vector<bool> out;
    for (const auto& c : g.GetCars()) out.push_back(c.avaliable);
    return out;
  }
};

TEST_F(CarGarageTest, CarsOpenByLevelExceptTheLastEntryAndTheLastRow) {
  auto* garage = Garage();
  EXPECT_THAT(Keys(*garage), ElementsAre(1, 3, 2, 4, 5, 6));  // equal sort ids: later key first
  garage->CreateCarAvailabilityArray();
  ASSERT_EQ(garage->carAvailabilityList.size(), 4u);  // row 7, the last, yields none
  EXPECT_THAT(Open(*garage), ElementsAre(true, false, false, false, false, false));
  // Changing the level does nothing to the flags by itself; SetCarAvailability has to apply the
  // list again.
  level = 10;
  garage->SetCarAvailability();
  // Entries for cars 2, 3, 4 open; car 5, the last entry, never does.
  EXPECT_THAT(Open(*garage), ElementsAre(true, true, true, true, false, false));
  // Rows 2 and 3 are reached at level 3 and row 4 opens no car, so the next opening is at 5.
  level = 3;
  EXPECT_EQ(garage->GetNextCarOpeningLevel(), 5);
}

TEST_F(CarGarageTest, TheRouletteSkipsItsDrawsWithOneCandidateAndOpensTheCar) {
  auto* garage = Garage();
  garage->CreateCarAvailabilityArray();
  for (auto& c : garage->GetCars()) c.avaliable = c.ind != 2;  // only car 2 locked
  garage->OnCarOpened(2);
  garage->StartCoroutine(garage->CarOpenChooseAnim());
  driver.Frame();
  // Positions count in the sorted list 1, 3, 2, 4, 5, 6, where car 2 stands at index 2.
  EXPECT_THAT(garage->shownPositions, ElementsAre(2));
  EXPECT_FALSE(garage->hasCarOpened);
  EXPECT_FLOAT_EQ(core::PlayerPrefsHelper::GetFloat("difficultyLevel", 0), 1.0f);  // halved, kept at 1 or more

  // Several locked around it: ten draws, never the same twice in a row, then the car.
  for (auto& c : garage->GetCars()) c.avaliable = c.ind == 1;
  core::PlayerPrefsHelper::SetFloat("difficultyLevel", 8.0f);
  garage->OnCarOpened(4);
  garage->StartCoroutine(garage->CarOpenChooseAnim());
  driver.RunFor(4.0);
  ASSERT_EQ(garage->shownPositions.size(), 11u);
  // The loop stops before the eleventh entry: that is the opened car itself, which may equal the
  // last draw.
  for (std::size_t i = 1; i < 10; ++i) EXPECT_NE(garage->shownPositions[i], garage->shownPositions[i - 1]);
  EXPECT_EQ(garage->shownPositions.back(), 3);
  EXPECT_FLOAT_EQ(core::PlayerPrefsHelper::GetFloat("difficultyLevel", 0), 4.0f);
}

TEST_F(CarGarageTest, ClosingStoresTheChoiceAndAnEmptyListGivesNoName) {
  auto* garage = Garage();
  EXPECT_EQ(garage->GetCurrentCarName(), "car1");
  garage->OnCarSelected("car1", garage->GetCarByName("car1"));
  garage->OnCarSelected("car3", garage->GetCarByName("car3"));  // locked: not chosen
  EXPECT_EQ(garage->SelectedCarName, "car1");
  garage->OnGarageClose();
  EXPECT_EQ(pe::SettingsStore::Current().GetString("carName", ""), "car1");
  EXPECT_EQ(pe::SettingsStore::Current().GetInt("carId", 0), 1);

  menu->sources.carRows = [] { return std::vector<ui::menus::CarRow>{}; };
  // The cars already loaded must go too, or the garage would still have names to pick from despite
  // the empty source.
  garage->cars.clear();
  EXPECT_EQ(garage->GetRandomCarName(), "");
}

}  // namespace
