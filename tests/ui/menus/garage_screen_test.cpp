/*
 * Plays through the garage screen: tiles, state bar, car model, part slots, timers and action
 * buttons. SetUp registers car models, paints, icons and grade colours, and adds listeners that
 * write raised car events as text into one list. OpenGarage fills the fake garage service, starts
 * the menu, hands the cars to the garage menu and opens its tab. Tests then tap nodes or change a
 * shared car and refresh the screen, and compare texts, overlays and recorded events. The last
 * test builds a tile with no menu around it.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "interfaces/ui/popups/i_popup_car_paint_service.h"
#include "interfaces/ui/popups/i_popup_garage_ads_service.h"
#include "main_scene_fixture.h"
#include "paint_palette.h"
#include "platform/engine/resources.h"
#include "platform/ui/progress_bar.h"
#include "race/content/car_content.h"
#include "services/car_paint_storage_so.h"
#include "services/countdown_text.h"
#include "ui/menus/asset_storages.h"
#include "ui/menus/garage_menu.h"
#include "ui/menus/garage_tiles.h"

namespace menu_test {
namespace {

using core::EventController;
using core::EventMessage;
using ui::menus::CarData;
using ui::menus::CarState;
using ::testing::ElementsAre;

// Returned as a shared pointer so that a test can change the car after the screen has it. Numbers
// follow the id: car 11 gets sort id 1 and rating 131. With 3 of 10 blueprints it is short of the
// next grade until a test says otherwise.
std::shared_ptr<CarData> Car(int id, const char* model, CarState state, int grade = 1) {
  auto car = std::make_shared<CarData>();
  car->id = id;
  car->sortId = id - 10;
  car->stringId = model;
  car->name = std::string(model) + " name";
  car->state = state;
  car->currentGrade = grade;
  car->currentColorId = 2;
  car->visualSpeed = 40;
  car->visualAccel = 35;
  car->visualHandling = 30;
  car->rp = 120 + id;
  car->blueprintsCount = 3;
  car->blueprintsForNextGrade = 10;
  car->upgradePrice = 500;
  return car;
}

class GarageScreenTest : public MainSceneFixture {
 protected:
  std::vector<std::string> actions;  // the car actions raised, "Event carId arg..."

  void SetUp() override {
    // The base fixture comes first, then the resources, all of them before a test starts the menu.
    MainSceneFixture::SetUp();
    race::content::RegisterCarContent();
    RegisterPalette(24, 6, 1, 0.01f);
    auto icons = std::make_shared<ui::menus::MaterialsIconsStorageSO>();
    // Sprites without a texture are enough here, since no test looks at the icon's picture.
    for (int i = 0; i < 10; ++i) icons->MaterialIcons.push_back(pe::Sprite::Create(nullptr, pe::Rect{}, {}));
    pe::Resources::Register(ui::menus::MaterialsIconsStorageSO::kResourcePath, icons);
    auto grades = std::make_shared<ui::menus::GradeColorStorageSO>();
    for (int g = 1; g <= 5; ++g) grades->Colors.push_back(pe::Color(0.2f * g, 0, 0, 1));
    pe::Resources::Register(ui::menus::GradeColorStorageSO::kResourcePath, grades);

    using Ptr = std::shared_ptr<CarData>;
    // Makes a listener for events that carry a car and a flag, so one body serves several events:
    // "OnCarBuy" for car 13 with false is recorded as "OnCarBuy 13 false". Keeping the bare name
    // pointer works because the names passed in are string literals, which outlive the listener.
    auto two = [this](const char* name) {
      return [this, name](Ptr car, bool flag) {
        actions.push_back(std::string(name) + " " + std::to_string(car->id) + " " + (flag ? "true" : "false"));
      };
    };
    // The same for events that also carry a part slot, written between the car id and the flag.
    auto three = [this](const char* name) {
      return [this, name](Ptr car, int slot, bool flag) {
        actions.push_back(std::string(name) + " " + std::to_string(car->id) + " " + std::to_string(slot) + " " +
                          (flag ? "true" : "false"));
      };
    };
    EventController::AddListener(EventMessage::OnCarUpgrade, static_cast<void*>(nullptr), two("OnCarUpgrade"));
    EventController::AddListener(EventMessage::OnCarUpgradeBoost, static_cast<void*>(nullptr),
                                 two("OnCarUpgradeBoost"));
    EventController::AddListener(EventMessage::OnCarBuy, static_cast<void*>(nullptr), two("OnCarBuy"));
    EventController::AddListener(EventMessage::OnInsertMaterialsClick, static_cast<void*>(nullptr),
                                 three("OnInsertMaterialsClick"));
    EventController::AddListener(EventMessage::OnBoostMaterialsClick, static_cast<void*>(nullptr),
                                 three("OnBoostMaterialsClick"));
    EventController::AddListener(EventMessage::OnCarSelected, static_cast<void*>(nullptr),
                                 [this](int id) { actions.push_back("OnCarSelected " + std::to_string(id)); });
  }

  ui::menus::GarageMenu& Garage() { return *Menu().manager->garageMenu; }

  // The menu on, the garage filled as the garage service does and opened.
  void OpenGarage(std::vector<std::shared_ptr<CarData>> cars, int selected) {
    // The service gets its cars before the menu starts. It keeps the selection as an index while
    // the menu takes an id: for cars 11 and 12 with 12 selected, the index is 1. An id that is not
    // in the list leaves the index as it was.
    garage->cars = cars;
    for (std::size_t i = 0; i < cars.size(); ++i)
      if (cars[i]->id == selected) garage->selected = static_cast<int>(i);
    StartMenu(0);
    driver.RunFor(1.2);
    Garage().Init(cars, selected);
    TapNode("GarageTab");
    Settle();
    // Events raised while opening are dropped, so a test sees just what its own taps cause.
    actions.clear();
  }
  // The model body's texture and strip offset.
  std::string BodyPaint() {
    // Gives a readable word instead of stopping when the model or its paint is absent, so a failed
    // comparison shows which of them was missing.
    pe::GameObject* model = Garage().CarObject();
    if (!model || model->GetTransform()->ChildCount() == 0) return "<no model>";
    auto* paint = model->GetTransform()->GetChild(0)->GetGameObject()->GetComponent<ui::menus::CarBodyPaint>();
    if (!paint) return "<unpainted>";
    char offset[16];
    // Four decimals are kept, so the offset can be compared as text without float noise.
    std::snprintf(offset, sizeof offset, "%.4f", paint->offsetX);
    return paint->texture + " " + offset;
  }
  std::string Overlay(int carId) { return Garage().ItemOf(carId)->Overlay(); }
  float Bar(const char* name) { return Find(name)->GetComponent<pu::ProgressBar>()->Value(); }
  // Slots count from 0 here, while the raised events count them from 1.
  float SlotState(int slot) { return Garage()._partSlots[slot]->stateProgressor->Value(); }
};

TEST_F(GarageScreenTest, EveryCarStateShowsItsOverlayStateBarAndFrameRule) {
  // Pairs a state with the tile's overlay, the value of the state bar and whether the car can be
  // driven. The bar value is not the row number: it goes from 5 to 7 between installing parts and
  // being upgradable.
  struct Case {
    CarState state;
    const char* overlay;
    int bar;
    bool drivable;
  };
  const Case cases[] = {
      {CarState::NotAvailable, "unavailable", 0, false}, {CarState::NotAssembled, "available", 1, false},
      {CarState::CanAssemble, "ready", 2, false},        {CarState::Default, "assembled", 3, true},
      {CarState::PartsUpgradable, "upgradableParts", 4, true}, {CarState::InPartsUpgrade, "installing", 5, false},
      {CarState::Upgradable, "upgradable", 7, true},     {CarState::InUpgrade, "installing", 8, false},
      {CarState::MaxLevel, "assembled", 9, true},
  };
  // A drivable car holds the frame at the start, so the first cases, which cannot be driven, have
  // a frame to leave in place.
  std::vector<std::shared_ptr<CarData>> cars = {Car(11, "Car Hatch", CarState::Default)};
  for (std::size_t i = 0; i < std::size(cases); ++i)
    cars.push_back(Car(12 + static_cast<int>(i), race::content::kCarNames[1 + i % 7].data(), cases[i].state));
  OpenGarage(cars, 11);
  EXPECT_NE(Line("Car11").find("selected"), std::string::npos) << Line("Car11");
  for (std::size_t i = 0; i < std::size(cases); ++i) {
    const Case& c = cases[i];
    const int id = 12 + static_cast<int>(i);
    SCOPED_TRACE(id);
    EXPECT_EQ(Overlay(id), c.overlay);
    TapNode("Car" + std::to_string(id));
    // The shown car follows the tap even when the frame does not; the two are tracked apart.
    EXPECT_EQ(Garage().CurrentCar()->id, id);
    EXPECT_EQ(Bar("StateBar"), static_cast<float>(c.bar));
    EXPECT_EQ(Shown("CarName"), Garage().CurrentCar()->name);
    // Only a car that can be driven takes the frame.
    const int framed = Garage().SelectedCarId();
    EXPECT_EQ(framed == id, c.drivable);
    // Long enough for the delayed selection event to go out before the recorded actions are read
    // below.
    driver.RunFor(0.8);
    if (c.state == CarState::NotAvailable) {
      EXPECT_EQ(Shown("MaxSpeed"), "?");
      EXPECT_EQ(Shown("GarageRating"), "?");
      EXPECT_EQ(BodyPaint(), "closed 0.0000");
    } else {
      EXPECT_EQ(Shown("MaxSpeed"), "40");
      EXPECT_EQ(Shown("Steering"), "30");
      EXPECT_EQ(Shown("GarageRating"), std::to_string(120 + id));
      // Paint 2 is column 3 of the strip.
      EXPECT_EQ(BodyPaint(), "pixeled 0.0932");
    }
    // The caption has two texts, and states without a running timer keep the one for parts.
    EXPECT_EQ(Shown("TimerCaption"), c.state == CarState::InUpgrade ? "Car upgrade" : "Installing parts");
    // A drivable car is told to the garage service 0.2 s after it shows.
    const bool told = !actions.empty() && actions.back() == "OnCarSelected " + std::to_string(id);
    EXPECT_EQ(told, c.drivable);
    actions.clear();
  }
}

TEST_F(GarageScreenTest, CarButtonsRaiseTheirActionsForTheShownCar) {
  auto car = Car(13, "Car Sedan", CarState::Default, 2);
  // The second id is the one traced below: "mat_2_1" gives icon 2 and grade 1 in the ad popup's
  // arguments.
  car->partStringId = {"mat_7_3", "mat_2_1", ""};
  car->partInstallTimeLeft = {0, 125, 0};
  car->trelkId = 900;
  OpenGarage({Car(11, "Car Hatch", CarState::Default), car}, 11);
  TapNode("Car13");
  actions.clear();
  TapNode("Install");  // slot 1's, through the hit test
  EXPECT_THAT(actions, ElementsAre("OnInsertMaterialsClick 13 1 false"));
  // The slots repeat the same node names, so the others are reached by index and clicked directly;
  // index 1 is reported as slot 2.
  Garage()._partSlots[1]->installButton->ExecuteClick();
  Garage()._partSlots[2]->speedUpButton->ExecuteClick();
  EXPECT_THAT(actions, ElementsAre("OnInsertMaterialsClick 13 1 false", "OnInsertMaterialsClick 13 2 false",
                                   "OnBoostMaterialsClick 13 3 true"));
  // The ad speed-up of slot 2: its time, slot, the car's record and the material's icon and grade.
  Garage()._partSlots[1]->speedUpAdButton->ExecuteClick();
  // An assertion and not an expectation, because the next lines read the last popup shown.
  ASSERT_EQ(popups->Count<ui::popups::IPopupGarageAdsService>(), 1);
  std::vector<int> args;
  for (const auto& a : popups->shown.back().args) args.push_back(std::any_cast<int>(a));
  EXPECT_THAT(args, ElementsAre(125, 2, 900, 2, 1));
  // The paint picker opens on the shown car.
  TapNode("PaintButton");
  ASSERT_EQ(popups->Count<ui::popups::IPopupCarPaintService>(), 1);
  // Compares pointers: the picker must get the very car on screen, not a copy.
  EXPECT_EQ(std::any_cast<std::shared_ptr<CarData>>(popups->shown.back().args.at(0)), car);
}

// Each action shows only in the state where the garage service can do it,
// laid out in one centred row; each shown one raises its action for the shown car.
TEST_F(GarageScreenTest, CarActionsShowOnlyInTheStatesThatAllowThemAndRaiseTheirEvents) {
  // Buttons are listed from left to right, in the order of the names looped over below. The two
  // boosts raise the same event and differ in the flag: true from the hard button, false from the
  // ad button.
  const struct {
    CarState state;
    std::vector<std::string> shown;
    std::vector<std::string> raised;
  } cases[] = {
      {CarState::NotAvailable, {}, {}},
      {CarState::NotAssembled, {"PaintButton"}, {}},
      {CarState::CanAssemble, {"AssembleButton", "PaintButton"}, {"OnCarBuy 13 false"}},
      {CarState::Default, {"PaintButton"}, {}},
      {CarState::PartsUpgradable, {"PaintButton"}, {}},
      {CarState::InPartsUpgrade, {"PaintButton"}, {}},
      {CarState::Upgradable, {"UpgradeButton", "PaintButton"}, {"OnCarUpgrade 13 false"}},
      {CarState::InUpgrade,
       {"UpgradeBoostHardButton", "UpgradeBoostAdButton", "PaintButton"},
       {"OnCarUpgradeBoost 13 true", "OnCarUpgradeBoost 13 false"}},
      {CarState::MaxLevel, {"PaintButton"}, {}},
  };
  auto car = Car(13, "Car Sedan", CarState::Default, 2);
  OpenGarage({Car(11, "Car Hatch", CarState::Default), car}, 11);
  for (const auto& c : cases) {
    SCOPED_TRACE(static_cast<int>(c.state));
    // The screen holds the same car object, so a new tap on its tile is enough to show the new
    // state without another Init.
    car->state = c.state;
    TapNode("Car13");
    Settle(1.2);
    std::vector<std::string> shown;
    for (const char* b : {"AssembleButton", "UpgradeButton", "UpgradeBoostHardButton", "UpgradeBoostAdButton", "PaintButton"})
      if (!Line(b).empty()) shown.push_back(b);
    EXPECT_EQ(shown, c.shown);
    // Side by side in the middle of the row.
    if (!shown.empty()) {
      const pe::Rect row = pu::RectTransform::Of(Find("Buttons"))->WorldRect();
      const pe::Rect first = pu::RectTransform::Of(Find(shown.front()))->WorldRect();
      const pe::Rect last = pu::RectTransform::Of(Find(shown.back()))->WorldRect();
      // Centred means that the gap left of the first button equals the gap right of the last one,
      // to within one unit.
      EXPECT_NEAR(first.x - row.x, row.x + row.width - (last.x + last.width), 1.0f);
      for (std::size_t i = 1; i < shown.size(); ++i)
        EXPECT_LT(pu::RectTransform::Of(Find(shown[i - 1]))->WorldRect().x,
                  pu::RectTransform::Of(Find(shown[i]))->WorldRect().x);
    }
    // Tapping a drivable car also raises OnCarSelected, which would otherwise stand before the
    // button events.
    actions.clear();
    // The paint button is left out because it opens a popup and raises none of the recorded
    // events.
    for (const std::string& b : shown)
      if (b != "PaintButton") TapNode(b);
    EXPECT_EQ(actions, c.raised);
  }
}

TEST_F(GarageScreenTest, PartSlotsShowCountsStatesAndTheUpgradePanel) {
  auto car = Car(11, "Car Hatch", CarState::Default, 2);
  // The three slots differ on purpose: 3 of 5 is short and gives state 1, 7 of 5 is enough and
  // gives 2, and an installed part gives 4.
  car->partStates = {0, 0, 2};
  car->partCurrentCount = {3, 7, 0};
  car->partMaxCount = {5, 5, 5};
  car->partVisualBonus = {2, 0, 1};
  OpenGarage({car}, 11);
  TapNode("Car11");
  // Looks below the given slot, since a search by name alone could not tell the three slots apart.
  // The node must exist, as the result is used unchecked.
  auto text = [this](int slot, const char* node) {
    return Garage()._partSlots[slot]->GetTransform()->Find(node)->GetGameObject()->GetComponent<pu::Label>()->Text();
  };
  EXPECT_EQ(SlotState(0), 1);
  EXPECT_EQ(text(0, "Have"), "3/");
  EXPECT_EQ(text(0, "Need"), "5");
  EXPECT_EQ(text(0, "Bonus"), "+6");
  EXPECT_EQ(SlotState(1), 2);
  // Seven are owned, but the count shown stops at the five needed.
  EXPECT_EQ(text(1, "Have"), "5/");
  EXPECT_EQ(SlotState(2), 4);
  EXPECT_FALSE(Find("PartUpgradePanel"));

  // All three installed, blueprints short: every slot at 5 and the panel up.
  car->partStates = {2, 2, 2};
  Garage().Init({car}, 11);
  for (int i = 0; i < 3; ++i) EXPECT_EQ(SlotState(i), 5) << i;
  EXPECT_TRUE(Find("PartUpgradePanel"));
}

TEST_F(GarageScreenTest, TimersPricesAndTheTilesOfCarsAddedLater) {
  auto car = Car(11, "Car Hatch", CarState::InUpgrade, 2);
  // 3725 seconds are 1 hour, 2 minutes and 5 seconds.
  car->upgradeTime = 3725;
  OpenGarage({car}, 11);
  TapNode("Car11");
  driver.RunFor(1.1);
  EXPECT_EQ(Shown("UpgradeTime"), "01:02:05");
  // 90000 seconds are 25 hours; the hour field starts over after 24, so one hour is shown.
  EXPECT_EQ(services::CountdownText(90000), "01:00:00");
  // Without the game variables there is nothing to divide by: price 1.
  EXPECT_EQ(ui::menus::GarageMenu::SpeedUpPrice(180), 1);

  // A car that arrives after the grid was built gets its tile.
  auto later = Car(15, "Car Muscle", CarState::CanAssemble);
  Garage().Init({car, later}, 11);
  Settle();
  ASSERT_NE(Garage().ItemOf(15), nullptr);
  EXPECT_EQ(Overlay(15), "ready");
  TapNode("Car15");
  EXPECT_EQ(Garage().CurrentCar(), later);
  // An unknown id is refused without a tile.
  Garage().SetSelectedFrame(99);
  Garage().OnCarSelected(99);
  EXPECT_EQ(Garage().CurrentCar(), later);
}

TEST_F(GarageScreenTest, AssemblingTheShownCarPlaysTheOpeningEffectOnce) {
  auto car = Car(12, "Car Coupe", CarState::CanAssemble);
  OpenGarage({Car(11, "Car Hatch", CarState::Default), car}, 11);
  TapNode("Car12");
  auto* fx = Garage().openCarAnim.Get();
  ASSERT_NE(fx, nullptr);
  // The effect hangs on the change from CanAssemble to Default while the car is on screen. The
  // first Init meets that change; the second finds the same state again and must not replay it.
  car->state = CarState::Default;
  Garage().Init(garage->cars, 11);
  Garage().Init(garage->cars, 11);
  EXPECT_EQ(fx->PlayCount(), 1);
  EXPECT_EQ(Overlay(12), "assembled");
}

TEST_F(GarageScreenTest, AModelThatIsMissingKeepsThePreviousOne) {
  auto odd = Car(12, "Car Unknown", CarState::Default);
  OpenGarage({Car(11, "Car Hatch", CarState::Default), odd}, 11);
  // Puts a known model on screen first, so that there is one to keep when the next car has none.
  TapNode("Car11");
  pe::GameObject* model = Garage().CarObject();
  ASSERT_NE(model, nullptr);
  TapNode("Car12");
  // Same pointer, so the model was not rebuilt either, although the shown car has moved on to the
  // one without a model.
  EXPECT_EQ(Garage().CarObject(), model);
  EXPECT_EQ(Garage().CurrentCar(), odd);
}

TEST(GarageTilesTest, StarsAndOverlaysInAPopup) {
  // No menu fixture here, so the test brings its own engine and creates it before the first game
  // object.
  test_support::EngineDriver driver;
  auto* go = pe::GameObject::Create("Tile");
  ui::menus::CarGarageItem::BuildTemplate(*go);
  auto* item = go->GetComponent<ui::menus::CarGarageItem>();
  // The flag alone changes the result: with true, a car that is not available shows the milder
  // "available" overlay.
  item->SetState(CarState::NotAvailable, true);
  EXPECT_EQ(item->Overlay(), "available");
  item->SetState(CarState::NotAvailable, false);
  EXPECT_EQ(item->Overlay(), "unavailable");
  auto* stars = item->_rpStars[0].Get();
  stars->SetStars(3);
  EXPECT_EQ(stars->ShownStars(), 3);
  stars->SetStars(0);
  EXPECT_EQ(stars->ShownStars(), 0);
  stars->SetStars(9);  // more than the row holds
  EXPECT_EQ(stars->ShownStars(), 5);
}

}  // namespace
}  // namespace menu_test
