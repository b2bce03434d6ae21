/*
 * Exercises the small menu widgets one by one on a bare canvas, without loading the menu. Each
 * test builds its nodes, adds the widget, runs a frame so that it starts, then feeds pointer input
 * or calls it directly and lets time pass before checking. The paged scroller has its own fixture
 * on top of the common one, and its tests must call Build before they touch the scroller.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/engine/engine.h"
#include "platform/engine/input.h"
#include "platform/engine/log.h"
#include "platform/ui/button.h"
#include "platform/ui/canvas.h"
#include "platform/ui/image.h"
#include "platform/ui/ui_events.h"
#include "support/engine_driver.h"
#include "support/ui_pointer.h"
#include "ui/menus/animation_event_actions.h"
#include "ui/menus/easy_input_locker.h"
#include "ui/menus/scroll_rect_ext.h"
#include "ui/menus/small_widgets.h"
#include "ui/menus/utils.h"
#include "platform/engine/random.h"
#include "platform/engine/transform.h"

namespace {

namespace pe = platform::engine;
namespace pu = platform::ui;
using pe::Vector2;
using ui::menus::EasyInputLocker;

class WidgetsTest : public ::testing::Test {
 protected:
  // Declared before root because members are initialised in order: the driver is set up by the
  // time the canvas is created.
  test_support::EngineDriver driver;
  pu::RectTransform* root = pu::RectTransform::Of(pu::Canvas::CreateRoot("Canvas"));

  pu::RectTransform* Node(const std::string& name, pu::RectTransform* parent, Vector2 size) {
    return pu::RectTransform::Of(pu::CreateNode(name, parent, size));
  }
};

TEST_F(WidgetsTest, OneUnlockFreesInputLockedTwice) {
  auto* b = Node("Start", root, {400, 200});
  // The Image gives the node something for the pointer to hit. With no position set, the node lies
  // around (540, 960), where the taps land.
  b->GetGameObject()->AddComponent<pu::Image>();
  int clicks = 0;
  b->GetGameObject()->AddComponent<pu::Button>()->onClick.AddListener([&] { ++clicks; });
  driver.Frame();

  pe::LogCapture log;
  auto* locker = core::MonoSingleton<EasyInputLocker>::Instance();
  locker->LockInput();
  // The lock is a state and not a count, so this second call needs no unlock of its own.
  locker->LockInput();
  test_support::Tap(driver, {540, 960});
  EXPECT_EQ(clicks, 0);
  EXPECT_TRUE(log.Contains("Lock "));
  locker->UnlockInput();
  EXPECT_FALSE(locker->IsLocked());
  EXPECT_TRUE(log.Contains("Unlock "));
  test_support::Tap(driver, {540, 960});
  EXPECT_EQ(clicks, 1);
}

TEST_F(WidgetsTest, PointerOverUiCountsOnlyTheUiLayer) {
  auto* panel = Node("Panel", root, {400, 400});
  panel->GetGameObject()->AddComponent<pu::Image>();
  pe::Input::FeedPointerPosition({540, 960});
  driver.Frame();
  EXPECT_TRUE(ui::menus::Utils::IsPointerOverUIObject());
  // No frame runs between this and the check, so the layer is read at the moment of the question.
  panel->GetGameObject()->SetLayer(0);
  EXPECT_FALSE(ui::menus::Utils::IsPointerOverUIObject());
  pe::Input::FeedPointerPosition({5, 5});
  driver.Frame();
  // Back on the UI layer, so only the pointer's place in the corner, outside the 400-unit panel,
  // can make the answer false.
  panel->GetGameObject()->SetLayer(pu::kUiLayer);
  EXPECT_FALSE(ui::menus::Utils::IsPointerOverUIObject());
}

TEST_F(WidgetsTest, AnimationEventsSendUiEventsWhileEnabledAndActOnTheirObject) {
  auto* go = Node("Item", root, {10, 10})->GetGameObject();
  auto* animator = go->AddComponent<pu::Animator>();
  auto* actions = go->AddComponent<ui::menus::AnimationEventActions>();
  std::vector<std::string> heard;
  auto c = pu::GameEvents::ListenAll([&](const std::string& n) { heard.push_back(n); });
  animator->FireEvent("SendEvent", "ChangePrize");
  // This switch holds back only SendEvent. It stays off for the rest of the test, and the disable
  // and destroy actions still work.
  actions->eventEnabled = false;
  animator->FireEvent("SendEvent", "OnShowPrize");
  EXPECT_EQ(heard, std::vector<std::string>{"ChangePrize"});
  animator->FireEvent("DisableAnimator");
  EXPECT_FALSE(animator->Enabled());
  animator->FireEvent("DisableObject");
  EXPECT_FALSE(go->ActiveSelf());
  // The object is gone after the next frame, so a plain pointer could not be asked; the weak
  // reference can.
  pe::WeakRef<pe::GameObject> weak(go);
  actions->DestroyObject();
  driver.Frame();
  EXPECT_FALSE(weak.IsAlive());
}

// Three 300-unit pages with spacing 20 in a 300-unit view.
class PagedTest : public WidgetsTest {
 protected:
  ui::menus::ScrollRectExt* scroll = nullptr;
  std::vector<int> switched;

  void Build(int selectionImages = 3) {
    auto* view = Node("Pages", root, {300, 400});
    view->GetGameObject()->AddComponent<pu::Image>();
    scroll = view->GetGameObject()->AddComponent<ui::menus::ScrollRectExt>();
    scroll->vertical = false;
    scroll->inertia = false;
    scroll->useSnap = true;
    // Together with the page width this makes the step between pages: 300 + 20 = 320.
    scroll->spacing = 20;
    auto* content = Node("Content", view, {0, 400});
    for (int i = 0; i < 3; ++i) Node("Page" + std::to_string(i), content, {300, 400});
    scroll->SetContent(content);
    // The marks hang under the root and not under the content, so they are not taken for pages.
    for (int i = 0; i < selectionImages; ++i)
      scroll->selectedPages.emplace_back(Node("Dot" + std::to_string(i), root, {10, 10})->GetGameObject()->AddComponent<pu::Image>());
    // Added before the first frame, so reports made while starting or by SetPage are recorded too;
    // a test that counts reports clears the list first.
    scroll->OnPageSwitched.AddListener([this](int p) { switched.push_back(p); });
    driver.Frame();  // starts
  }
  void Settle() { driver.RunFor(1.5); }
};

TEST_F(PagedTest, PagesSitOnePageApartAndSwipesSnapByTheirSpeedAndLength) {
  Build();
  ASSERT_EQ(scroll->PageCount(), 3);
  // These are positions of the content, not of the pages: 320 x (1 - page). The content moves
  // right to show page 0 and left to show page 2.
  EXPECT_EQ(scroll->PagePositions(), (std::vector<Vector2>{{320, 0}, {0, 0}, {-320, 0}}));
  EXPECT_EQ(scroll->Content()->AnchoredPosition(), (Vector2{320, 0}));

  // The first swipe runs at 150 / 0.2 = 750 units a second and turns the page by speed. The second
  // runs at 300, and its 150 units are under half a step (160), so it falls back to page 0. The
  // third covers 360 units, 40 past page 1 and far from page 2.
  struct Case {
    const char* what;
    float distance;
    double seconds;
    int page;
  } cases[] = {
      {"a fast short swipe turns one page", 150, 0.2, 1},
      {"a slow drag snaps to the nearest page", 150, 0.5, 0},
      {"a swipe of a page or more snaps to the nearest", 360, 0.2, 1},
  };
  for (const Case& c : cases) {
    // The case before may have ended on another page, and the distances only make sense from page
    // 0.
    scroll->SetPage(0);
    driver.Frame();
    const int steps = 10;
    // The time is split over the steps plus one, so the whole drag lasts about c.seconds whatever
    // the number of steps.
    test_support::Drag(driver, {680, 960}, {680 - c.distance, 960}, steps, c.seconds / (steps + 1));
    Settle();
    EXPECT_EQ(scroll->CurrentPage(), c.page) << c.what;
    EXPECT_EQ(scroll->Content()->AnchoredPosition(), scroll->PagePositions()[c.page]) << c.what;
  }
}

TEST_F(PagedTest, NextOnTheLastPageStaysAndStillReports) {
  Build();
  int ends = 0;
  scroll->OnLerpEndEvent.AddListener([&] { ++ends; });
  scroll->SetPage(2);
  switched.clear();
  scroll->NextScreen();
  // Checked before any frame runs: the switch is reported when the easing is asked for, not when
  // it ends.
  EXPECT_EQ(switched, std::vector<int>{2});
  Settle();
  EXPECT_EQ(scroll->CurrentPage(), 2);
  // The end is reported even though the content already stood on page 2 and had no way to go.
  EXPECT_EQ(ends, 1);
  EXPECT_TRUE(scroll->selectedPages[2]->Enabled());
  EXPECT_FALSE(scroll->selectedPages[0]->Enabled());
}

TEST_F(PagedTest, SelectionMarksNeedOneImagePerPage) {
  // Set up before Build, because the complaint about the two marks for three pages is logged in
  // there.
  pe::LogCapture log;
  Build(2);
  EXPECT_TRUE(log.Contains("Different count of pages and selection icons"));
  scroll->LerpToPage(1);
  Settle();
  for (auto& img : scroll->selectedPages) EXPECT_TRUE(img->Enabled());  // left as they were
}

TEST_F(WidgetsTest, CarouselEasesTheNearestItemToTheCentreAndWrapsFarOnes) {
  auto* panel = Node("Panel", root, {100, 100});
  auto* snap = panel->GetGameObject()->AddComponent<ui::menus::ScrollRectSnap_CS>();
  for (int i = 0; i < 5; ++i) {
    auto* item = Node("Item" + std::to_string(i), panel, {200, 200});
    item->SetAnchoredPosition({300.0f * i, 0});
    snap->bttn.emplace_back(item);
  }
  snap->panel = pe::WeakRef<pu::RectTransform>(panel);
  snap->center = pe::WeakRef<pu::RectTransform>(Node("Centre", root, {10, 10}));
  // Items, panel and centre are all in place before the first frame starts the carousel.
  driver.Frame();

  snap->StartDrag();
  panel->SetAnchoredX(-650);  // item 2 is 50 from the centre
  driver.Frame();
  EXPECT_FLOAT_EQ(panel->AnchoredPosition().x, -650);  // no easing while dragged
  // Item 2 lies at 600 on the panel, so letting go eases the panel from -650 to -600, which
  // centres it.
  snap->EndDrag();
  driver.RunFor(3.0);
  EXPECT_EQ(snap->MinButtonNum(), 2);
  EXPECT_NEAR(panel->AnchoredPosition().x, -600, 0.5f);

  snap->StartDrag();
  panel->SetAnchoredX(-1900);  // item 0 is 1900 left of the centre: wraps to the right end
  driver.Frame();
  // Five items 300 apart make a ring of 1500, so item 0 moves from 0 to 1500, one place after item
  // 4. Item 4 is only 700 from the centre (1200 - 1900) and stays.
  EXPECT_FLOAT_EQ(snap->bttn[0]->AnchoredPosition().x, 1500);
  EXPECT_FLOAT_EQ(snap->bttn[4]->AnchoredPosition().x, 1200);
}

TEST_F(WidgetsTest, SpinnerTurnsAHundredDegreesASecond) {
  auto* go = pe::GameObject::Create("Spinner");
  go->GetTransform()->SetEulerAngles({10, 20, 0});
  go->AddComponent<ui::menus::Rotate>();
  // Sixty frames make one second, so y goes from 20 to 120 while the tilt of 10 about x is kept.
  driver.Frames(60);  // starts and turns in the same first frame
  pe::Vector3 e = go->GetTransform()->EulerAngles();
  EXPECT_NEAR(e.y, 120.0f, 0.05f);
  EXPECT_NEAR(e.x, 10.0f, 0.05f);
}

TEST_F(WidgetsTest, RandomizerReplaysTheCurrentStateAtARandomPhaseOnEachEnable) {
  // A fixed seed gives the same two phases on every run, so the check that they differ cannot fail
  // by chance.
  pe::Random::InitState(7);
  auto* go = pe::GameObject::Create("Coin");
  // Switched off while it is put together, so the first enable comes after the animator has a
  // current state to replay.
  go->SetActive(false);
  auto* animator = go->AddComponent<pu::Animator>();
  animator->SetCurrentState("Base Layer.Spin", 0.0f);
  go->AddComponent<ui::menus::MicroAnimationRandomizer>();
  go->SetActive(true);
  go->SetActive(false);
  go->SetActive(true);
  EXPECT_EQ(animator->CountCalls("Play", "Base Layer.Spin"), 2);
  float t = animator->GetCurrentAnimatorStateInfo(0).normalizedTime;
  EXPECT_GE(t, 0.0f);
  EXPECT_LT(t, 1.0f);
  EXPECT_NE(animator->Calls()[0].value, animator->Calls()[1].value);
}

}  // namespace
