/*
 * Exercises the UI layer on a simulated engine: rectangle layout, tap routing, named views and
 * game events, popups, tweens, easing curves and scrolling. The fixture supplies an engine driver
 * and a root canvas; most tests build nodes under that root, then let time pass with RunFor or
 * send input with Tap and Drag before reading results. Popup tests extend the fixture with
 * templates that must be registered before a popup is requested. Callbacks write into locals of
 * the test, which show which hooks ran and in what order.
 */
#include <gtest/gtest.h>

#include <any>
#include <string>
#include <vector>

#include "platform/engine/engine.h"
#include "platform/engine/log.h"
#include "platform/engine/time.h"
#include "platform/ui/button.h"
#include "platform/ui/canvas.h"
#include "platform/ui/image.h"
#include "platform/ui/label.h"
#include "platform/ui/popup.h"
#include "platform/ui/rect_transform.h"
#include "platform/ui/scroll_rect.h"
#include "platform/ui/tween.h"
#include "platform/ui/ui_dump.h"
#include "platform/ui/ui_events.h"
#include "platform/ui/view.h"
#include "support/engine_driver.h"
#include "support/ui_pointer.h"

namespace {

namespace pe = platform::engine;
namespace ui = platform::ui;
using pe::Vector2;

// Members initialise in declaration order, and root is derived from canvas, so canvas has to stay
// above root. The driver comes first and is therefore also destroyed last.
class UiLayerTest : public ::testing::Test {
 protected:
  test_support::EngineDriver driver;
  ui::Canvas* canvas = ui::Canvas::CreateRoot("Canvas");
  ui::RectTransform* root = ui::RectTransform::Of(canvas);

  // The position is applied after the node has its parent, because an anchored position is
  // measured relative to the parent's rectangle.
  ui::RectTransform* Node(const std::string& name, ui::RectTransform* parent, Vector2 size, Vector2 pos) {
    auto* r = ui::RectTransform::Of(ui::CreateNode(name, parent, size));
    r->SetAnchoredPosition(pos);
    return r;
  }
};

TEST_F(UiLayerTest, RectsPlaceByAnchorsPivotAndKeepChildrenOnResize) {
  // Canvas 1080 x 1920 with its lower left at the screen origin.
  auto* bar = Node("Bar", root, {0, 200}, {0, 0});
  bar->SetAnchors({0, 1}, {1, 1});
  bar->SetPivot({0.5f, 1});
  // Set again once anchors and pivot are final, so the bar's top edge sits on the canvas top
  // whatever changing them did to the position. With a height of 200 the lower edge is then 1920 -
  // 200 = 1720, and the stretched anchors plus a size delta of 0 give the full width of 1080.
  bar->SetAnchoredPosition({0, 0});
  pe::Rect r = bar->WorldRect();
  EXPECT_FLOAT_EQ(r.x, 0);
  EXPECT_FLOAT_EQ(r.y, 1720);
  EXPECT_FLOAT_EQ(r.width, 1080);
  EXPECT_FLOAT_EQ(r.height, 200);

  auto* icon = Node("Icon", bar, {50, 50}, {100, -20});
  EXPECT_EQ(icon->AnchoredPosition(), (Vector2{100, -20}));
  bar->SetSizeDelta({0, 400});
  EXPECT_EQ(icon->AnchoredPosition(), (Vector2{100, -20}));  // kept through the resize

  // Moves only the upper right corner: the left edge stays at 0 and the right edge goes 40
  // inwards, so the width is 1080 - 40 = 1040.
  bar->SetOffsetMax({-40, 0});
  EXPECT_FLOAT_EQ(bar->Width(), 1040);
  EXPECT_EQ(bar->OffsetMax(), (Vector2{-40, 0}));

  // Re-parenting keeps local values by default.
  auto* other = Node("Other", root, {300, 300}, {-200, 0});
  icon->SetParent(other);
  EXPECT_EQ(icon->AnchoredPosition(), (Vector2{100, -20}));
  EXPECT_EQ(icon->GetTransform()->Parent(), other->GetTransform());
  EXPECT_EQ(icon->GetGameObject()->Layer(), ui::kUiLayer);
}

// Both buttons cover x 340 to 740 and y 860 to 1060, so a tap at the canvas centre (540, 960) lies
// in each of them and only the drawing order and raycast settings decide which one reacts.
TEST_F(UiLayerTest, TapClicksTheTopmostButtonThroughItsLabel) {
  auto* under = Node("Under", root, {400, 200}, {0, 0});
  under->GetGameObject()->AddComponent<ui::Image>();
  auto* under_button = under->GetGameObject()->AddComponent<ui::Button>();
  auto* top = Node("Top", root, {400, 200}, {0, 0});
  top->GetGameObject()->AddComponent<ui::Image>();
  auto* top_button = top->GetGameObject()->AddComponent<ui::UIButton>();
  auto* caption = Node("Caption", top, {200, 50}, {0, 0});
  // The caption is made a raycast target on purpose: it lies over its button and takes the hit, so
  // the click has to travel up to the parent to be counted.
  caption->GetGameObject()->AddComponent<ui::Label>("Start")->raycastTarget = true;

  int under_clicks = 0, top_clicks = 0, presses = 0;
  under_button->onClick.AddListener([&] { ++under_clicks; });
  // Adds 100 where the replacement adds 1, so a count of exactly 1 proves that the first action
  // didn't run as well.
  top_button->OnClick.Action = [&] { top_clicks += 100; };
  top_button->OnClick.Action = [&] { ++top_clicks; };  // replaces
  top_button->OnPress.Action = [&] { ++presses; };

  driver.Frame();
  test_support::Tap(driver, {540, 960});
  EXPECT_EQ(top_clicks, 1);
  EXPECT_EQ(presses, 1);
  EXPECT_EQ(under_clicks, 0);

  // Not interactable: the tap is swallowed, not passed below.
  top_button->SetInteractable(false);
  test_support::Tap(driver, {540, 960});
  EXPECT_EQ(top_clicks, 1);
  EXPECT_EQ(under_clicks, 0);

  // A canvas group that blocks no raycasts lets it through.
  top->GetGameObject()->AddComponent<ui::CanvasGroup>()->blocksRaycasts = false;
  test_support::Tap(driver, {540, 960});
  EXPECT_EQ(under_clicks, 1);

  // Outside every rectangle nothing is hit.
  EXPECT_EQ(ui::EventSystem::RaycastTop({10, 10}), nullptr);
  under_button->onClick.RemoveAllListeners();
  test_support::Tap(driver, {540, 960});
  EXPECT_EQ(under_clicks, 1);
}

// Two views in one category cover both ways of control: direct calls by category and name, and
// lists of game event names that a view reacts to by itself.
TEST_F(UiLayerTest, ViewsShowAndHideByNameAndByGameEvents) {
  auto* lobby = ui::View::Create(ui::CreateNode("Lobby", root), "Vireka", "Lobby");
  auto* race = ui::View::Create(ui::CreateNode("Race", root), "Vireka", "Race", /*startHidden=*/true);
  lobby->HideOnGameEvents = {"MMClicked"};
  lobby->ShowOnGameEvents = {"GoTo Start"};
  race->showDuration = 0.5f;
  std::vector<std::string> hooks;
  race->OnShowFinished = [&] { hooks.push_back("race shown"); };
  lobby->OnHideFinished = [&] { hooks.push_back("lobby hidden"); };

  EXPECT_FALSE(race->GetGameObject()->ActiveSelf());
  EXPECT_EQ(ui::View::FindView("Vireka", "Race"), race);  // found while inactive
  EXPECT_EQ(ui::View::FindView("Other", "Race"), nullptr);

  ui::View::ShowView("Vireka", "Race");
  EXPECT_TRUE(race->IsShowing());
  // Halfway through the 0.5 s show, so the finish hook must not have run yet. The next 0.3 s bring
  // the total to 0.55 s, just past the end.
  driver.RunFor(0.25);
  EXPECT_TRUE(hooks.empty());
  driver.RunFor(0.3);
  EXPECT_TRUE(race->IsVisible());
  EXPECT_EQ(hooks, std::vector<std::string>{"race shown"});

  ui::GameEvents::Send("MMClicked");
  EXPECT_TRUE(lobby->IsHiding());
  driver.RunFor(0.3);
  EXPECT_TRUE(lobby->IsHidden());
  EXPECT_FALSE(lobby->GetGameObject()->ActiveSelf());
  EXPECT_EQ(hooks.back(), "lobby hidden");

  ui::GameEvents::Send("GoTo Start");
  driver.RunFor(0.3);
  EXPECT_TRUE(ui::View::IsViewVisible("Vireka", "Lobby"));

  ui::View::HideView("Vireka", "Race", /*instant=*/true);
  // Read without running a frame, since an instant hide has to be complete when the call returns.
  EXPECT_TRUE(race->IsHidden());
}

TEST_F(UiLayerTest, GameEventListenersHearTheirNameUntilDisconnected) {
  std::vector<std::string> heard;
  {
    // The returned handle keeps the listener connected, so it must be stored. Both handles end
    // with this block, which is why the last send below adds nothing to the list.
    auto one = ui::GameEvents::Listen("GoTo Start", [&](const std::string& n) { heard.push_back("one:" + n); });
    auto all = ui::GameEvents::ListenAll([&](const std::string& n) { heard.push_back("all:" + n); });
    ui::GameEvents::Send("GoTo Start");
    ui::GameEvents::Send("MMClicked");
  }
  ui::GameEvents::Send("GoTo Start");
  EXPECT_EQ(heard, (std::vector<std::string>{"one:GoTo Start", "all:GoTo Start", "all:MMClicked"}));
}

class PopupTest : public UiLayerTest {
 protected:
  void SetUp() override {
    // A popup template with one label and a close button.
    for (const char* name : {"PopupNoEnergy", "PopupOpenChestСonsolation"}) {
      // The builder captures nothing, so it can be kept and run after SetUp has returned. It
      // places its nodes under the popup's Container, the path that Fill later searches.
      ui::PopupDatabase::Register(name, [](pe::GameObject& popupRoot) {
        auto* container = ui::RectTransform::Of(popupRoot.GetComponent<ui::Popup>()->Container());
        auto* title = ui::CreateNode("Title", container, {600, 100});
        title->AddComponent<ui::Label>();
        auto* close = ui::CreateNode("Close", container, {200, 100});
        ui::RectTransform::Of(close)->SetAnchoredPosition({0, -300});
        close->AddComponent<ui::Image>();
        close->AddComponent<ui::UIButton>();
      });
    }
  }
  // What a popup service does with its arguments.
  static void Fill(ui::Popup* p, const std::vector<std::any>& args) {
    // The path starts at the popup's own object and must match the node names used in the
    // template.
    auto* title = p->GetGameObject()->GetTransform()->Find("Container/Title");
    // The first argument must hold a std::string: any_cast throws on another type, even a string
    // literal, and at(0) throws on an empty list. Callers therefore wrap the text, as in
    // std::string("No energy").
    title->GetGameObject()->GetComponent<ui::Label>()->SetText(std::any_cast<std::string>(args.at(0)));
  }
};

// Two requests for the same name must give separate instances. Weak references are used because
// the popups are destroyed during the test, and a plain pointer could not be checked afterwards.
TEST_F(PopupTest, FreshInstanceWithHooksIsDestroyedAfterItsHideAndHandlesGoDead) {
  pe::WeakRef<ui::Popup> first(ui::Popup::GetPopup("PopupNoEnergy"));
  pe::WeakRef<ui::Popup> second(ui::Popup::GetPopup("PopupNoEnergy"));
  ASSERT_TRUE(first && second);
  EXPECT_NE(first.Get(), second.Get());
  second->Hide(true);

  Fill(first.Get(), {std::string("No energy")});
  std::vector<std::string> hooks;
  // Overlay taps are enabled only once the show has finished, so the tap further down also proves
  // that the flag takes effect when set from inside a hook.
  first->OnShowFinished = [&] {
    hooks.push_back("shown");
    first->HideOnClickOverlay = true;
  };
  first->OnHideStarted = [&] { hooks.push_back("hide started"); };
  first->OnHideFinished = [&] { hooks.push_back("wrong"); };
  first->OnHideFinished = [&] { hooks.push_back("hidden"); };  // assignment replaces
  first->Show();
  driver.RunFor(0.3);
  EXPECT_EQ(hooks, std::vector<std::string>{"shown"});
  // The 600 x 100 title is centred on the canvas, so its lower left is (540 - 300, 960 - 50) =
  // (240, 910).
  EXPECT_NE(ui::DumpUi().find("Title [Label] (240, 910, 600, 100) text=\"No energy\""), std::string::npos)
      << ui::DumpUi();

  // The overlay tap hides it (outside the content).
  test_support::Tap(driver, {50, 50});
  EXPECT_EQ(hooks.back(), "hide started");
  driver.RunFor(0.3);
  EXPECT_EQ(hooks, (std::vector<std::string>{"shown", "hide started", "hidden"}));
  // One more frame after the hide has finished, so that the destruction has been carried out
  // before the handles are checked.
  driver.Frame();
  EXPECT_FALSE(first.IsAlive());
  EXPECT_FALSE(second.IsAlive());
  EXPECT_TRUE(first == nullptr);
}

TEST_F(PopupTest, NamesAreExactAndAnUnknownNameGivesNothingAndALogLine) {
  // Has to exist before the lookups, so that the line logged for the unknown name is captured.
  pe::LogCapture log;
  EXPECT_EQ(ui::Popup::GetPopup("PopupNoEnergyX"), nullptr);
  EXPECT_EQ(ui::Popup::GetPopup("PopupOpenChestConsolation"), nullptr);  // Latin C
  EXPECT_TRUE(log.Contains("PopupOpenChestConsolation"));
  ui::Popup* cyrillic = ui::Popup::GetPopup("PopupOpenChestСonsolation");
  ASSERT_NE(cyrillic, nullptr);
  EXPECT_EQ(cyrillic->PopupName(), "PopupOpenChestСonsolation");
}

// The getters and setters hold references to locals, so each tween has to complete or be killed
// before the test returns.
TEST_F(UiLayerTest, TweensCompleteEaseLoopAndDieWithTheirKill) {
  float value = 0;
  int updates = 0, completions = 0;
  ui::Tweens::To([&] { return value; }, [&](float v) { value = v; }, 10.0f, 1.0f)
      .SetEase(ui::Ease::Linear)
      .OnUpdate([&] { ++updates; })
      .OnComplete([&] { ++completions; });
  driver.RunFor(0.5);
  // Time advances in whole frames, so the midpoint is only approximate: at 10 units per second,
  // 0.2 allows 0.02 s either way.
  EXPECT_NEAR(value, 5.0f, 0.2f);
  driver.RunFor(0.6);
  EXPECT_FLOAT_EQ(value, 10.0f);
  EXPECT_EQ(completions, 1);
  EXPECT_GT(updates, 30);

  int whole = 0;
  auto counter = ui::Tweens::To([&] { return whole; }, [&](int v) { whole = v; }, 100, 1.0f);
  driver.RunFor(0.5);
  counter.Kill();
  // Remembered so that the next second can show that Kill leaves the value where it was, neither
  // going back to 0 nor jumping to 100.
  int at_kill = whole;
  driver.RunFor(1.0);
  EXPECT_EQ(whole, at_kill);
  EXPECT_GT(at_kill, 0);
  EXPECT_LT(at_kill, 100);
  EXPECT_FALSE(counter.IsActive());

  float yoyo = 0;
  int done = 0;
  // Each loop lasts 0.5 s: the first runs up to 1 and the second back to 0. Completion is reported
  // once for the pair, after 1 s in total.
  ui::Tweens::To([&] { return yoyo; }, [&](float v) { yoyo = v; }, 1.0f, 0.5f)
      .SetLoops(2, ui::LoopType::Yoyo)
      .OnComplete([&] { ++done; });
  driver.RunFor(0.5);
  EXPECT_GT(yoyo, 0.9f);
  driver.RunFor(0.55);
  EXPECT_FLOAT_EQ(yoyo, 0.0f);
  EXPECT_EQ(done, 1);
}

TEST_F(UiLayerTest, TimeScaleZeroStopsScaledTweensButNotUnscaledOnes) {
  auto* panel = Node("Panel", root, {100, 100}, {0, 0});
  float scaled = 0;
  ui::Tweens::To([&] { return scaled; }, [&](float v) { scaled = v; }, 1.0f, 0.5f);
  ui::DOAnchorPos(panel, {300, 0}, 0.5f).SetUpdate(true).SetEase(ui::Ease::InOutCubic);
  // Both tweens last 0.5 s, so the 0.6 s that follow finish the unscaled one while the scaled one
  // stays at its start. It isn't lost: it finishes after the scale goes back to 1.
  pe::Time::SetTimeScale(0);
  driver.RunFor(0.6);
  EXPECT_EQ(scaled, 0.0f);
  EXPECT_EQ(panel->AnchoredPosition(), (Vector2{300, 0}));
  pe::Time::SetTimeScale(1);
  driver.RunFor(0.6);
  EXPECT_EQ(scaled, 1.0f);

  // A destroyed target ends its tween without completing.
  int completed = 0;
  ui::DOAnchorPosY(panel, 500, 1.0f).OnComplete([&] { ++completed; });
  pe::Object::Destroy(panel->GetGameObject());
  // Longer than the tween's 1 s, so a completion would have shown up by now if the tween had
  // outlived its panel.
  driver.RunFor(1.2);
  EXPECT_EQ(completed, 0);
  EXPECT_EQ(ui::Tweens::ActiveCount(), 0);
}

TEST_F(UiLayerTest, EasesMeetTheirEndsAndBackOvershoots) {
  for (ui::Ease e : {ui::Ease::Default, ui::Ease::Linear, ui::Ease::InOutQuad, ui::Ease::InOutCubic,
                     ui::Ease::InOutBack}) {
    EXPECT_FLOAT_EQ(ui::Evaluate(e, 0), 0);
    EXPECT_FLOAT_EQ(ui::Evaluate(e, 1), 1);
    // Default is the one curve here that isn't symmetric: at half time it has already covered
    // three quarters, as 1 - (1 - 0.5)² = 0.75 does.
    EXPECT_NEAR(ui::Evaluate(e, 0.5f), e == ui::Ease::Default ? 0.75f : 0.5f, 1e-5f);
  }
  // Code that uses this curve must accept results outside 0 to 1, since it dips below the start
  // and passes the end.
  EXPECT_LT(ui::Evaluate(ui::Ease::InOutBack, 0.1f), 0.0f);
  EXPECT_GT(ui::Evaluate(ui::Ease::InOutBack, 0.9f), 1.0f);
  // The first half follows 4t³, so 4 * 0.25³ = 0.0625.
  EXPECT_NEAR(ui::Evaluate(ui::Ease::InOutCubic, 0.25f), 0.0625f, 1e-6f);
}

TEST_F(UiLayerTest, ScrollViewFollowsADragAndStaysInItsBounds) {
  auto* view = Node("Scroll", root, {400, 600}, {0, 0});
  view->GetGameObject()->AddComponent<ui::Image>();
  auto* scroll = view->GetGameObject()->AddComponent<ui::ScrollRect>();
  scroll->horizontal = false;
  scroll->movementType = ui::ScrollRect::MovementType::Clamped;
  // Without inertia the content stops with the pointer, so the position after a drag can be
  // checked exactly.
  scroll->inertia = false;
  // The content is 1800 tall in a 600 tall view, which leaves 1200 to scroll. Pinned by its top
  // edge, it has y = 0 at the top (normalized 1) and y = 1200 at the bottom (normalized 0).
  auto* content = Node("Content", view, {0, 1800}, {0, 0});
  content->SetAnchors({0, 1}, {1, 1});
  content->SetPivot({0.5f, 1});
  content->SetAnchoredPosition({0, 0});
  scroll->SetContent(content);
  std::vector<Vector2> changes;
  scroll->onValueChanged.AddListener([&](Vector2 p) { changes.push_back(p); });
  EXPECT_FLOAT_EQ(scroll->VerticalNormalizedPosition(), 1.0f);

  driver.Frame();
  test_support::Drag(driver, {540, 800}, {540, 1100}, 10);
  // The drag begins at the first step past the threshold (830), so it moves 270.
  EXPECT_NEAR(content->AnchoredPosition().y, 270.0f, 0.01f);
  EXPECT_FALSE(changes.empty());
  // 270 of 1200 scrolled gives 1 - 0.225 = 0.775.
  EXPECT_NEAR(changes.back().y, 1.0f - content->AnchoredPosition().y / 1200.0f, 0.02f);

  // A drag past the top is clamped.
  scroll->StopMovement();
  // The pointer travels 1000 down while the content is only 270 from its top, so without the clamp
  // y would end well below 0.
  test_support::Drag(driver, {540, 1100}, {540, 100}, 10);
  EXPECT_FLOAT_EQ(content->AnchoredPosition().y, 0.0f);
  EXPECT_FLOAT_EQ(scroll->VerticalNormalizedPosition(), 1.0f);

  scroll->SetVerticalNormalizedPosition(0.0f);
  EXPECT_FLOAT_EQ(content->AnchoredPosition().y, 1200.0f);
}

}  // namespace
