/*
 * Tests the car view model first on rows built by hand, then the garage service against a scripted
 * server. The first tests turn CarDataRows into sources and an optional owned record, build a
 * CarData and read its fields. The service tests script a profile, create the service, raise
 * events on EventController and pump frames until a request or a new state appears. Requests, bus
 * events, analytics and the fake menu then show what the service did. The profile that a refresh
 * should find has to be scripted before the event that leads to that refresh.
 */
#include "services/garage_service.h"

#include <gtest/gtest.h>

#include "core/event_controller.h"
#include "core/event_message.h"
#include "meta_fixture.h"
#include "platform/engine/quality_settings.h"
#include "platform/engine/settings_store.h"
#include "server_api/blueprint_item.h"
#include "server_api/car_item.h"
#include "server_api/material_item.h"
#include "server_api/trelk_table_cars_grades_item.h"
#include "server_api/trelk_table_cars_item.h"
#include "server_api/trelk_table_parts_item.h"
#include "services/car_paint_service.h"

namespace services {
namespace {

using core::EventController;
using core::EventMessage;
using testing::ScriptCar;
using ui::menus::CarData;
using ui::menus::CarState;

// ---- the car view model over hand-made rows

class CarDataRows {
 public:
  // Values encode their keys, so an assertion shows which row was read. Part ids are 1000 + grade
  // * 10 + slot, giving 1023 for grade 2, slot 3. Count and price grow with the grade, so 30
  // blueprints and a price of 3000 can only come from grade 3.
  CarDataRows() {
    for (int g = 1; g <= 5; ++g) {
      auto row = std::make_shared<server_api::TrelkTableCarsGradesItem>();
      row->id = 100 + g;
      row->carID = 7;
      row->grade = g;
      row->count = 10 * g;
      row->price = 1000 * g;
      // The raw figures 47, 40 and 60 are expected to show as 1, -20 and 40, which fit 3 * raw -
      // 140. The middle one goes below zero, so a clamp would be noticed.
      row->visualSpeed = 47;
      row->visualAccel = 40;
      row->visualHandling = 60;
      grades[row->id] = row;
      for (int s = 1; s <= 3; ++s) {
        auto part = std::make_shared<server_api::TrelkTablePartsItem>();
        part->id = 1000 + g * 10 + s;
        part->carID = 7;
        part->grade = g;
        part->slotID = s;
        part->materialID = s;
        part->materialCount = 3;
        part->materialPrice = 100 * s;
        // The fraction tells truncation from rounding: 2.7 has to become 2, where rounding would
        // give 3.
        part->materialBonus = 2.7f;
        // The name ends in slot, then grade. GetMaterialInfo is expected to read "part_3_2" back
        // as {3, 2}, in that order.
        part->stringID = "part_" + std::to_string(s) + "_" + std::to_string(g);
        parts[part->id] = part;
      }
    }
    table.id = 7;
    table.name = "Seven";
    table.stringID = "Car Seven";
    table.color = 4;
  }
  // The sources hold the addresses of this object's two maps, so the rows must outlive them. An
  // amount of 0 adds no item at all, which tests an absent record and not a record that holds
  // zero.
  ui::menus::CarDataSources Sources(int blueprints, int materialAmount = 0) const {
    ui::menus::CarDataSources s;
    s.grades = &grades;
    s.parts = &parts;
    if (blueprints > 0) {
      auto b = std::make_shared<server_api::BlueprintItem>();
      b->itemID = 7;
      b->amount = blueprints;
      s.blueprints.push_back(b);
    }
    if (materialAmount > 0)
      for (int m = 1; m <= 3; ++m) {
        auto item = std::make_shared<server_api::MaterialItem>();
        item->itemID = m;
        item->amount = materialAmount;
        s.materials.push_back(item);
      }
    return s;
  }
  // Each pair is a material state and its seconds left; index 0 is slot 1. The server id 900
  // differs from the table id 7, so a check on trelkId shows which of the two was taken.
  static server_api::CarItem Owned(int grade, int upgradeTimeLeft, std::array<std::pair<int, int>, 3> slots) {
    server_api::CarItem car;
    car.id = 900;
    car.itemID = 7;
    car.grade = grade;
    car.upgradeTimeLeft = upgradeTimeLeft;
    car.visualSpeed = 47;
    car.visualAccel = 40;
    car.visualHandling = 60;
    // The part list is optional and has to be created before anything is pushed into it. A record
    // that skips this step has no parts, as the bare record in a later test does.
    car.parts.emplace();
    for (int s = 0; s < 3; ++s) {
      server_api::CarPart p;
      p.slotID = s + 1;
      p.materialState = slots[s].first;
      p.materialTimeLeft = slots[s].second;
      car.parts->push_back(p);
    }
    return car;
  }

  std::map<std::int32_t, std::shared_ptr<const server_api::TrelkTableCarsGradesItem>> grades;
  std::map<std::int32_t, std::shared_ptr<const server_api::TrelkTablePartsItem>> parts;
  server_api::TrelkTableCarsItem table;
};

// With no owned record, the grade 1 row supplies the cost: 10 blueprints and a price of 1000.
// Three blueprints are therefore too few, while exactly 10 are enough.
TEST(CarDataTest, StatesOfCarsNotOwned) {
  CarDataRows rows;
  struct Case {
    int blueprints;
    CarState state;
  };
  for (const Case& c : {Case{0, CarState::NotAvailable}, Case{3, CarState::NotAssembled},
                        Case{10, CarState::CanAssemble}}) {
    CarData car(rows.table, nullptr, rows.Sources(c.blueprints));
    EXPECT_EQ(car.state, c.state) << c.blueprints;
    EXPECT_EQ(car.trelkId, 0);
    EXPECT_EQ(car.currentColorId, 4) << "the row's paint";
    EXPECT_EQ(car.blueprintsForNextGrade, 10);
    EXPECT_EQ(car.upgradePrice, 1000);
  }
}

TEST(CarDataTest, StatesOfOwnedCarsInOrderOfStrength) {
  CarDataRows rows;
  using Slots = std::array<std::pair<int, int>, 3>;
  struct Case {
    const char* name;
    int grade, upgradeLeft;
    Slots slots;
    int blueprints, materials;
    CarState state;
    int materialTime;
  };
  // State 2 with no time left is an installed part; state 0 is an empty slot and state 1 is an
  // install that has begun.
  const Slots installed{{{2, 0}, {2, 0}, {2, 0}}};
  // The next grade's row sets the blueprint need, so a grade 2 car needs 30 and 29 fail. Each part
  // takes 3 materials, so 5 are enough and 2 are not. With installs of 40 and 90 seconds running,
  // the longer one is reported. In the last case 30 blueprints would do, but slot 1 is in state 1
  // with 0 seconds left, and that blocks the upgrade.
  for (const Case& c : {
           Case{"all installed, blueprints for grade 3", 2, 0, installed, 30, 0, CarState::Upgradable, 0},
           Case{"one blueprint short", 2, 0, installed, 29, 0, CarState::Default, 0},
           Case{"upgrade running beats an installable part", 2, 50, Slots{{{0, 0}, {2, 0}, {2, 0}}}, 0, 5,
                CarState::InUpgrade, 0},
           Case{"grade 5 beats its running upgrade, parts still count", 5, 50, Slots{{{0, 0}, {2, 0}, {2, 0}}}, 0, 5,
                CarState::PartsUpgradable, 0},
           Case{"grade 5 with nothing to do", 5, 0, installed, 0, 0, CarState::MaxLevel, 0},
           Case{"a running install beats an installable slot", 1, 0, Slots{{{1, 40}, {0, 0}, {1, 90}}}, 0, 5,
                CarState::InPartsUpgrade, 90},
           Case{"too few materials", 1, 0, Slots{{{0, 0}, {0, 0}, {0, 0}}}, 0, 2, CarState::Default, 0},
           Case{"a slot in state 1 is neither installed nor installable", 2, 0, Slots{{{1, 0}, {2, 0}, {2, 0}}}, 30, 5,
                CarState::Default, 0},
       }) {
    SCOPED_TRACE(c.name);
    const auto record = CarDataRows::Owned(c.grade, c.upgradeLeft, c.slots);
    CarData car(rows.table, &record, rows.Sources(c.blueprints, c.materials));
    EXPECT_EQ(car.state, c.state);
    EXPECT_EQ(car.materialTime, c.materialTime);
    EXPECT_EQ(car.trelkId, 900);
    EXPECT_EQ(car.currentGrade, c.grade);
  }
}

TEST(CarDataTest, FieldsOfAnOwnedCar) {
  CarDataRows rows;
  // Each slot is in a different state, so a mix-up in slot order would show in the array
  // comparisons below.
  const auto record = CarDataRows::Owned(2, 0, {{{0, 0}, {1, 25}, {2, 0}}});
  CarData car(rows.table, &record, rows.Sources(4, 2));
  EXPECT_EQ(car.visualSpeed, 1) << "47 shows as 1";
  EXPECT_EQ(car.visualAccel, -20) << "no clamping";
  EXPECT_EQ(car.visualHandling, 40);
  EXPECT_EQ(car.upgradePrice, 3000) << "the next grade's price";
  EXPECT_EQ(car.blueprintsForNextGrade, 30);
  EXPECT_EQ(car.partInstallPrice, (std::array<int, 3>{100, 200, 300}));
  EXPECT_EQ(car.partInstallTimeLeft, (std::array<int, 3>{0, 25, 0}));
  EXPECT_EQ(car.partStates, (std::array<int, 3>{0, 1, 2}));
  EXPECT_EQ(car.partCurrentCount, (std::array<int, 3>{2, 2, 2}));
  EXPECT_EQ(car.partVisualBonus, (std::array<int, 3>{2, 2, 2})) << "truncated";
  // The upgrade price above comes from grade 3, but the parts are those of the current grade:
  // index 2 is slot 3, and the trailing 2 is the car's own grade.
  EXPECT_EQ(car.partStringId[2], "part_3_2");
  EXPECT_EQ(CarData::GetMaterialInfo(car.partStringId[2]), (std::vector<int>{3, 2}));

  // Update refills the same object, and its third argument replaces the paint, so 6 wins over the
  // row's 4.
  car.Update(rows.table, &record, 6, rows.Sources(4, 2));
  EXPECT_EQ(car.currentColorId, 6);
}

TEST(CarDataTest, MissingRowsAndPartsAreAbsentNotFatal) {
  CarDataRows rows;
  // A fourth row for slot 1 of grade 1, and a record without parts.
  auto extra = std::make_shared<server_api::TrelkTablePartsItem>();
  // This row makes two for slot 1 of grade 1, while the view model's arrays have three places. The
  // car must still come out with three ordinary slots.
  extra->id = 5000;
  extra->carID = 7;
  extra->grade = 1;
  extra->slotID = 1;
  rows.parts[extra->id] = extra;
  server_api::CarItem bare;
  bare.id = 3;
  bare.itemID = 7;
  bare.grade = 1;
  CarData car(rows.table, &bare, rows.Sources(0));
  EXPECT_EQ(car.state, CarState::Default);
  EXPECT_EQ(car.partStates, (std::array<int, 3>{0, 0, 0}));

  // Without grade rows even an owned car stays NotAvailable. The name is still filled in, so it
  // has to be set before the grade lookup ends the update.
  rows.grades.clear();
  CarData none(rows.table, &bare, rows.Sources(0));
  EXPECT_EQ(none.state, CarState::NotAvailable) << "no grade row: the update ends early";
  EXPECT_EQ(none.stringId, "Car Seven");
}

// ---- the service over the scripted server

class GarageServiceTest : public testing::MetaGameTest {
 protected:
  // The base fixture goes first because the paint service is built from its character member.
  void SetUp() override {
    MetaGameTest::SetUp();
    paints = std::make_shared<CarPaintService>(character);
  }
  // References are dropped in reverse order of construction: the garage was given the paint
  // service, and both were given the base fixture's character.
  void TearDown() override {
    garage.reset();
    paints.reset();
    MetaGameTest::TearDown();
  }
  // The order matters: the profile is scripted, the service is created, and only then is the
  // profile loaded. Tests rely on the list being there as soon as this returns, unless the
  // tutorial holds it back.
  void Start(const std::vector<ScriptCar>& cars, const std::string& blueprints = "[]",
             const std::string& materials = "[]") {
    Cars(cars, blueprints, materials);
    garage = std::make_shared<GarageService>(paints, character);
    LoadProfile();
  }
  // Looks up by table id, such as 11, and not by the server id of an owned car, such as 5001.
  std::shared_ptr<CarData> Car(int id) { return garage->GetCarDataById(id); }

  std::shared_ptr<CarPaintService> paints;
  std::shared_ptr<GarageService> garage;
};

TEST_F(GarageServiceTest, TheListFollowsTheTableAndTheCountdownRunsEachSecond) {
  testing::FakeMenu menu;
  // Slot 1 is being installed with two seconds left, so the first one-second frame leaves 1 and
  // the second reaches 0.
  ScriptCar hatch{5001, 11, 1, 0, {{{1, 2}, {2, 0}, {0, 0}}}};
  Start({hatch}, R"([{"id":1,"itemID":12,"amount":10}])");
  ASSERT_TRUE(garage->HasList());
  const auto cars = garage->CarData();
  ASSERT_EQ(cars.size(), 8u) << "one entry per Cars row";
  EXPECT_EQ(cars.front()->id, 11);
  EXPECT_EQ(cars.back()->id, 18);
  EXPECT_EQ(Car(11)->trelkId, 5001);
  EXPECT_EQ(Car(11)->state, CarState::InPartsUpgrade);
  EXPECT_EQ(Car(12)->state, CarState::CanAssemble);
  EXPECT_EQ(menu.initCars, 8u);
  EXPECT_TRUE(menu.mark) << "a car can be assembled";
  EXPECT_NE(garage->GetRandomCarName(), "");

  // The hatch is installing a part, so it cannot drive; no other car can.
  EXPECT_EQ(garage->SelectedCarInd(), 11);

  const int refreshes = script.Count("attr.getAll");
  // Keeping the pointer across the refresh lets the test prove later that the same object was
  // updated. A rebuilt list would leave this one with its old state.
  const auto held = Car(11);
  driver.Frame(1.0);
  EXPECT_EQ(held->partInstallTimeLeft[0], 1);
  EXPECT_EQ(held->materialTime, 1);
  EXPECT_EQ(script.Count("attr.getAll"), refreshes);
  // The part's last second asks for the profile once; the entry is refreshed in place.
  script.Hold("attr.getAll");
  // With the answer held back, the entry stays at 0 seconds during the next frames. That is what
  // shows a finished timer does not send its request again on each tick.
  driver.Frame(1.0);
  ASSERT_TRUE(PumpFor("attr.getAll", refreshes + 1));
  EXPECT_EQ(held->partInstallTimeLeft[0], 0);
  driver.Frame(1.0);
  driver.Frame(1.0);
  // A count that must stay the same gives Pump nothing to wait for, so Fence comes before the
  // comparison.
  Fence();
  EXPECT_EQ(script.Count("attr.getAll"), refreshes + 1) << "timers at 0 stay 0 and ask nothing";

  // The new profile has to be in place before the held answer is released; otherwise the refresh
  // could still find slot 1 installing and the wait below would not end.
  Cars({ScriptCar{5001, 11, 1, 0, {{{2, 0}, {2, 0}, {0, 0}}}}});
  script.Release("attr.getAll");
  ASSERT_TRUE(Pump([&] { return held->state != CarState::InPartsUpgrade; }));
  EXPECT_EQ(garage->GetCarDataById(11), held) << "the entry is refreshed in place";
  EXPECT_EQ(garage->CarData().size(), 8u);
}

TEST_F(GarageServiceTest, AnAssemblySendsTheTableIdAndRefreshes) {
  testing::FakeMenu menu;
  Start({ScriptCar{5001, 11}}, R"([{"id":1,"itemID":12,"amount":10}])");
  const int refreshes = script.Count("attr.getAll");
  // The refresh after the purchase has to find car 12 owned, so this profile is scripted before
  // the event is raised.
  Cars({ScriptCar{5001, 11}, ScriptCar{5002, 12}});
  EventController::Invoke(EventMessage::OnCarBuy, Car(12), false);
  ASSERT_TRUE(PumpFor("action.run/car.buy", 1));
  const auto sent = script.Requests("action.run/car.buy").front();
  EXPECT_EQ(sent->SafeGetValue<std::int32_t>("carID", 0), 12) << "a car not owned goes by its table id";
  // The fallback is the opposite of the expected value, so a request that lacks the key fails too.
  EXPECT_FALSE(sent->SafeGetValue<bool>("isHard", true));
  ASSERT_TRUE(Pump([&] { return Car(12)->trelkId == 5002; }));
  EXPECT_EQ(script.Count("attr.getAll"), refreshes + 1);
  // The escape is a Cyrillic letter that looks like a Latin c. The event name contains it, and a
  // name typed with the Latin letter would not match.
  EXPECT_EQ(Events("Upgrade \u0441ar", "type"), (std::vector<std::string>{"begin"}));
  EXPECT_EQ(Events("Upgrade \u0441ar", "softMoney"), (std::vector<std::string>{"1000"}));
}

TEST_F(GarageServiceTest, AnUpgradeCountsDownAndTheSelectionMovesToADrivableCar) {
  testing::FakeMenu menu;
  // All three parts are installed, so blueprints alone decide whether this car can be upgraded.
  const ScriptCar ready{5001, 11, 1, 0, {{{2, 0}, {2, 0}, {2, 0}}}};
  Start({ready, ScriptCar{5002, 13}}, R"([{"id":1,"itemID":11,"amount":15}])");
  ASSERT_EQ(Car(11)->state, CarState::Upgradable);
  EXPECT_EQ(garage->SelectedCarInd(), 11);

  menu.framed = 11;
  // The copy differs only in its upgrade time, and it is what the refresh after the request will
  // bring.
  ScriptCar upgrading = ready;
  upgrading.upgradeTimeLeft = 3;
  Cars({upgrading, ScriptCar{5002, 13}});
  EventController::Invoke(EventMessage::OnCarUpgrade, Car(11), false);
  ASSERT_TRUE(PumpFor("action.run/car.upgrade", 1));
  EXPECT_EQ(script.Requests("action.run/car.upgrade").front()->SafeGetValue<std::int32_t>("carID", 0), 5001)
      << "an owned car goes by its server id";
  ASSERT_TRUE(Pump([&] { return Car(11)->state == CarState::InUpgrade; }));
  // A car under upgrade cannot drive, so the selection leaves 11. The stored setting and the
  // framed car have to follow to 13, as checked next.
  ASSERT_TRUE(Pump([&] { return garage->SelectedCarInd() == 13; })) << "the first other car that can drive";
  EXPECT_EQ(platform::engine::SettingsStore::Current().GetInt(GarageService::kSelectedCarKey, 0), 13);
  EXPECT_EQ(menu.framed, 13);

  const int refreshes = script.Count("attr.getAll");
  // Three frames take the timer from 3 to 0 and a fourth goes past the end. Unlike a part's last
  // second, this sends no profile request.
  driver.Frame(1.0);
  driver.Frame(1.0);
  driver.Frame(1.0);
  EXPECT_EQ(Car(11)->upgradeTime, 0);
  driver.Frame(1.0);
  Fence();
  EXPECT_EQ(script.Count("attr.getAll"), refreshes) << "the end of an upgrade asks nothing";

  // Hard speed-up with 5 seconds left and 60 seconds per unit costs the minimum, 1.
  Car(11)->upgradeTime = 5;
  // The flag picks payment in hard money. The event lands at index 1, because the upgrade itself
  // was recorded before it as "begin".
  EventController::Invoke(EventMessage::OnCarUpgradeBoost, Car(11), true);
  ASSERT_TRUE(Pump([&] { return Events("Upgrade \u0441ar", "type").size() == 2; }));
  EXPECT_EQ(Events("Upgrade \u0441ar", "type")[1], "boostHard");
  EXPECT_EQ(Events("Upgrade \u0441ar", "hardMoney")[1], "1");
}

TEST_F(GarageServiceTest, AMaterialFittedThenSpedUpByAnAd) {
  testing::FakeMenu menu;
  menu.framed = 11;
  // Three pieces of material 1 are just enough for one part, which makes slot 1 installable.
  Start({ScriptCar{5001, 11}}, "[]", R"([{"id":1,"itemID":1,"amount":3}])");
  ASSERT_EQ(Car(11)->state, CarState::PartsUpgradable);
  Cars({ScriptCar{5001, 11, 1, 0, {{{1, 60}, {0, 0}, {0, 0}}}}});
  // The arguments are the car, the slot counted from 1, and whether hard money pays. With false,
  // the soft price of 100 is recorded.
  EventController::Invoke(EventMessage::OnInsertMaterialsClick, Car(11), 1, false);
  ASSERT_TRUE(PumpFor("action.run/car.insertMaterial", 1));
  const auto sent = script.Requests("action.run/car.insertMaterial").front();
  EXPECT_EQ(sent->SafeGetValue<std::int32_t>("carID", 0), 5001);
  EXPECT_EQ(sent->SafeGetValue<std::int32_t>("slotID", 0), 1);
  ASSERT_TRUE(Pump([&] { return Car(11)->state == CarState::InPartsUpgrade; }));
  EXPECT_EQ(Events("Insert material", "type"), (std::vector<std::string>{"begin"}));
  EXPECT_EQ(Events("Insert material", "softMoney"), (std::vector<std::string>{"100"}));

  // With false, the boost goes through a rewarded ad, and the request must wait until the reward
  // arrives.
  EventController::Invoke(EventMessage::OnBoostMaterialsClick, Car(11), 1, false);
  ASSERT_EQ(ads.get()->waiting.size(), 1u);
  // Frames of zero length give pending work a chance to run without using up the 60 seconds of the
  // install.
  driver.Frames(3, 0.0);
  EXPECT_EQ(script.Count("action.run/car.boostMaterialAds"), 0) << "nothing before the ad completes";
  // Scripted before the reward, since the reward sends the boost and the refresh after it reads
  // this profile.
  Cars({ScriptCar{5001, 11, 1, 0, {{{2, 0}, {0, 0}, {0, 0}}}}});
  ads->Reward();
  ASSERT_TRUE(PumpFor("action.run/car.boostMaterialAds", 1));
  ASSERT_TRUE(Pump([&] { return Car(11)->state != CarState::InPartsUpgrade; }));
  EXPECT_EQ(Events("Show ad", "type"), (std::vector<std::string>{"rewarded"}));
  EXPECT_EQ(Events("Insert material", "type"), (std::vector<std::string>{"begin", "boostAd"}));
}

TEST_F(GarageServiceTest, RefusalsRaiseTheShopOrAreLogged) {
  testing::FakeMenu menu;
  Start({ScriptCar{5001, 11}}, R"([{"id":1,"itemID":12,"amount":10}])");
  // The server gives one code for both currencies. The client has to choose between the hard and
  // the soft event by the flag of the purchase it sent.
  script.Set("action.run/car.buy", "notEnoughMoney", R"({"actionID":"car.buy"})");
  EventController::Invoke(EventMessage::OnCarBuy, Car(12), true);
  ASSERT_TRUE(Pump([&] { return bus[std::string(EventMessage::NotEnoughHard)] == 1; }));
  EventController::Invoke(EventMessage::OnCarBuy, Car(12), false);
  ASSERT_TRUE(Pump([&] { return bus[std::string(EventMessage::NotEnoughSoft)] == 1; }));

  // The capture starts before the request so that the refusal's log line falls within it.
  platform::engine::LogCapture log;
  const int refreshes = script.Count("attr.getAll");
  script.Set("action.run/car.upgrade", "wrongState", R"({"actionID":"car.upgrade"})");
  EventController::Invoke(EventMessage::OnCarUpgrade, Car(11), false);
  ASSERT_TRUE(Pump([&] { return log.Contains("CarUpgrade code = wrongState"); }));
  driver.Frames(3, 0.0);
  // A refused action leaves the profile as it was, so no refresh is expected.
  EXPECT_EQ(script.Count("attr.getAll"), refreshes);
}

TEST_F(GarageServiceTest, SelectionSettingAndGarageClose) {
  struct Case {
    std::optional<int> stored;
    int selected;
  };
  // With nothing stored the selection is 11. Stored values below 1 are raised to 1, so 0 and -4
  // both give 1, while 14 is kept.
  for (const Case& c : {Case{std::nullopt, 11}, Case{0, 1}, Case{-4, 1}, Case{14, 14}}) {
    auto& store = platform::engine::SettingsStore::Current();
    if (c.stored)
      store.SetInt(GarageService::kSelectedCarKey, *c.stored);
    else
      store.DeleteKey(GarageService::kSelectedCarKey);
    // A fresh service is built for each case because the setting is written just before
    // construction.
    EXPECT_EQ(GarageService(paints, character).SelectedCarInd(), c.selected);
  }
  // Without this the 14 from the last case would still be stored when Start creates the service
  // below.
  platform::engine::SettingsStore::Current().DeleteKey(GarageService::kSelectedCarKey);

  testing::FakeMenu menu;
  Start({ScriptCar{5001, 11}, ScriptCar{5002, 13}}, R"([{"id":1,"itemID":12,"amount":3}])");
  // Car 12 is not owned and has only 3 blueprints, so closing the garage on it must keep 11
  // selected.
  menu.framed = 12;  // a car that cannot drive
  EventController::Invoke(EventMessage::OnGarageClosed);
  EXPECT_EQ(garage->SelectedCarInd(), 11);
  EXPECT_EQ(platform::engine::QualitySettings::ShadowDistance(), 100.0f);
  menu.framed = 13;
  EventController::Invoke(EventMessage::OnGarageClosed);
  EXPECT_EQ(garage->SelectedCarInd(), 13) << "stored without OnCarSelected";
  EXPECT_EQ(platform::engine::SettingsStore::Current().GetInt(GarageService::kSelectedCarKey, 0), 13);

  EventController::Invoke(EventMessage::OnCarColorChanged, 13, 6);
  EXPECT_EQ(Car(13)->currentColorId, 6);
}

TEST_F(GarageServiceTest, NoListDuringTheTutorialAndAMissingSelectionSwitchesCars) {
  // The tutorial flag has to be set before Start, since it decides whether the list and the tick
  // are created when the profile arrives.
  core::PlayerPrefsHelper::SetInt("tutor", 1);
  Start({ScriptCar{5001, 11}});
  EXPECT_FALSE(garage->HasList());
  EXPECT_EQ(garage->GetSelectedCarData(), nullptr);
  EXPECT_EQ(garage->GetCarDataById(11), nullptr);
  EXPECT_EQ(garage->GetRandomCarName(), "");
  EXPECT_EQ(core::CoroutineController::Find(GarageService::kTickId), nullptr);

  core::PlayerPrefsHelper::SetInt("tutor", 0);
  // The table runs from 11 to 18, so 99 matches no row. It survives until a menu exists, and the
  // scene event then triggers the switch.
  platform::engine::SettingsStore::Current().SetInt(GarageService::kSelectedCarKey, 99);
  garage = std::make_shared<GarageService>(paints, character);
  // No menu: the list is built but the selection is left alone.
  Refresh();
  ASSERT_TRUE(garage->HasList());
  EXPECT_EQ(garage->SelectedCarInd(), 99);
  EXPECT_NE(core::CoroutineController::Find(GarageService::kTickId), nullptr);

  testing::FakeMenu menu;
  EventController::Invoke(EventMessage::OnSceneLoaded, 1);
  EXPECT_EQ(garage->SelectedCarInd(), 11) << "a stored car the table lacks cannot drive";
}

}  // namespace
}  // namespace services
