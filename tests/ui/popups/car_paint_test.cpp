/*
 * Drives the car paint popup against a recording paint service and a recording garage menu.
 * Opening the popup fills its cells from the palette and marks the car's own colour; tapping a
 * cell only sends previews to the menu, and the save button is what reaches the service. The tests
 * read both records to keep those two paths apart, and use the popup's presence to see whether a
 * save closed it.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "popup_fixture.h"
#include "services/main_scene_menu.h"
#include "ui/popups/popup_car_paint.h"

namespace popup_test {
namespace {

using ui::menus::UiColorItem;

class FakeCarPaintService : public services::ICarPaintService {
 public:
  std::vector<services::CarPaintColor> paints;
  std::vector<services::CarPaintPair> pairs;
  // Both save calls add to saved, but only the one that names a car adds to savedFor, so the pair
  // shows which call was made.
  std::vector<int> saved, savedFor;
  void SaveSelectedCarColor(int colorId) override { saved.push_back(colorId); }
  void SaveCarColor(int carId, int colorId) override {
    saved.push_back(colorId);
    savedFor.push_back(carId);
  }
  std::vector<services::CarPaintColor>& CarPaints() override { return paints; }
  const std::vector<services::CarPaintPair>& CarPaintPairs() const override { return pairs; }
  void Dispose() override {}
};

// The garage screen's preview calls.
class FakeMenu : public services::IMainSceneMenu, public services::IGarageMenu {
 public:
  std::vector<std::string> calls;
  // One object plays both the main menu and the garage menu, so every preview lands in the same
  // list in the order it was made.
  services::IGarageMenu* GarageMenu() override { return this; }
  services::IUiMainBottom* UiMainBottom() override { return nullptr; }
  services::ChestSlot* Chest(int) override { return nullptr; }
  void SetChestVipInfo(bool, std::function<void()>) override {}
  services::ShopMenu* Shop() override { return nullptr; }
  void OpenShopSection() override {}
  pe::Transform* ParticlesCanvas() override { return nullptr; }
  pu::ParticleSystemForceField* HardForceField() override { return nullptr; }
  pu::ParticleSystemForceField* SoftForceField() override { return nullptr; }
  void Init(const std::vector<std::shared_ptr<ui::menus::CarData>>&, int) override {}
  void SetSelectedFrame(int) override {}
  int SelectedCarId() const override { return 0; }
  void RecolorIcon(int index, int colorInd) override {
    calls.push_back("tile " + std::to_string(index) + " " + std::to_string(colorInd));
  }
  void SetCarColor(const std::shared_ptr<ui::menus::CarData>& car, int colorInd) override {
    // A missing car is written as -1, so a preview without one shows up in the record and does not
    // crash the test.
    calls.push_back("model " + std::to_string(car ? car->id : -1) + " " + std::to_string(colorInd));
  }
};

class CarPaintTest : public PopupFixture {
 protected:
  void SetUp() override {
    PopupFixture::SetUp();
    // Three colours with red at 0, 0.25 and 0.5, so each cell can be told by its icon; only the
    // last is not available.
    for (int i = 0; i < 3; ++i) {
      services::CarPaintColor c;
      c.colorInd = i;
      c.available = i != 2;
      c.carColor.IconColor = pe::Color(0.25f * i, 0, 0, 1);
      paint->paints.push_back(c);
    }
    registry.RegisterInstance<services::ICarPaintService>(paint);
    registry.Register<ui::popups::IPopupCarPaintService, ui::popups::PopupCarPaintService>();
    Build();
    // The popup reaches the menu through this global pointer, so it must be set before a popup
    // opens.
    services::IMainSceneMenu::Current() = &menu;
    car->id = 12;
    car->sortId = 4;
    car->currentColorId = 1;
  }
  void TearDown() override {
    // The menu is a member of the fixture and dies with it; the global pointer must not outlive
    // it.
    services::IMainSceneMenu::Current() = nullptr;
    PopupFixture::TearDown();
  }
  // Null once the popup has closed, which the tests use as their sign of closing. Cell and Tap go
  // through it, so they need an open popup.
  ui::popups::PopupCarPaint* View() {
    pe::GameObject* go = Popups()->GetPopup<ui::popups::IPopupCarPaintService>()->Popup();
    return go ? go->GetComponent<ui::popups::PopupCarPaint>() : nullptr;
  }
  UiColorItem* Cell(int i) { return View()->colorItems[static_cast<std::size_t>(i)].Get(); }
  void Open() {
    Popups()->ShowPopup<ui::popups::IPopupCarPaintService>({car});
    Settle();
    ASSERT_NE(View(), nullptr);
  }
  void Tap(int cell) { TapNode(Cell(cell)->GetGameObject()); }

  std::shared_ptr<FakeCarPaintService> paint = std::make_shared<FakeCarPaintService>();
  std::shared_ptr<ui::menus::CarData> car = std::make_shared<ui::menus::CarData>();
  FakeMenu menu;
};

TEST_F(CarPaintTest, CellsShowThePaletteAndAPickPreviewsBeforeASave) {
  Open();
  EXPECT_TRUE(Cell(1)->IsSelected() && Cell(1)->IsSaved()) << "the car's colour";
  EXPECT_FALSE(Cell(0)->IsSelected() || Cell(0)->IsSaved());
  EXPECT_TRUE(Cell(2)->unavaliable->ActiveSelf());
  EXPECT_FALSE(Cell(2)->avaliable->ActiveSelf());
  EXPECT_FLOAT_EQ(Cell(2)->colorIcons[0]->color.r, 0.5f);

  Tap(0);
  // The tile index is the car's sortId less one, 4 - 1 = 3, while the model preview is given the
  // car itself, id 12. The colour is 0 in both.
  EXPECT_EQ(menu.calls, (std::vector<std::string>{"tile 3 0", "model 12 0"}));
  EXPECT_TRUE(Cell(0)->IsSelected());
  EXPECT_FALSE(Cell(1)->IsSelected());
  Tap(0);
  EXPECT_TRUE(Cell(0)->IsSelected()) << "the same cell again changes nothing";
  EXPECT_TRUE(paint->saved.empty()) << "a pick stores nothing";

  TapNode(View()->saveButton->GetGameObject());
  EXPECT_EQ(paint->saved, std::vector<int>{0});
  EXPECT_EQ(paint->savedFor, std::vector<int>{12}) << "for the car shown";
  // Read before time runs on, while the closing popup still exists.
  EXPECT_TRUE(Cell(0)->IsSaved());
  Settle();
  EXPECT_EQ(View(), nullptr);
}

TEST_F(CarPaintTest, SavingTheCurrentColourStoresItAndALockedOneIsNotKept) {
  Open();
  TapNode(View()->saveButton->GetGameObject());
  // Saving without a pick still goes to the service, with the car's present colour.
  EXPECT_EQ(paint->saved, std::vector<int>{1});
  Settle();
  EXPECT_EQ(View(), nullptr) << "no cell was saved in this instance yet";

  Open();
  Tap(2);
  EXPECT_EQ(menu.calls.back(), "model 12 2") << "a locked colour still previews";
  TapNode(View()->saveButton->GetGameObject());
  // The list still holds just the 1 from the first save: the locked colour was not sent, and the
  // popup stays open for another pick.
  EXPECT_EQ(paint->saved, std::vector<int>{1});
  Settle();
  EXPECT_NE(View(), nullptr);
}

}  // namespace
}  // namespace popup_test
