// A paint chosen from the garage screen through the real picker popup, the
// real paint service and the stored document.

#include <gtest/gtest.h>

#include <string>

#include "interfaces/ui/popups/i_popup_car_paint_service.h"
#include "platform/engine/resources.h"
#include "platform/engine/settings_store.h"
#include "race/content/car_content.h"
#include "server_api/user_attributes.h"
#include "services/car_paint_service.h"
#include "services/car_paint_storage_so.h"
#include "ui/menus/garage_menu.h"
#include "ui/menus/garage_tiles.h"
#include "ui/menus/main_scene_fixture.h"
#include "ui/menus/paint_palette.h"
#include "ui/popups/main_scene_popup_service.h"
#include "ui/popups/popup_car_paint.h"
#include "ui/popups/popup_factory_service.h"
#include "ui/popups/popup_layouts.h"
#include "ui/popups/popup_service.h"

namespace menu_test {
namespace {

using core::EventController;
using core::EventMessage;
using ui::menus::CarData;
using ui::menus::CarState;

std::shared_ptr<CarData> Owned(int id, const char* model, CarState state, int color) {
  auto car = std::make_shared<CarData>();
  car->id = id;
  car->sortId = id - 10;
  car->stringId = model;
  car->name = std::string(model) + " name";
  car->state = state;
  car->currentGrade = 1;
  car->currentColorId = color;
  return car;
}

// Runs the menu scene with the concrete popup and paint services in the container. A pick shows on
// the model and the tile, a save goes to the settings store under the paint service's key, and the
// helpers read each of these places separately, so a test can tell a preview from a stored paint.
class PaintChoiceTest : public MainSceneFixture {
 protected:
  void SetUp() override {
    MainSceneFixture::SetUp();
    race::content::RegisterCarContent();
    // 24 colours in groups of five: group 4 (colours 20 to 23) stays locked.
    RegisterPalette(24, 5, 10, 0.01f);
    // As the garage service does with the announcement.
    EventController::AddListener(EventMessage::OnCarColorChanged, static_cast<void*>(nullptr),
                                 [this](int carId, int colorId) {
                                   if (auto car = garage->GetCarDataById(carId)) car->currentColorId = colorId;
                                 });
  }
  void RegisterPopups() override {
    registry.Register<ui::popups::IPopupService, ui::popups::PopupService>();
    registry.Register<ui::popups::IMainScenePopupService, ui::popups::MainScenePopupService>();
    registry.Register<services::ICarPaintService, services::CarPaintService>();
    registry.Register<ui::popups::IPopupCarPaintService, ui::popups::PopupCarPaintService>();
  }
  void AfterContainer() override {
    // The factory is built on the finished container, so it cannot be registered together with the
    // services above.
    registry.RegisterInstance<core::IFactoryService<ui::popups::IPopup>>(
        std::make_shared<ui::popups::PopupFactoryService>(*container));
    ui::popups::RegisterPopupLayouts();
  }

  ui::menus::GarageMenu& Garage() { return *Menu().manager->garageMenu; }
  std::shared_ptr<services::CarPaintService> Paints() {
    return std::dynamic_pointer_cast<services::CarPaintService>(container->Resolve<services::ICarPaintService>());
  }

  // The order matters: the cars are in place before the menu starts, and the player's attributes
  // before the announcement that they have changed.
  void OpenGarage() {
    garage->cars = {hatch, coupe, sedan};
    garage->selected = 0;
    StartMenu(0);
    // The player's attributes arrive: groups 0 to 3 open.
    character->attrs = std::make_shared<server_api::UserAttributes>();
    // Only the resolving counts here: the paint service has to exist when the announcement goes
    // out, or it would not hear it.
    Paints();
    EventController::Invoke(EventMessage::OnUpdateUserInfo);
    driver.RunFor(1.2);
    Garage().Init(garage->cars, hatch->id);
    TapNode("GarageTab");
    Settle();
  }
  void OpenPicker() {
    TapNode("PaintButton");
    Settle();
    ASSERT_NE(Picker(), nullptr);
  }
  ui::popups::PopupCarPaint* Picker() {
    pe::GameObject* go = container->Resolve<ui::popups::IPopupCarPaintService>()->Popup();
    return go ? go->GetComponent<ui::popups::PopupCarPaint>() : nullptr;
  }
  ui::menus::UiColorItem* Cell(int i) { return Picker()->colorItems[static_cast<std::size_t>(i)].Get(); }

  // The shown model's body offset, as the column of the strip it shows.
  int BodyColumn() {
    pe::GameObject* model = Garage().CarObject();
    if (!model || model->GetTransform()->ChildCount() == 0) return -1;
    auto* paint = model->GetTransform()->GetChild(0)->GetGameObject()->GetComponent<ui::menus::CarBodyPaint>();
    // The offset is a fraction of the strip. Adding 0.5 before the cast rounds to the nearest
    // column, since a product of 16.9999 would otherwise be cut to 16.
    return paint ? static_cast<int>(paint->offsetX * services::CarColor::kTextureStrip + 0.5f) : -1;
  }
  // A result of -1 means that the car has no tile or the tile has no tints; colours start at 0, so
  // it cannot be mistaken for one.
  int TileTint(int carId) {
    auto* item = Garage().ItemOf(carId);
    return item && !item->tints.empty() ? item->tints.front().colorInd : -1;
  }
  int StoredPaint(int carId) {
    // The result -99 means an unreadable document or no pair for the car. A stored pair may itself
    // hold -1, for a car without a saved paint, so the missing case needs a number of its own.
    auto pairs = services::CarPaintService::FromJson(
        pe::SettingsStore::Current().GetString(services::CarPaintService::kSettingsKey, ""));
    if (!pairs) return -99;
    for (const auto& p : *pairs)
      if (p.carId == carId) return p.colorId;
    return -99;
  }

  std::shared_ptr<CarData> hatch = Owned(11, "Car Hatch", CarState::Default, 2);
  std::shared_ptr<CarData> coupe = Owned(12, "Car Coupe", CarState::Default, 0);
  // The sedan is not assembled: a tap on its tile shows it, but the selection does not move to it.
  std::shared_ptr<CarData> sedan = Owned(13, "Car Sedan", CarState::NotAssembled, 4);
};

TEST_F(PaintChoiceTest, APickPreviewsOnTheModelAndTileAndASaveStoresIt) {
  OpenGarage();
  TapNode("Car12");
  EXPECT_EQ(Garage().SelectedCarId(), 12);
  OpenPicker();
  EXPECT_TRUE(Cell(3)->avaliable->ActiveSelf());
  EXPECT_TRUE(Cell(21)->unavaliable->ActiveSelf()) << "group 4 is locked";

  TapNode("Color7");
  // The palette begins at column 10 of the strip, hence 7 + 10.
  EXPECT_EQ(BodyColumn(), 17) << "colour 7 is column 17 of the strip";
  EXPECT_EQ(TileTint(12), 7);
  EXPECT_TRUE(Cell(7)->IsSelected());
  EXPECT_EQ(StoredPaint(12), -1) << "a pick stores nothing";

  TapNode("SaveButton");
  Settle();
  EXPECT_EQ(Picker(), nullptr) << "a save closes the picker";
  EXPECT_EQ(StoredPaint(12), 7);
  EXPECT_EQ(StoredPaint(11), -1) << "the other cars keep their pairs";
  // The listener from SetUp wrote this value, so the save was announced as well as stored.
  EXPECT_EQ(coupe->currentColorId, 7);

  // Opened again, the picker marks the stored colour.
  OpenPicker();
  EXPECT_TRUE(Cell(7)->IsSelected() && Cell(7)->IsSaved());
  EXPECT_FALSE(Cell(3)->IsSelected());
}

TEST_F(PaintChoiceTest, ClosingWithoutSavingKeepsTheStoredPaintUntilTheGarageRepaints) {
  OpenGarage();
  TapNode("Car12");
  OpenPicker();
  // Colour 5 is saved first, so that the later unsaved pick has a stored value to differ from.
  TapNode("Color5");
  TapNode("SaveButton");
  Settle();
  OpenPicker();
  TapNode("Color9");
  EXPECT_EQ(BodyColumn(), 19);
  test_support::Tap(driver, {5, 5});  // outside the panel
  Settle();
  EXPECT_EQ(Picker(), nullptr);
  EXPECT_EQ(StoredPaint(12), 5);
  EXPECT_EQ(coupe->currentColorId, 5);
  EXPECT_EQ(BodyColumn(), 19) << "the preview stays until the garage repaints";
  // Selecting another car and coming back repaints the model from the saved colour: 5 gives column
  // 15, and the preview's 19 is gone.
  TapNode("Car11");
  TapNode("Car12");
  EXPECT_EQ(BodyColumn(), 15);
  EXPECT_EQ(TileTint(12), 5);
}

TEST_F(PaintChoiceTest, ALockedColourIsNotKeptAndAShownCarThatIsNotFramedGetsItsOwnPaint) {
  OpenGarage();
  TapNode("Car12");
  OpenPicker();
  TapNode("Color21");
  EXPECT_EQ(BodyColumn(), 31) << "a locked colour still previews";
  TapNode("SaveButton");
  Settle();
  EXPECT_NE(Picker(), nullptr) << "a locked colour cannot be saved";
  EXPECT_EQ(StoredPaint(12), -1);
  // The refused save left the picker open, so it has to be closed before the garage tiles are
  // tapped again.
  test_support::Tap(driver, {5, 5});
  Settle();

  // A car that cannot be driven is shown without the frame moving to it.
  TapNode("Car13");
  // The selection stays on 12 while 13 is shown, so the picker must take its car from what the
  // garage shows and not from the selection.
  EXPECT_EQ(Garage().SelectedCarId(), 12);
  OpenPicker();
  TapNode("Color1");
  TapNode("SaveButton");
  Settle();
  EXPECT_EQ(StoredPaint(13), 1) << "the paint goes to the car the picker shows";
  EXPECT_EQ(StoredPaint(12), -1);
  EXPECT_EQ(sedan->currentColorId, 1);
}

}  // namespace
}  // namespace menu_test
