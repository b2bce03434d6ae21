// The level-unlock garage on screen: its tiles, name and buttons, the model's
// paint, its own paint popup and the roulette when a car opens.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <sstream>
#include <string>

#include "core/coroutine_controller.h"
#include "core/event_controller.h"
#include "core/event_message.h"
#include "platform/engine/quality_settings.h"
#include "platform/engine/resources.h"
#include "platform/engine/settings_store.h"
#include "platform/ui/canvas.h"
#include "platform/ui/popup.h"
#include "platform/ui/rect_transform.h"
#include "platform/ui/ui_dump.h"
#include "race/content/car_content.h"
#include "services/car_paint_service.h"
#include "services/car_paint_storage_so.h"
#include "support/engine_driver.h"
#include "support/ui_pointer.h"
#include "ui/menus/car_paint_controller.h"
#include "ui/menus/easy_input_locker.h"
#include "ui/menus/garage_menu.h"
#include "ui/menus/ui_car_garage.h"
#include "paint_palette.h"
#include "ui_nodes.h"

namespace {

namespace pe = platform::engine;
namespace pu = platform::ui;
using ui::menus::CarGarage;
using ui::menus::CarPaintController;
using ui::menus::LevelUnlockGarage;
using ::testing::ElementsAre;

// Runs the real garage screen on small tables supplied through MenuContext. Tests tap tiles and
// buttons by node name, step the driver, then check the UI dump, the painted model and the saved
// settings. Build() must come before Open(), and state that the screen reads at its start must be
// set before Build().
class LevelUnlockGarageTest : public ::testing::Test {
 protected:
  test_support::TempFolder data;
  // Config() runs while the fixture is being constructed and reads `data`, so `data` must stay
  // declared above this member. Destruction goes in reverse, so the folder outlives the engine
  // using it.
  test_support::EngineDriver driver{Config()};
  // The playerLevel source reads this through `this` on each call, so a test can raise the level
  // after the screen is built.
  int level = 1;
  // Replaces chance with a counter: calls with n = 3 give 0, 1, 2, 0 and so on, which makes each
  // run repeatable.
  int nextRandom = 0;
  std::shared_ptr<ui::menus::MenuContext> menu = std::make_shared<ui::menus::MenuContext>();
  LevelUnlockGarage screen;

  pe::EngineConfig Config() {
    pe::EngineConfig c;
    c.persistentDataPath = data.Path();
    return c;
  }
  void SetUp() override {
    // Listeners and coroutines live in global controllers, so both are cleared before and after
    // each test to keep one test's callbacks out of the next.
    core::EventController::RemoveAll();
    core::CoroutineController::Reset();
    race::content::RegisterCarContent();
    // Keys 1..6 over the race's models; table colours 0..5; sort ids 0, 1, 1, 2, 3, 4.
    menu->sources.carRows = [] {
      std::vector<ui::menus::CarRow> rows;
      // Keys 2 and 3 share sort id 1 on purpose: the list then shows 3 before 2, so position and
      // key differ and a mix-up of the two would be noticed.
      const int sorts[] = {0, 1, 1, 2, 3, 4};
      for (int k = 1; k <= 6; ++k)
        rows.push_back({k, k - 1, sorts[k - 1], 0, "Name " + std::to_string(k),
                        std::string(race::content::kCarNames[static_cast<std::size_t>(k - 1)])});
      return rows;
    };
    // Cars 2..5 open at levels 2, 3, 5, 6 (the last entry never), paint groups 1 and 2 at 4 and 8.
    menu->sources.experienceRows = [] {
      // Each row is a level, a kind and an id. Car 1 has no row and is open from the start. The
      // last row of a kind does not open its item, so car 6 stays locked at level 7 and paint
      // group 3 at level 9.
      return std::vector<ui::menus::ExperienceRow>{{1, "none", 0}, {2, "car", 2},      {3, "car", 3},
                                                  {4, "carColor", 1}, {5, "car", 4}, {6, "car", 5},
                                                  {7, "car", 6},  {8, "carColor", 2}, {9, "carColor", 3},
                                                  {10, "none", 0}};
    };
    menu->sources.playerLevel = [this] { return level; };
    menu->sources.random = [this](int n) { return nextRandom++ % n; };
    menu->sources.tablesLoaded = [] { return true; };
    menu->sources.hasAttrs = [] { return true; };
    // 12 colours, groups of three; colour i is column 20 + i of the strip.
    menu_test::RegisterPalette(12, 3, 20);
  }
  void TearDown() override {
    core::EventController::RemoveAll();
    core::CoroutineController::Reset();
  }

  void Build() {
    auto* root = pu::RectTransform::Of(pu::Canvas::CreateRoot("Menu"));
    screen = LevelUnlockGarage::Build(root);
    // The context is handed over before the first frames, because the components read their tables
    // when they start.
    ui::menus::HandInMenuContext(root->GetGameObject(), menu);
    driver.Frames(2);  // the components start, the paint list is read
  }
  void Open() {
    screen.Open();
    driver.RunFor(0.6);  // the scroll
  }
  CarGarage& Garage() { return *screen.garage; }

  void TapNode(std::string_view name) { menu_test::TapNode(driver, name); }
  static pe::GameObject* Find(std::string_view name) { return menu_test::FindNode(name); }
  static std::string Line(std::string_view name) { return menu_test::DumpLine(name); }
  static bool Shows(std::string_view name, std::string_view what) {
    return Line(name).find(what) != std::string::npos;
  }
  // The model's body: "closed", or the strip column it is painted with.
  std::string Body() {
    // An empty holder counts as no model, and a model without the paint component is reported
    // apart, so a failed check tells which step is missing.
    pe::GameObject* model = Garage().shownModel.Get();
    if (!model || model->GetTransform()->ChildCount() == 0) return "<no model>";
    auto* paint = model->GetTransform()->GetChild(0)->GetGameObject()->GetComponent<ui::menus::CarBodyPaint>();
    if (!paint) return "<unpainted>";
    if (paint->texture == CarGarage::kClosedCarMat) return "closed";
    // The offset is a fraction of the strip, so it is scaled back to a column; adding 0.5 before
    // the cut rounds a value such as 23.9999 to 24. With the palette starting at column 20, colour
    // 4 reads "24".
    return std::to_string(static_cast<int>(paint->offsetX * services::CarColor::kTextureStrip + 0.5f));
  }
  std::string LastLight() {
    const auto& calls = screen.view->light->Calls();
    return calls.empty() ? "" : calls.back().name;
  }
  // Null while no popup is open. Cell() dereferences it, so check the popup before asking for a
  // cell.
  ui::menus::UiCarPaintPopup* Picker() { return screen.paints->Popup(); }
  ui::menus::UiColorItem* Cell(int i) {
    return Picker()->colorItemsRoot->GetChild(i)->GetGameObject()->GetComponent<ui::menus::UiColorItem>();
  }
  bool PaintButtonShown() { return screen.view->buttons.at(0)->ActiveSelf(); }
  std::string Stored() { return pe::SettingsStore::Current().GetString(CarPaintController::kSettingsKey, "<none>"); }
};

TEST_F(LevelUnlockGarageTest, TilesNamesButtonsAndTheModelFollowTheCarTapped) {
  level = 2;  // car 2 open as well as car 1
  Build();
  Open();
  // List order: keys 1, 3, 2, 4, 5, 6; with no stored choice the first car is shown.
  EXPECT_EQ(Garage().SelectedCarName, "Car Hatch");
  EXPECT_TRUE(Shows("LevelCar1", "selected")) << Line("LevelCar1");
  EXPECT_TRUE(Shows("LevelCar3", "overlay=unavailable"));
  EXPECT_TRUE(Shows("LevelCar2", "overlay=assembled"));
  EXPECT_TRUE(Shows("LevelCarName", "Name 1"));
  EXPECT_TRUE(PaintButtonShown());
  EXPECT_EQ(Body(), "20") << "car 1's table colour 0";
  // The garage shortens the shadow distance to 10 while it is open; the end of the test checks
  // that closing puts it at 100.
  EXPECT_FLOAT_EQ(pe::QualitySettings::ShadowDistance(), 10);

  // `chosen` is the car kept as the player's choice, which can differ from the tile tapped: a
  // locked car is shown and framed but does not replace the choice.
  struct Case {
    const char* tile;
    const char* label;  // the name label shown
    const char* text;
    bool buttons;
    const char* light;
    const char* body;
    const char* chosen;
  };
  const Case cases[] = {
      {"LevelCar3", "LevelCarNameLocked", "Name 3", false, "LightOff", "closed", "Car Hatch"},
      {"LevelCar2", "LevelCarName", "Name 2", true, "LightOn", "21", "Car Coupe"},
      {"LevelCar6", "LevelCarNameLocked", "Name 6", false, "LightOff", "closed", "Car Coupe"},
  };
  // The cases build on each other and must keep their order: the last expects "Car Coupe" because
  // the second chose it, and the locked car 6 tapped afterwards leaves it in place.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.tile);
    TapNode(c.tile);
    EXPECT_TRUE(Shows(c.label, c.text)) << Line(c.label);
    EXPECT_EQ(PaintButtonShown(), c.buttons);
    EXPECT_EQ(LastLight(), c.light);
    EXPECT_EQ(Body(), c.body);
    EXPECT_EQ(Garage().SelectedCarName, c.chosen);
    EXPECT_TRUE(Shows(c.tile, "selected")) << "the frame follows the tap";
  }

  // Closing keeps the last available car tapped.
  TapNode("LevelGarageClose");
  EXPECT_EQ(pe::SettingsStore::Current().GetString("carName", ""), "Car Coupe");
  EXPECT_EQ(pe::SettingsStore::Current().GetInt("carId", 0), 2);
  EXPECT_FLOAT_EQ(pe::QualitySettings::ShadowDistance(), 100);
  EXPECT_FALSE(Garage().state);
}

TEST_F(LevelUnlockGarageTest, PaintPopupPreviewsSavesPerCarAndRevertsWhenClosed) {
  level = 4;  // groups 0 and 1 open; group 2's entry is not the last, but level 8 is not reached
  Build();
  EXPECT_EQ(Stored(), "{\"carPaintData\":[]}") << "the first start stores an empty list";
  Open();
  TapNode("LevelPaintButton");
  driver.RunFor(0.5);
  ASSERT_NE(Picker(), nullptr);
  EXPECT_FALSE(PaintButtonShown()) << "the garage buttons wait behind the popup";
  ASSERT_EQ(Picker()->colorItemsRoot->ChildCount(), 12);
  EXPECT_TRUE(Cell(0)->IsSelected() && Cell(0)->IsSaved()) << "the car's table colour";
  // Groups hold three colours, so colour 5 is in group 1, open at level 4, and colour 6 is the
  // first of group 2, which needs level 8.
  EXPECT_TRUE(Cell(5)->avaliable->ActiveSelf());
  EXPECT_TRUE(Cell(6)->unavaliable->ActiveSelf()) << "group 2 is locked";

  TapNode("Color4");
  EXPECT_EQ(Body(), "24");
  EXPECT_TRUE(Cell(4)->IsSelected());
  TapNode("PaintSaveButton");
  driver.RunFor(0.5);
  EXPECT_EQ(Picker(), nullptr);
  EXPECT_TRUE(PaintButtonShown());
  EXPECT_EQ(Stored(), "{\"carPaintData\":[{\"carId\":1,\"colorId\":4}]}");
  EXPECT_TRUE(Shows("LevelCar1", "tint=4")) << Line("LevelCar1");
  EXPECT_EQ(Body(), "24");

  // Another car keeps its own paint.
  level = 4;
  Garage().GetCarById(2)->avaliable = true;
  TapNode("LevelCar2");
  // Car 2 has no saved paint, so it shows its table colour 1, column 21, and not the colour just
  // saved for car 1.
  EXPECT_EQ(Body(), "21");
  TapNode("LevelPaintButton");
  driver.RunFor(0.5);
  TapNode("Color7");
  EXPECT_EQ(Body(), "27") << "a locked colour still previews";
  TapNode("PaintSaveButton");
  driver.RunFor(0.5);
  EXPECT_NE(Picker(), nullptr) << "a locked colour is not kept";
  // Colour 2 is open and could be saved, so the return to column 21 below comes from closing
  // without a save and not from a lock.
  TapNode("Color2");
  test_support::Tap(driver, {5, 5});  // beside the panel
  driver.RunFor(0.5);
  EXPECT_EQ(Picker(), nullptr);
  EXPECT_EQ(Body(), "21") << "closing without a save puts the kept colour back";
  EXPECT_TRUE(PaintButtonShown());
  // Neither the refused save nor the abandoned preview may add an entry for car 2.
  EXPECT_EQ(Stored(), "{\"carPaintData\":[{\"carId\":1,\"colorId\":4}]}");
  TapNode("LevelCar1");
  EXPECT_EQ(Body(), "24");
}

TEST_F(LevelUnlockGarageTest, AGroupJustUnlockedShowsLockedForASecondThenPlaysItsUnlock) {
  level = 4;
  Build();
  Open();
  // The group is announced before the popup opens. Opening it uses up the notice: the warning goes
  // away and openedGroup returns to 0, so a later opening would not play the unlock again.
  screen.paints->OnPaintOpened(1);
  screen.paints->OnPaintOpened();
  EXPECT_TRUE(screen.paints->newPaintWarning->ActiveSelf());
  TapNode("LevelPaintButton");
  driver.RunFor(0.5);
  ASSERT_NE(Picker(), nullptr);
  EXPECT_FALSE(screen.paints->newPaintWarning->ActiveSelf());
  EXPECT_EQ(screen.paints->openedGroup, 0) << "told once";
  // Colour 3 is the first of group 1, which level 4 has already opened, so the locked look here
  // comes from the delay and not from the level.
  EXPECT_TRUE(Cell(3)->unavaliable->ActiveSelf()) << "group 1 waits a second";
  EXPECT_TRUE(Cell(0)->avaliable->ActiveSelf());
  // Together with the earlier 0.5 s this makes 1.1 s, just past the one-second wait. The unlock
  // effect must play on the new group's cell and not on colour 0, which was open before.
  driver.RunFor(0.6);
  EXPECT_TRUE(Cell(3)->avaliable->ActiveSelf());
  EXPECT_TRUE(Cell(3)->unlockAnim->ActiveSelf());
  EXPECT_FALSE(Cell(0)->unlockAnim->ActiveSelf());
}

TEST_F(LevelUnlockGarageTest, ThePaintListOpensGroupsByLevelAndRecoversAnUnreadableDocument) {
  struct Case {
    int level;
    std::vector<bool> open;  // by group 0..3
  };
  const Case cases[] = {
      {1, {true, false, false, false}},
      {4, {true, true, false, false}},
      {9, {true, true, true, false}},  // the last entry (group 3) never opens
  };
  // Written before Build(), because the saved list is read when the components start. An
  // unreadable document is replaced by an empty list instead of stopping the screen.
  pe::SettingsStore::Current().SetString(CarPaintController::kSettingsKey, "{not json");
  Build();
  EXPECT_EQ(Stored(), "{\"carPaintData\":[]}");
  for (const Case& c : cases) {
    level = c.level;
    // The list is built once and then kept, so the flag is cleared to make the user-info event
    // build it again for the new level.
    screen.paints->built = false;
    core::EventController::Invoke(core::EventMessage::OnUpdateUserInfo);
    // An assertion that stops the test, since the loop below indexes up to entry 9. Entries 0, 3,
    // 6 and 9 are the first colours of groups 0 to 3.
    ASSERT_EQ(screen.paints->carPaints.size(), 12u);
    for (int g = 0; g < 4; ++g)
      EXPECT_EQ(screen.paints->carPaints[static_cast<std::size_t>(3 * g)].available, c.open[static_cast<std::size_t>(g)])
          << "level " << c.level << " group " << g;
  }
  EXPECT_EQ(screen.paints->GetColorById(99)->colorInd, 0) << "an unknown id gives the first entry";
}

TEST_F(LevelUnlockGarageTest, AnOpenedCarRunsTheRouletteWithTheInputLockedThenShowsItUnlocked) {
  level = 1;
  Build();
  // Availability is recorded at level 1, while cars 2 and 3 are still locked. Raising the level
  // first would record them as open and leave no change for the roulette to show.
  Garage().CreateCarAvailabilityArray();
  level = 3;  // cars 2 and 3 reached
  Garage().OnCarOpened(3);
  Open();
  auto* locker = core::MonoSingleton<ui::menus::EasyInputLocker>::Instance();
  EXPECT_TRUE(locker->IsLocked());
  EXPECT_FALSE(Garage().GetCarById(3)->avaliable) << "locked again until the roulette ends";
  // Open() has already run 0.6 s, so this reaches about 1.6 s, past the scroll and the one-second
  // wait. The cleared flag shows that the pending opening has been taken up.
  driver.RunFor(1.0);
  EXPECT_FALSE(Garage().hasCarOpened) << "the roulette began a second after the scroll";
  // Ten draws over the locked cars near it, never the same twice in a row.
  driver.RunFor(3.0);
  // Ten draws plus the final stop on the opened car make 11 positions. The size is asserted first
  // because the loop indexes into the list.
  ASSERT_EQ(Garage().shownPositions.size(), 11u);
  // Stops at the tenth draw: the final stop is fixed on car 3 and may equal the draw before it, so
  // that pair is left out.
  for (std::size_t i = 1; i < 10; ++i) EXPECT_NE(Garage().shownPositions[i], Garage().shownPositions[i - 1]);
  // Positions are list indexes and not car keys. The order is 1, 3, 2, 4, 5, 6, so car 3 has index
  // 1.
  EXPECT_EQ(Garage().shownPositions.back(), 1) << "car 3 is second in the list";
  EXPECT_TRUE(Shows("LevelCar3", "selected"));
  EXPECT_TRUE(Garage().GetCarById(3)->avaliable);
  // The opening: effect, repaint, light and the input back.
  driver.RunFor(2.0);
  EXPECT_TRUE(Garage().FX->IsPlaying());
  EXPECT_EQ(Body(), "22") << "car 3's table colour 2, no longer closed";
  EXPECT_EQ(LastLight(), "LightSwitchOn");
  EXPECT_FALSE(locker->IsLocked());
  EXPECT_TRUE(Shows("LevelCarName", "Name 3"));
  EXPECT_TRUE(PaintButtonShown());
}

}  // namespace
