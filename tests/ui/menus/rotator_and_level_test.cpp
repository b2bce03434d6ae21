// The showroom's drag rotator, the level handler and the spare level-up view.

#include <gtest/gtest.h>

#include <cmath>

#include "main_scene_fixture.h"
#include "platform/engine/input.h"
#include "platform/engine/quaternion.h"
#include "platform/ui/button.h"
#include "platform/ui/canvas.h"
#include "platform/ui/image.h"
#include "platform/ui/popup.h"
#include "ui/menus/level_up_handler.h"
#include "ui/menus/object_rotator.h"

namespace menu_test {
namespace {

using platform::engine::Input;

// Degrees turned about the world's up axis from +z, in (-180, 180].
float Yaw(pe::GameObject* go) {
  // Taken from the car's position, not its own rotation, since the rotator carries it around the
  // origin. A car on +z reads 0 and one on +x reads 90.
  const pe::Vector3 p = go->GetTransform()->Position();
  return std::atan2(p.x, p.z) * 180.0f / 3.14159265f;
}

class ObjectRotatorTest : public ::testing::Test {
 protected:
  // Must stay declared above driver: members are built in order of declaration, and driver's
  // initializer calls Config(), which reads data.Path().
  test_support::TempFolder data;
  test_support::EngineDriver driver{Config()};
  pe::EngineConfig Config() {
    pe::EngineConfig c;
    c.persistentDataPath = data.Path();
    return c;
  }
  void SetUp() override {
    // A UI button at the screen's bottom-left; the rest of the screen is the 3D view.
    auto* canvas = pu::RectTransform::Of(pu::Canvas::CreateRoot("Menu"));
    pe::GameObject* button = pu::CreateNode("Button", canvas, {200, 200});
    // Offsets run from the centre of the 1080 by 1920 screen, so the button is centred on (100,
    // 100) and covers 0 to 200 both ways. Drags from (700, 1200) miss it.
    pu::RectTransform::Of(button)->SetAnchoredPosition({-440, -860});
    button->AddComponent<pu::Image>();
    button->AddComponent<pu::UIButton>();
    car = pe::GameObject::Create("Car");
    // Ten units out gives the orbit a radius to measure, and the height of 2 shows that the
    // rotator pulls the model down to 0 in the first frame.
    car->GetTransform()->SetPosition({0, 2, 10});
    rotator = car->AddComponent<ObjectRotatorT>();
    driver.Frame();
  }
  using ObjectRotatorT = ui::menus::ObjectRotator;
  // Presses for one frame, then moves in equal steps, one a frame, so it takes frames + 1 frames
  // in all. The pointer is left down; Release must follow to end the drag.
  void Drag(pe::Vector2 from, float dx, int frames) {
    Input::FeedPointerPosition(from);
    Input::FeedPointer(0, true);
    driver.Frame();
    for (int i = 1; i <= frames; ++i) {
      Input::FeedPointerPosition({from.x + dx * static_cast<float>(i) / static_cast<float>(frames), from.y});
      driver.Frame();
    }
  }
  // Runs a frame after lifting the pointer so that the rotator sees the release.
  void Release() {
    Input::FeedPointer(0, false);
    driver.Frame();
  }
  pe::GameObject* car = nullptr;
  ObjectRotatorT* rotator = nullptr;
};

TEST_F(ObjectRotatorTest, SpinsIdlyAboutTheOriginAndKeepsTheModelOnTheGround) {
  EXPECT_FLOAT_EQ(car->GetTransform()->Position().y, 0.0f) << "held at height 0";
  const float before = Yaw(car);
  driver.RunFor(1.0);
  EXPECT_NEAR(Yaw(car) - before, -20.0f, 0.5f) << "20 degrees a second, clockwise seen from above";
  const pe::Vector3 p = car->GetTransform()->Position();
  EXPECT_NEAR(std::sqrt(p.x * p.x + p.z * p.z), 10.0f, 1e-3f) << "about the origin";
}

TEST_F(ObjectRotatorTest, ADragTurnsItByHandAndAFlingDiesAway) {
  const float before = Yaw(car);
  Drag({700, 1200}, 100, 10);  // 100 pixels to the right
  EXPECT_TRUE(rotator->drag);
  EXPECT_NEAR(Yaw(car) - before, -25.0f, 0.01f) << "a quarter degree a pixel, no idle spin while held";
  // The last step was 10 pixels in one frame: 2.5 degrees, or 150 degrees a second at 60 frames a
  // second.
  EXPECT_NEAR(rotator->userRotSpeedLast, 10.0f * 0.25f * 60.0f, 0.5f);
  Release();
  EXPECT_FALSE(rotator->drag);
  const float fling = rotator->userRotSpeedLast;
  driver.Frames(10);
  // From 150, ten frames at 0.95 leave about 90.
  EXPECT_NEAR(rotator->userRotSpeedLast, fling * std::pow(0.95f, 10.0f), 0.5f) << "5 % less a frame";

  // Held still before the release: no fling.
  Drag({700, 1200}, 50, 5);
  // A frame with the pointer down but not moving brings the measured speed to zero, so there is
  // nothing left to carry on after the release.
  driver.Frame();
  Release();
  EXPECT_NEAR(rotator->userRotSpeedLast, 0.0f, 1e-4f);
  rotator->onStart();
  EXPECT_EQ(rotator->userRotSpeedLast, 0.0f);
}

TEST_F(ObjectRotatorTest, ADragThatStartsOnTheUiDoesNotTurnIt) {
  const float before = Yaw(car);
  Drag({100, 100}, 200, 10);  // from the button
  EXPECT_FALSE(rotator->drag);
  Release();
  // The press, ten moves and the release make 12 frames, a fifth of a second, so the idle spin
  // accounts for 4 degrees. Had the drag counted, 200 pixels would have added 50.
  EXPECT_NEAR(Yaw(car) - before, -20.0f * 12.0f / 60.0f, 0.2f) << "only the idle spin";
}

class LevelHandlerTest : public MainSceneFixture {};

TEST_F(LevelHandlerTest, TheLastLevelSeenIsKeptOnEveryPlayerUpdate) {
  StartMenu(0);
  driver.RunFor(1.2);
  // Starts from a known 0, whatever the menu's start may have stored. The default of -1 in the
  // checks tells this 0 from a missing key.
  core::PlayerPrefsHelper::SetInt("level", 0);
  core::EventController::Invoke(core::EventMessage::OnUpdateUserInfo);
  EXPECT_EQ(core::PlayerPrefsHelper::GetInt("level", -1), 0) << "no attributes yet: nothing written";
  character->Attrs().SetLevel(7);
  core::EventController::Invoke(core::EventMessage::OnUpdateUserInfo);
  EXPECT_EQ(core::PlayerPrefsHelper::GetInt("level", -1), 7);
}

TEST(UiLevelUpPopupTest, TheCloseButtonHidesThePopupItSitsOn) {
  test_support::TempFolder data;
  pe::EngineConfig config;
  config.persistentDataPath = data.Path();
  test_support::EngineDriver driver(config);
  // The builder sets the view's label and close button while the popup is being made, and it has
  // to be registered before GetPopup asks for the name.
  pu::PopupDatabase::Register("SpareLevelUp", [](pe::GameObject& root) {
    auto* content = pu::RectTransform::Of(root.GetComponent<pu::Popup>()->Container());
    auto* view = root.AddComponent<ui::menus::UiLevelUpPopup>();
    view->levelText = pu::CreateNode("Level", content, {300, 80})->AddComponent<pu::Label>();
    pe::GameObject* close = pu::CreateNode("Close", content, {200, 100});
    pu::RectTransform::Of(close)->SetAnchoredPosition({0, -300});
    close->AddComponent<pu::Image>();
    view->closeButton = close->AddComponent<pu::UIButton>();
  });
  // The popup is destroyed once hidden, so a weak reference is kept: it turns false at the end,
  // where a plain pointer would dangle.
  pe::WeakRef<pu::Popup> popup(pu::Popup::GetPopup("SpareLevelUp"));
  ASSERT_TRUE(popup);
  popup->Show();
  driver.RunFor(0.5);
  auto* view = popup->GetGameObject()->GetComponent<ui::menus::UiLevelUpPopup>();
  view->SetLevelText("12");
  EXPECT_EQ(view->levelText->Text(), "12");
  // The tap point is the centre of the button's actual rectangle, so the test does not depend on
  // where the popup's layout puts it.
  pe::Rect r = pu::RectTransform::Of(view->closeButton->GetGameObject())->WorldRect();
  test_support::Tap(driver, {r.x + r.width / 2, r.y + r.height / 2});
  driver.RunFor(0.5);
  EXPECT_FALSE(popup) << "hidden and gone";
}

}  // namespace
}  // namespace menu_test
