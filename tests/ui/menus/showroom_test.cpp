/*
 * Starts the real menu scene under the engine driver and checks the showroom behind it: the
 * displayed car and its paint, the cached backdrops, the camera and the input blocker. The fixture
 * stocks the garage with a single car before the menu starts, because the showroom takes its first
 * car from there. Tests then alter that shared garage data or tap tabs, run enough time for
 * coroutines and easing to end, and read the result from the live scene objects.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "core/coroutine_controller.h"
#include "platform/engine/input.h"
#include "platform/ui/canvas.h"
#include "ui/menus/easy_input_locker.h"
#include "main_scene_fixture.h"
#include "paint_palette.h"
#include "platform/engine/resources.h"
#include "race/content/car_content.h"
#include "services/car_paint_storage_so.h"
#include "ui/menus/garage_menu.h"
#include "ui/menus/temp_scene.h"
#include "ui/menus/temp_scene_camera_controller.h"

namespace menu_test {
namespace {

using ui::menus::CarData;
using ui::menus::TempSceneCarController;
using ui::menus::TempSceneManager;

class ShowroomTest : public MainSceneFixture {
 protected:
  void SetUp() override {
    MainSceneFixture::SetUp();
    race::content::RegisterCarContent();
    RegisterPalette(24, 24, 1);
    auto car = std::make_shared<CarData>();
    car->id = 11;
    car->stringId = "Car Hatch";
    car->currentColorId = 4;
    car->state = ui::menus::CarState::Default;
    garage->cars = {car};
  }
  TempSceneCarController& Display() { return *pe::Object::FindObjectOfType<TempSceneCarController>(true); }
  // Gives the paint offset as text, so a missing model or paint component shows up as a readable
  // mismatch. The paint is looked for on the model's first child, so a model needs at least one.
  std::string Paint() {
    auto* model = Display().car.Get();
    if (!model) return "<no car>";
    auto* p = model->GetTransform()->GetChild(0)->GetGameObject()->GetComponent<ui::menus::CarBodyPaint>();
    if (!p) return "<unpainted>";
    char text[16];
    std::snprintf(text, sizeof text, "%.4f", p->offsetX);
    return text;
  }
  // SetCar is a coroutine; the 0.6 seconds let it finish before the caller looks at the result.
  void SetCar(const std::string& name) {
    core::CoroutineController::StartCoroutine(Display().SetCar(name), "SetTempCar");
    driver.RunFor(0.6);
  }
};

TEST_F(ShowroomTest, TheSelectedCarStandsPaintedAndChangesOnlyWhenItsNameDoes) {
  StartMenu(0);
  driver.RunFor(2.0);
  ASSERT_TRUE(Display().car);
  EXPECT_EQ(Display().currentCar, "Car Hatch");
  EXPECT_EQ(Paint(), "0.1553");  // paint 4 is strip column 5
  // Kept to tell a repaint from a reload: the same pointer later means the model was not replaced.
  pe::GameObject* shown = Display().car.Get();

  garage->cars[0]->currentColorId = 9;
  SetCar("Car Hatch");
  EXPECT_EQ(Display().car.Get(), shown);  // repainted, not reloaded
  // Paint 9 is strip column 10, twice column 5, so the offset doubles: 2 x 0.1553 = 0.3106.
  EXPECT_EQ(Paint(), "0.3106");

  SetCar("Car Nowhere");  // no such model: the shown car stays
  EXPECT_EQ(Display().car.Get(), shown);
  SetCar("");
  EXPECT_EQ(Display().currentCar, "Car Hatch");

  garage->cars[0]->stringId = "Car GT";
  SetCar("Car GT");
  EXPECT_EQ(Display().currentCar, "Car GT");
  EXPECT_NE(Display().car.Get(), shown);
  // Nothing selected any more: no paint, no fault.
  garage->cars.clear();
  // The model comes from the name passed in and the paint from the garage's data, so the car still
  // changes while its paint is missing.
  SetCar("Car Rally");
  EXPECT_EQ(Display().currentCar, "Car Rally");
  EXPECT_EQ(Paint(), "<unpainted>");
}

TEST_F(ShowroomTest, BackdropsAreCachedAndOnlyTheNewestIsShown) {
  StartMenu(0);
  driver.RunFor(1.5);
  // A reference to the manager's own list, so later sizes are seen without fetching it again.
  auto& cache = Menu().manager->tempSceneCachedTracks;
  ASSERT_EQ(cache.size(), 1u);
  EXPECT_EQ(cache[0]->Name(), "Default");
  EXPECT_FLOAT_EQ(cache[0]->GetTransform()->Position().z, 128.7f);
  // Each change adds one backdrop to the first: 1 + 3 = 4. The older ones stay in the list,
  // switched off.
  for (int i = 0; i < 3; ++i) TempSceneManager::Instance()->ChangeVisual();
  ASSERT_EQ(cache.size(), 4u);
  int active = 0;
  for (auto& go : cache) active += go->ActiveSelf();
  EXPECT_EQ(active, 1);
  EXPECT_TRUE(cache.back()->ActiveSelf());
  EXPECT_FLOAT_EQ(TempSceneManager::BackdropPosition("Variant2").z, 80.7f);
  EXPECT_FLOAT_EQ(TempSceneManager::BackdropPosition("Default").z, 128.7f);

  // A second load of the showroom finds its backdrop in the cache.
  pe::SceneManager::LoadScene("TempScene");
  driver.RunFor(0.2);
  EXPECT_EQ(cache.size(), 4u);
}

TEST_F(ShowroomTest, ProfileThenGarageWithinTheDelayKeepsTheShowroomOn) {
  StartMenu(0);
  driver.RunFor(1.5);
  auto* camera = ui::menus::TempSceneCameraController::Instance();
  TapNode("ProfileTab");
  driver.RunFor(0.5);
  TapNode("GarageTab");
  // Runs on long enough for a switch-off left pending by the profile tab to show itself.
  driver.RunFor(1.0);
  EXPECT_TRUE(camera->CameraEnabled());
  EXPECT_NE(pe::Object::FindObjectOfType<ui::menus::TempSceneCar>(), nullptr);
}

// A tap steps the showroom's camera in, a secondary press steps it out, each
// easing to its step's field of view; the steps stop at both ends.
TEST_F(ShowroomTest, TheCameraZoomsInOnAPressAndOutOnASecondaryPress) {
  StartMenu(0);
  driver.RunFor(1.5);
  auto* zoom = pe::Object::FindObjectOfType<ui::menus::LerpCameraZoom>();
  ASSERT_NE(zoom, nullptr);
  // The button is held for one frame so the press is seen, then three seconds let the easing come
  // within the tolerance of 0.05.
  auto press = [this](int button) {
    pe::Input::FeedPointer(button, true);
    driver.Frame();
    pe::Input::FeedPointer(button, false);
    driver.RunFor(3.0);
  };
  // The field of view is 45 - 15 x step, so steps 0, 1 and 2 give 45, 30 and 15. The third and
  // sixth presses repeat the row before them because the zoom is already at its end.
  const struct {
    int button;
    int step;
    float fov;
  } presses[] = {{0, 1, 30}, {0, 2, 15}, {0, 2, 15}, {1, 1, 30}, {1, 0, 45}, {1, 0, 45}};
  for (const auto& p : presses) {
    press(p.button);
    EXPECT_EQ(zoom->FOVpos, p.step);
    EXPECT_NEAR(zoom->fieldOfView, p.fov, 0.05f);
  }
}

// The input blocker belongs to its locker: the showroom that made the locker
// goes with every race, and the blocker with it; three races leave one.
TEST_F(ShowroomTest, TheInputBlockerLivesAndDiesWithItsLocker) {
  // An empty scene is enough here: loading it takes the showroom away without running a race.
  pe::SceneManager::RegisterScene("RaceScene", 4, [](const pe::Scene&) {});
  StartMenu(0);
  driver.RunFor(1.5);
  auto blockers = [] {
    int n = 0;
    for (auto* c : pe::Object::FindObjectsOfType<pu::Canvas>()) n += c->GetGameObject()->Name() == "InputLocker";
    return n;
  };
  for (int race = 0; race < 3; ++race) {
    // Fetched again on each pass, since the locker of the pass before went with its scene.
    auto* locker = core::MonoSingleton<ui::menus::EasyInputLocker>::Instance();
    locker->LockInput();
    locker->UnlockInput();
    EXPECT_EQ(blockers(), 1) << "race " << race;
    pe::SceneManager::LoadScene("RaceScene");
    driver.Frame();
    pe::SceneManager::LoadScene("TempScene");
    driver.RunFor(0.5);
  }
  // Nothing has locked input since the last load, so no blocker at all is also right; the next
  // lock must bring it to exactly one.
  EXPECT_LE(blockers(), 1);
  auto* locker = core::MonoSingleton<ui::menus::EasyInputLocker>::Instance();
  locker->LockInput();
  EXPECT_EQ(blockers(), 1);
  EXPECT_TRUE(locker->IsLocked());
}

}  // namespace
}  // namespace menu_test
