/*
 * Exercises the UI widgets by building small node trees under a canvas, driving them with taps,
 * direct calls and simulated frames, and comparing the resulting values, events and text dumps.
 * The base fixture owns the engine driver and the canvas root; a derived one adds an animator and
 * a receiver that logs its clip events. Animations advance as a test runs frames through the
 * driver, so each expectation depends on the seconds run before it. Expected rectangles give the
 * lower-left corner and the size on a 1080 by 1920 screen, with y growing upwards.
 */
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/engine/engine.h"
#include "platform/engine/scene_manager.h"
#include "platform/engine/time.h"
#include "platform/ui/animator.h"
#include "platform/ui/button.h"
#include "platform/ui/canvas.h"
#include "platform/ui/image.h"
#include "platform/ui/input_field.h"
#include "platform/ui/label.h"
#include "platform/ui/layout_group.h"
#include "platform/ui/progress_bar.h"
#include "platform/ui/toggle.h"
#include "platform/ui/ui_dump.h"
#include "platform/ui/ui_events.h"
#include "platform/ui/view.h"
#include "support/engine_driver.h"
#include "support/ui_pointer.h"

namespace {

namespace pe = platform::engine;
namespace ui = platform::ui;
using pe::Vector2;

// GoogleTest constructs a new fixture for each test, so nodes, listeners and widget state start
// afresh with a new canvas.
class UiWidgetsTest : public ::testing::Test {
 protected:
  // Declared before root because members initialise in declaration order: the engine driver exists
  // by the time the canvas is created.
  test_support::EngineDriver driver;
  ui::RectTransform* root = ui::RectTransform::Of(ui::Canvas::CreateRoot("Canvas"));

  // With the default position a node is centred on its parent. A 400 by 300 node under the root
  // spans from (540 - 200, 960 - 150), so its lower-left corner is (340, 810).
  pe::GameObject* Node(const std::string& name, ui::RectTransform* parent, Vector2 size, Vector2 pos = {}) {
    auto* go = ui::CreateNode(name, parent, size);
    ui::RectTransform::Of(go)->SetAnchoredPosition(pos);
    return go;
  }
};

TEST_F(UiWidgetsTest, TogglesInAGroupKeepOneOnAndReportChanges) {
  auto* group = Node("Periods", root, {900, 100})->AddComponent<ui::ToggleGroup>();
  std::vector<ui::Toggle*> toggles;
  std::vector<std::string> changes;
  for (int i = 0; i < 3; ++i) {
    // The toggles are 200 wide and centred at x offsets -300, 0 and 300, so they don't overlap and
    // a tap at one centre can reach only that toggle.
    auto* go = Node("Toggle" + std::to_string(i), root, {200, 100}, {-300.0f + 300.0f * i, 0});
    go->AddComponent<ui::Image>();
    auto* t = go->AddComponent<ui::Toggle>();
    t->SetGroup(group);
    // i is captured by value since the loop variable is gone when the event fires; changes is
    // captured by reference and outlives the clicks below.
    t->onValueChanged.AddListener([&changes, i](bool on) { changes.push_back(std::to_string(i) + (on ? "+" : "-")); });
    toggles.push_back(t);
  }
  // Turned on silently, so the change list is still empty at the tap and holds just the two
  // entries that the tap causes.
  toggles[0]->SetIsOn(true, /*notify=*/false);
  driver.Frame();

  int clicks = 0;
  toggles[1]->OnClick.Action = [&] { ++clicks; };
  test_support::Tap(driver, {540, 960});  // toggle 1 sits at the centre
  // The group turns the old toggle off before the new one reports on, so the order of the two
  // entries matters here, not just their presence.
  EXPECT_EQ(changes, (std::vector<std::string>{"0-", "1+"}));
  EXPECT_EQ(clicks, 1);
  EXPECT_EQ(group->ActiveToggle(), toggles[1]);

  // The one that is on stays on when tapped again; a programmatic click acts as a tap.
  toggles[1]->Click();
  EXPECT_TRUE(toggles[1]->IsOn());
  toggles[2]->Click();
  EXPECT_EQ(group->ActiveToggle(), toggles[2]);
  EXPECT_FALSE(toggles[1]->IsOn());

  // With switching off allowed, clicking the toggle that is on clears it and leaves the group with
  // no active toggle, which is reported as null.
  group->allowSwitchOff = true;
  toggles[2]->Click();
  EXPECT_EQ(group->ActiveToggle(), nullptr);
}

TEST_F(UiWidgetsTest, ProgressBarAnimatesOrJumpsWithinItsRangeAndFillsItsImage) {
  auto* go = Node("Bar", root, {400, 40});
  auto* fill = go->AddComponent<ui::Image>();
  auto* bar = go->AddComponent<ui::ProgressBar>();
  bar->MinValue = 0;
  bar->MaxValue = 9;
  // The bar holds its image through a weak reference; the image component itself belongs to the
  // node.
  bar->FillImage = pe::WeakRef<ui::Image>(fill);
  std::vector<float> progress;
  bar->OnProgressChanged.AddListener([&](float p) { progress.push_back(p); });

  bar->InstantSetValue(3);
  EXPECT_FLOAT_EQ(bar->Value(), 3);
  EXPECT_FLOAT_EQ(fill->FillAmount(), 3.0f / 9.0f);
  // An instant set reports progress once, straight away, without a frame being run.
  EXPECT_EQ(progress.size(), 1u);

  bar->SetValue(12);  // clamped to the range
  // SetValue only starts the animation: the value is still 3 until a frame runs. The target is 9,
  // the top of the range, not 12.
  EXPECT_FLOAT_EQ(bar->Value(), 3);
  driver.RunFor(0.25);
  EXPECT_GT(bar->Value(), 3);
  EXPECT_LT(bar->Value(), 9);
  // By now 0.65 seconds have run in total, enough for the animation to finish. The last reported
  // progress is a share of the range, 9 / 9 = 1, not the raw value.
  driver.RunFor(0.4);
  EXPECT_FLOAT_EQ(bar->Value(), 9);
  EXPECT_FLOAT_EQ(progress.back(), 1.0f);
  EXPECT_FALSE(bar->IsAnimating());

  // An instant set stops a running animation.
  bar->SetValue(0);
  driver.Frame();
  bar->InstantSetValue(5);
  // A full second is longer than the animation needs, so if the move towards 0 were still alive
  // the value would no longer be 5.
  driver.RunFor(1.0);
  EXPECT_FLOAT_EQ(bar->Value(), 5);
}

TEST_F(UiWidgetsTest, InputFieldCutsAtTheLimitInLettersNotBytes) {
  auto* field = Node("Name", root, {400, 80})->AddComponent<ui::InputField>();
  field->characterLimit = 5;
  std::vector<std::string> values, ends;
  field->onValueChanged.AddListener([&](const std::string& t) { values.push_back(t); });
  field->onEndEdit.AddListener([&](const std::string& t) { ends.push_back(t); });
  // Six Cyrillic letters take twelve bytes in UTF-8. A limit of 5 keeps five letters, which is ten
  // bytes; cutting at five bytes would split the third letter.
  field->SetText("Гонщик");
  EXPECT_EQ(field->Text(), "Гонщи");
  // The field is already full, so the appended character is cut off again and the text stays as it
  // was.
  field->Append("!");
  EXPECT_EQ(values, std::vector<std::string>{"Гонщи"});  // no change, no event
  field->SubmitEdit();
  EXPECT_EQ(ends, std::vector<std::string>{"Гонщи"});
}

// Each case lays out three visible 100 by 100 children with padding 10 and spacing 20. In the row,
// x runs 10, 10 + 100 + 20 = 130, then 250, and the preferred width is 10 + 3 * 100 + 2 * 20 + 10
// = 360. The first child's lower edge is 1160 - 10 - 100 = 1050.
TEST_F(UiWidgetsTest, LayoutGroupsPlaceActiveChildrenFromTheTopLeft) {
  struct Case {
    const char* kind;
    std::vector<Vector2> lowerLefts;  // world lower-left corners of the three children
    Vector2 preferred;
  };
  const Case cases[] = {
      {"row", {{10, 1050}, {130, 1050}, {250, 1050}}, {360, 120}},
      {"column", {{10, 1050}, {10, 930}, {10, 810}}, {120, 360}},
      {"grid", {{10, 1000}, {180, 1000}, {10, 830}}, {340, 340}},
  };
  for (const Case& c : cases) {
    auto* panel = Node(c.kind, root, {400, 400});
    auto* rect = ui::RectTransform::Of(panel);
    ui::LayoutGroup* group = nullptr;
    if (std::string(c.kind) == "row") group = panel->AddComponent<ui::HorizontalLayoutGroup>();
    else if (std::string(c.kind) == "column") group = panel->AddComponent<ui::VerticalLayoutGroup>();
    else {
      auto* grid = panel->AddComponent<ui::GridLayoutGroup>();
      // Children take the cell's size rather than their own: the first lower edge is 1160 - 10 -
      // 150 = 1000, and the next row is 150 + 20 lower, at 830. Two columns and two rows prefer 10
      // + 150 + 20 + 150 + 10 = 340 each way.
      grid->cellSize = {150, 150};
      grid->spacing2 = {20, 20};
      grid->constraintCount = 2;
      group = grid;
    }
    group->padding = {10, 10, 10, 10};
    group->spacing = 20;
    for (int i = 0; i < 4; ++i) Node("Child" + std::to_string(i), rect, {100, 100});
    // If the inactive child still held a place, the row's last child would sit at x 370 instead of
    // 250, and the preferred width would grow by 120.
    rect->GetTransform()->GetChild(1)->GetGameObject()->SetActive(false);  // left out
    group->Rebuild();
    // The panel spans x 340..740 and y 760..1160 on the screen; corners are
    // given from its left edge and the screen's bottom.
    std::vector<Vector2> got;
    // Index 1 is the inactive child, so only the placed ones are compared.
    for (int i : {0, 2, 3}) {
      pe::Rect r = ui::RectTransform::Of(rect->GetTransform()->GetChild(i)->GetGameObject())->WorldRect();
      got.push_back({r.x - 340, r.y});
    }
    EXPECT_EQ(got, c.lowerLefts) << c.kind;
    EXPECT_EQ(group->PreferredSize(), c.preferred) << c.kind;
    pe::Object::Destroy(panel);
    driver.Frame();
  }
}

TEST_F(UiWidgetsTest, ListenerComponentHearsOnlyWhileEnabled) {
  auto* go = Node("Listener", root, {10, 10});
  auto* listener = go->AddComponent<ui::GameEventListener>();
  listener->GameEvent = "OnShowPrize";
  // Going off and on again must leave exactly one subscription: a second one would put the event
  // in the list twice.
  listener->SetEnabled(false);
  listener->SetEnabled(true);
  std::vector<std::string> heard;
  listener->Event.AddListener([&](const std::string& n) { heard.push_back(n); });
  ui::GameEvents::Send("ChangePrize");
  ui::GameEvents::Send("OnShowPrize");
  // Deactivating the object silences the listener too, though the component's own enabled flag
  // isn't touched.
  go->SetActive(false);
  ui::GameEvents::Send("OnShowPrize");
  EXPECT_EQ(heard, std::vector<std::string>{"OnShowPrize"});
}

// No states are added here, yet Play still sets the current state's name and hash, and the calls
// are kept in order for tests to inspect.
TEST_F(UiWidgetsTest, AnimatorRecordsWhatItWasAskedAndReplaysStatesByHash) {
  auto* a = Node("Chest", root, {10, 10})->AddComponent<ui::Animator>();
  a->SetTrigger("Unlock");
  a->SetBool("Prize", true);
  a->SetFloat("Speed", 0.5f);
  a->Play("Chest3PreOpen");
  int hash = a->GetCurrentAnimatorStateInfo(0).fullPathHash;
  EXPECT_EQ(hash, ui::Animator::StringToHash("Chest3PreOpen"));
  // Playing by hash resolves back to the known name, so it counts as a second Play of the same
  // state; the last argument becomes the normalized time.
  a->Play(hash, -1, 0.25f);
  auto info = a->GetCurrentAnimatorStateInfo(0);
  EXPECT_EQ(info.name, "Chest3PreOpen");
  EXPECT_FLOAT_EQ(info.normalizedTime, 0.25f);
  // No transition uses the trigger, so it remains set.
  EXPECT_TRUE(a->IsTriggerSet("Unlock"));
  EXPECT_TRUE(a->GetBool("Prize"));
  EXPECT_EQ(a->CountCalls("Play", "Chest3PreOpen"), 2);
  EXPECT_EQ(a->Calls().front().op, "SetTrigger");
}

// Records the animation events its object receives, with the clip's state
// and the engine time they came at.
struct EventLog : pe::Component, ui::IAnimationEventReceiver {
  std::vector<std::string> heard;
  // Optional hook that gets only the event's argument. It lets a test change the animator from
  // inside the delivery of an event.
  std::function<void(std::string_view)> onEvent;
  // Entries read "function:argument@state", for example "SendEvent:Half@Open".
  void OnAnimationEvent(std::string_view function, std::string_view argument) override {
    auto* a = GetGameObject()->GetComponent<ui::Animator>();
    heard.push_back(std::string(function) + ":" + std::string(argument) + "@" +
                    (a ? a->GetCurrentAnimatorStateInfo(0).name : std::string("?")));
    // Runs after the entry is stored, so a hook that plays another state can't alter the state
    // name recorded for this event.
    if (onEvent) onEvent(argument);
  }
};

class AnimatorClipTest : public UiWidgetsTest {
 protected:
  // The order of these three members matters: the components are added to go, which in turn needs
  // the root built by the base fixture.
  pe::GameObject* go = Node("Reveal", root, {10, 10});
  ui::Animator* anim = go->AddComponent<ui::Animator>();
  EventLog* log = go->AddComponent<EventLog>();

  static ui::AnimationClip Clip(float length, std::vector<std::pair<float, std::string>> events, bool loop = false) {
    ui::AnimationClip c;
    c.length = length;
    c.loop = loop;
    // Every event calls the same function name, and the given name travels as its argument.
    for (auto& [t, name] : events) c.events.push_back({t, "SendEvent", name});
    return c;
  }
  // Small steps of 0.01 keep checks between two nearby keys meaningful; one large step could pass
  // both.
  void Run(double seconds) { driver.RunFor(seconds, 0.01); }
};

TEST_F(AnimatorClipTest, EventsComeAsTheirTimesPassAndALoopRepeatsThem) {
  anim->AddState("Open", Clip(1.0f, {{0.0f, "Start"}, {0.5f, "Half"}, {1.0f, "End"}, {1.5f, "Never"}}));
  anim->AddState("Idle", Clip(0.25f, {{0.1f, "Tick"}}, true));
  anim->AddTransition({.from = "Open", .to = "Idle", .atEnd = true});
  anim->Play("Open");
  Run(0.04);
  EXPECT_EQ(log->heard, std::vector<std::string>{"SendEvent:Start@Open"}) << "a key at 0 plays on the first frame";
  Run(0.5);
  EXPECT_EQ(log->heard.back(), "SendEvent:Half@Open");
  Run(0.5);
  EXPECT_EQ(log->heard, (std::vector<std::string>{"SendEvent:Start@Open", "SendEvent:Half@Open", "SendEvent:End@Open"}))
      << "a key past the clip's length never plays";
  EXPECT_EQ(anim->GetCurrentAnimatorStateInfo(0).name, "Idle") << "the clip's end moves on";
  log->heard.clear();
  // Idle was entered about 0.04 seconds earlier, so this second covers the ticks at 0.1, 0.35, 0.6
  // and 0.85 of its time.
  Run(1.0);
  EXPECT_EQ(log->heard, std::vector<std::string>(4, "SendEvent:Tick@Idle")) << "one tick a cycle";
  // One long frame through several cycles plays each of them.
  log->heard.clear();
  // Idle's time goes from about 1.04 to 1.84, passing the ticks at 1.1, 1.35 and 1.6; the one at
  // 1.85 is just out of reach.
  driver.Frame(0.8);
  EXPECT_EQ(log->heard.size(), 3u);
}

TEST_F(AnimatorClipTest, TransitionsFollowTriggersBoolsAndTheClipsEnd) {
  anim->AddState("Closed", Clip(0.5f, {}, true));
  // The event lies exactly on the clip's end and must still be delivered before the transition
  // leaves the state.
  anim->AddState("Open", Clip(0.2f, {{0.2f, "Opened"}}));
  anim->AddState("Prize", Clip(0.3f, {{0.1f, "ChangePrize"}, {0.25f, "OnShowPrize"}}));
  anim->AddState("Summary", Clip(0.1f, {{0.0f, "Summary"}}));
  anim->AddTransition({.from = "Closed", .to = "Open", .trigger = "Open"});
  anim->AddTransition({.from = "Open", .to = "Prize", .atEnd = true});
  // Once "Last" is true, this transition and the next both match at the end of Prize. This one is
  // added first and has to win, or Prize would repeat for ever.
  anim->AddTransition({.from = "Prize", .to = "Summary", .boolName = "Last", .atEnd = true});
  anim->AddTransition({.from = "Prize", .to = "Prize", .atEnd = true});
  anim->AddTransition({.to = "Closed", .trigger = "Reset"});
  anim->SetCurrentState("Closed");
  Run(2.0);
  EXPECT_TRUE(log->heard.empty()) << "waits for its trigger";
  anim->SetTrigger("Open");
  Run(0.05);
  EXPECT_FALSE(anim->IsTriggerSet("Open")) << "used up by the transition";
  // Two cards, then the flag turns the loop into the summary.
  log->onEvent = [&, cards = 0](std::string_view e) mutable {
    if (e == "OnShowPrize" && ++cards == 2) anim->SetBool("Last", true);
  };
  // Open and two passes of Prize take 0.2 + 2 * 0.3 = 0.8 seconds, which leaves ample time to show
  // that Summary plays once and stays.
  Run(1.5);
  EXPECT_EQ(log->heard, (std::vector<std::string>{"SendEvent:Opened@Open", "SendEvent:ChangePrize@Prize",
                                                  "SendEvent:OnShowPrize@Prize", "SendEvent:ChangePrize@Prize",
                                                  "SendEvent:OnShowPrize@Prize", "SendEvent:Summary@Summary"}));
  // A transition from any state.
  anim->SetTrigger("Reset");
  Run(0.05);
  EXPECT_EQ(anim->GetCurrentAnimatorStateInfo(0).name, "Closed");
}

TEST_F(AnimatorClipTest, KeysSwitchChildrenAndAStatePlayedFromAnEventEndsTheOldClip) {
  auto* close = Node("Close", ui::RectTransform::Of(go), {5, 5});
  close->SetActive(false);
  ui::AnimationClip summary = Clip(1.0f, {{0.5f, "Shown"}, {0.9f, "Late"}});
  // The key names a child of the animator's object and shares its time with the "Shown" event,
  // which is what tests their order.
  summary.activeKeys.push_back({0.5f, "Close", true});
  summary.activeKeys.push_back({0.1f, "Missing", true});  // warned, nothing else
  anim->AddState("Summary", summary);
  anim->AddState("Other", Clip(1.0f, {}));
  bool closeSeen = false;
  log->onEvent = [&](std::string_view e) {
    if (e != "Shown") return;
    closeSeen = close->ActiveSelf();
    // Replaces the current state while the old clip's events are still being handled, so "Late" at
    // 0.9 must not follow.
    anim->Play("Other");
  };
  anim->Play("Summary");
  Run(0.3);
  EXPECT_FALSE(close->ActiveSelf());
  Run(1.0);
  // Leaving the state doesn't undo the switch: the child stays active while "Other" plays.
  EXPECT_TRUE(close->ActiveSelf());
  EXPECT_TRUE(closeSeen) << "a switch goes before an event of the same moment";
  EXPECT_EQ(log->heard, std::vector<std::string>{"SendEvent:Shown@Summary"}) << "the old clip's later keys are dropped";
}

TEST_F(AnimatorClipTest, UnscaledAnimatorsRunWhileTimeIsStoppedAndDisabledOnesWait) {
  anim->AddState("Spin", Clip(0.5f, {{0.25f, "Tick"}}, true));
  anim->Play("Spin");
  pe::Time::SetTimeScale(0.0f);
  Run(1.0);
  EXPECT_TRUE(log->heard.empty());
  // The mode can change while the state plays. One unscaled second covers two 0.5 second loops,
  // with ticks at 0.25 and 0.75.
  anim->updateMode = ui::AnimatorUpdateMode::UnscaledTime;
  Run(1.0);
  EXPECT_EQ(log->heard.size(), 2u);
  // Time runs normally again, so the unchanged count below comes from the animator being disabled.
  pe::Time::SetTimeScale(1.0f);
  anim->SetEnabled(false);
  Run(1.0);
  EXPECT_EQ(log->heard.size(), 2u);
}

TEST_F(UiWidgetsTest, DumpListsActiveNodesWithKindsRectsAndState) {
  auto* panel = Node("Panel", root, {400, 300});
  ui::View::Create(panel, "Vireka", "Lobby");
  auto* title = Node("Title", ui::RectTransform::Of(panel), {200, 50}, {0, 100});
  auto* label = title->AddComponent<ui::Label>("Say \"hi\"");
  label->SetRichText(false);
  auto* start = Node("Start", ui::RectTransform::Of(panel), {200, 80});
  start->AddComponent<ui::Image>()->SetSprite(nullptr, "btn_green");
  start->AddComponent<ui::UIButton>()->SetInteractable(false);
  // Inactive nodes are left out of the dump, so no line for this one is expected.
  Node("Hidden", ui::RectTransform::Of(panel), {10, 10})->SetActive(false);
  // Children are indented by two spaces per level, and quotes inside a label's text are escaped.
  // Title is centred at (540, 1060), giving its corner at (440, 1035).
  EXPECT_EQ(ui::DumpUi(root->GetGameObject()),
            "Canvas [Node] (0, 0, 1080, 1920)\n"
            "  Panel [View] (340, 810, 400, 300) view=Vireka/Lobby state=visible\n"
            "    Title [Label] (440, 1035, 200, 50) text=\"Say \\\"hi\\\"\" rich=false\n"
            "    Start [Image, UIButton] (440, 920, 200, 80) Image{sprite=btn_green(no picture)} "
            "UIButton{interactable=false}\n");
}

// A state word says whose it is when the node has more than one component
// with state, or a component that is off; one component's words stand alone.
TEST_F(UiWidgetsTest, DumpSaysWhichComponentAStateWordBelongsTo) {
  const struct {
    const char* name;
    std::function<void(pe::GameObject*)> build;
    const char* line;
  } cases[] = {
      {"OneComponent", [](pe::GameObject* go) { go->AddComponent<ui::UIButton>()->SetInteractable(false); },
       "OneComponent [UIButton] (490, 910, 100, 100) interactable=false"},
      {"OneWithState", [](pe::GameObject* go) {
         // An image without a sprite has no state to print, so the button's word needs no owner's
         // name.
         go->AddComponent<ui::Image>();
         go->AddComponent<ui::UIButton>()->SetInteractable(false);
       },
       "OneWithState [Image, UIButton] (490, 910, 100, 100) interactable=false"},
      {"AnimatorOff", [](pe::GameObject* go) {
         go->AddComponent<ui::Image>();
         go->AddComponent<ui::UIButton>();
         // "off" is printed with its owner even though no other component here has state, since
         // the bare word wouldn't tell which of the three is off.
         go->AddComponent<ui::Animator>()->SetEnabled(false);
       },
       "AnimatorOff [Image, UIButton, Animator] (490, 910, 100, 100) Animator{off}"},
      {"ButtonOff", [](pe::GameObject* go) {
         go->AddComponent<ui::Image>();
         go->AddComponent<ui::UIButton>()->SetEnabled(false);
       },
       "ButtonOff [Image, UIButton] (490, 910, 100, 100) UIButton{off}"},
  };
  for (const auto& c : cases) {
    pe::GameObject* go = Node(c.name, root, {100, 100});
    c.build(go);
    // The node itself is the root of this dump, so its line has no indentation. At 100 by 100 in
    // the screen's centre its corner is (490, 910).
    std::string dump = ui::DumpUi(go);
    EXPECT_EQ(dump, std::string(c.line) + "\n");
    // Removed at once, so the next case starts with the canvas empty again.
    pe::Object::DestroyImmediate(go);
  }
}

// After the first dump, only what changed: nodes that came, changed or went.
TEST_F(UiWidgetsTest, DumpChangesGiveTheWholeTreeFirstAndThenOnlyWhatChanged) {
  auto* panel = Node("Panel", root, {400, 300});
  auto* title = Node("Title", ui::RectTransform::Of(panel), {200, 50})->AddComponent<ui::Label>("One");
  // Deliberately shares its sibling's name: paths tell them apart by giving the second one the
  // suffix "#1".
  Node("Title", ui::RectTransform::Of(panel), {200, 50}, {0, -100})->AddComponent<ui::Label>("Two");
  ui::DumpChanges changes;
  // Each call compares the given entries with those of the call before, then keeps them as the new
  // base.
  const std::string first = changes.Next(ui::UiEntries());
  EXPECT_EQ(first, ui::DumpUi());
  EXPECT_EQ(changes.Next(ui::UiEntries()), "") << "nothing changed";
  title->SetText("Uno");
  pe::GameObject* button = Node("Ok", ui::RectTransform::Of(panel), {100, 50}, {0, -200});
  button->AddComponent<ui::Button>();
  pe::GameObject* second = panel->GetTransform()->GetChild(1)->GetGameObject();
  Node("Shadow", ui::RectTransform::Of(second), {10, 10});
  Node("Glow", ui::RectTransform::Of(second), {10, 10});
  // The result is dropped on purpose. The call moves the base past the new text, button and
  // children, so the next one reports only the deactivation.
  changes.Next(ui::UiEntries());
  second->SetActive(false);
  EXPECT_EQ(changes.Next(ui::UiEntries()), "- Canvas/Panel/Title#1 (and 2 below)\n") << "a subtree goes in one line";
  second->SetActive(true);
  pe::Object::DestroyImmediate(button);
  title->SetText("One");
  // Changed and new nodes come in tree order, with removed ones last. Reactivating a node lists it
  // and its children as new, because they were absent from the previous entries.
  EXPECT_EQ(changes.Next(ui::UiEntries()),
            "~ Canvas/Panel/Title: Title [Label] (440, 935, 200, 50) text=\"One\"\n"
            "+ Canvas/Panel/Title#1: Title [Label] (440, 835, 200, 50) text=\"Two\"\n"
            "+ Canvas/Panel/Title#1/Shadow: Shadow [Node] (535, 855, 10, 10)\n"
            "+ Canvas/Panel/Title#1/Glow: Glow [Node] (535, 855, 10, 10)\n"
            "- Canvas/Panel/Ok\n");
  EXPECT_EQ(changes.Next(ui::UiEntries(), true), ui::DumpUi()) << "the whole tree on request";
}

// A scene's stage objects (not UI) with their components, places and state.
TEST_F(UiWidgetsTest, DumpListsTheObjectsOfAStage) {
  // The callback builds the stage's objects when the scene is loaded, not when it is registered.
  pe::SceneManager::RegisterScene("Stage", 7, [](const pe::Scene&) {
    pe::GameObject* stand = pe::GameObject::Create("Stand");
    stand->GetTransform()->SetPosition({1, 0, 2});
    stand->GetTransform()->SetEulerAngles({0, 90, 0});
    pe::GameObject* car = pe::GameObject::Create("Car", stand->GetTransform());
    car->AddComponent<ui::Animator>()->SetEnabled(false);
    pe::GameObject::Create("Spare", stand->GetTransform())->SetActive(false);
  });
  pe::SceneManager::LoadScene("Stage", pe::LoadSceneMode::Additive);
  driver.Frame();
  // Unlike the UI dump, inactive objects are listed and marked. Positions are relative to the
  // parent: Car shows (0, 0, 0) although Stand is at (1, 0, 2).
  EXPECT_EQ(ui::DumpSceneObjects("Stage"),
            "Stand [] at (1, 0, 2) yaw=90\n"
            "  Car [Animator] at (0, 0, 0) Animator{off}\n"
            "  Spare [] at (0, 0, 0) (inactive)\n");
  // A scene that isn't loaded gives an empty string.
  EXPECT_EQ(ui::DumpSceneObjects("NotLoaded"), "");
}

}  // namespace
