/*
 * Builds the race and matchmaking screens as trees of nodes, adds their components and hands each
 * screen component references to the parts it works with. Small helpers make labels, pictures,
 * hints and row pieces; the two Build functions lay them out and return weak references to the
 * main components. The three row kinds of the results table are registered as prefabs, and the
 * table receives them as templates. Animation clips reach objects through paths made of node
 * names, and an event at the end of the matchmaking clip passes control to the race view.
 */
#include "race/race_screens.h"

#include <string>
#include <vector>

#include "core/localization_controller.h"
#include "platform/engine/game_object.h"
#include "platform/engine/resources.h"
#include "platform/engine/scene_manager.h"
#include "platform/engine/transform.h"
#include "platform/ui/animator.h"
#include "platform/ui/button.h"
#include "platform/ui/image.h"
#include "platform/ui/label.h"
#include "platform/ui/layout_builder.h"
#include "platform/ui/progress_bar.h"
#include "platform/ui/ui_events.h"
#include "platform/ui/view.h"
#include "race/countdown_display.h"
#include "race/game_view.h"
#include "race/tutor_helper.h"

namespace race {

namespace pe = platform::engine;
namespace pu = platform::ui;
using pe::Vector2;
using pu::layout::Node;
using pu::layout::Picture;

namespace {

// Must match the loaded scene's name, as MatchmakingAnimationEvents looks the scene up by it.
constexpr std::string_view kRaceScene = "RaceScene";

// Layout units for a portrait screen. Positions count from the parent's centre with y upwards, so
// the top edge is at y 960 and the bottom edge at -960.
constexpr Vector2 kScreen{1080, 1920};
// Distance from one results row to the next. The rows themselves are 20 lower, which leaves a gap
// between neighbours.
constexpr float kRowHeight = 180.0f;
constexpr int kRowSlots = UiMatchMaking::SLOTS;

// The race screens' own colours: tinted, so no picture stands in for them.
constexpr pe::Color kHintPanel{0.07f, 0.1f, 0.2f, 0.78f};
constexpr pe::Color kTapPanel{0.98f, 0.52f, 0.1f, 0.9f};
constexpr pe::Color kHudPanel{0.07f, 0.1f, 0.2f, 0.65f};
constexpr pe::Color kProgressFill{0.36f, 0.86f, 0.42f, 1.0f};
constexpr pe::Color kBackdrop{0.03f, 0.05f, 0.12f, 0.6f};
constexpr pe::Color kTopBar{0.1f, 0.16f, 0.32f, 0.95f};
constexpr pe::Color kGold{1.0f, 0.84f, 0.25f, 1.0f};
constexpr pe::Color kMuted{0.8f, 0.85f, 0.95f, 1.0f};
constexpr pe::Color kOtherRow{0.16f, 0.22f, 0.4f, 0.92f};

pu::Label* Text(const char* name, pe::GameObject* parent, Vector2 size, Vector2 at, std::string text = {},
                float fontSize = 36.0f, pu::TextAnchor align = pu::TextAnchor::MiddleCenter) {
  pu::Label* label = pu::layout::Text(name, parent, size, at, std::move(text));
  label->SetFontSize(fontSize);
  label->SetAlignment(align);
  return label;
}

// A text of the term table in the current language; the race scene is built
// anew for every race, so a language change reaches the next one.
pu::Label* TermText(const char* name, pe::GameObject* parent, Vector2 size, Vector2 at, const char* term,
                    float fontSize) {
  return Text(name, parent, size, at, core::LocalizationController::GetString(term), fontSize);
}

pu::Image* Tinted(const char* name, pe::GameObject* parent, Vector2 size, Vector2 at, pe::Color color) {
  pu::Image* image = Picture(name, parent, size, at);
  image->color = color;
  return image;
}

// A sprite with no texture behind it: a 128 by 128 rect with its pivot in the middle.
pe::SpritePtr Placeholder() { return pe::Sprite::Create(nullptr, pe::Rect{0, 0, 128, 128}, {0.5f, 0.5f}); }

// One of the game's shipped pictures, by its name.
pu::Image* Shipped(const char* name, pe::GameObject* parent, Vector2 size, Vector2 at, const std::string& picture) {
  pu::Image* image = Picture(name, parent, size, at);
  image->SetSprite(pe::Sprite::Named(picture, 128, 128));
  image->preserveAspect = true;
  // Decoration must not catch taps meant for what lies behind it.
  image->raycastTarget = false;
  return image;
}

// A hint: a panel with its text, shown by switching it on; its "Hide"
// trigger switches it off again. Hints run on real time, as they show while
// the tutorial stops the game's time.
pe::GameObject* Hint(const char* name, pe::GameObject* parent, Vector2 at, const char* term, pe::Color panel) {
  pe::GameObject* go = Node(name, parent, {800, 200}, at);
  go->AddComponent<pu::Image>()->color = panel;
  auto* animator = go->AddComponent<pu::Animator>();
  animator->updateMode = pu::AnimatorUpdateMode::UnscaledTime;
  pu::AnimationClip hide;
  // One key at time 0, so the hint goes at once, without a fade.
  hide.activeKeys.push_back({0.0f, "", false});
  animator->AddState(UiRace::kShownState, pu::AnimationClip{});
  animator->AddState(UiRace::kHiddenState, std::move(hide));
  animator->AddTransition({.from = UiRace::kShownState, .to = UiRace::kHiddenState, .trigger = "Hide"});
  // Hide only leads out of the shown state, so the animator has to come back to it. Without this
  // step a hint used a second time would not react to Hide.
  animator->AddTransition({.from = UiRace::kHiddenState, .to = UiRace::kShownState, .atEnd = true});
  animator->SetCurrentState(UiRace::kShownState);
  TermText("Text", go, {760, 180}, {0, 0}, term, 52);
  go->SetActive(false);
  return go;
}

// A button's label over its stand-in face.
void ButtonText(pe::GameObject* button, const char* term) {
  // The label is inset by 20 at the left and right and by 10 at the top and bottom: a 500 by 160
  // button gets a 460 by 140 label. The button's size must therefore be set before this call.
  const Vector2 size = pu::RectTransform::Of(button)->SizeDelta();
  TermText("Label", button, {size.x - 40, size.y - 20}, {0, 0}, term, 56);
}

// Name, level and avatar: what every row shows; rows other than a finish
// get a plain panel behind them.
UiResultItem* RowBase(pe::GameObject& root, bool panel) {
  // With a row height of 180 this gives 160, the same as the background panel.
  pu::EnsureRect(&root)->SetSizeDelta({1000, kRowHeight - 20});
  // Left and racing rows get only the avatar, name and level set on this component. Place, crown,
  // time, score, glow and the colour lists are filled by BuildResultRow alone.
  auto* row = root.AddComponent<UiResultItem>();
  // Comes before the avatar and texts because later siblings draw over earlier ones.
  if (panel) Tinted("Background", &root, {1000, 160}, {0, 0}, kOtherRow);
  row->_avatar = Picture("Avatar", &root, {130, 130}, {-330, 0});
  row->_name = Text("Name", &root, {380, 70}, {-60, 28}, {}, 44, pu::TextAnchor::MiddleLeft);
  pu::Label* caption = TermText("LevelCaption", &root, {150, 50}, {-175, -36}, "LEVEL", 30);
  caption->SetAlignment(pu::TextAnchor::MiddleLeft);
  caption->color = kMuted;
  row->_level = Text("Level", &root, {100, 50}, {-45, -36}, {}, 30, pu::TextAnchor::MiddleLeft);
  row->_level->color = kMuted;
  return row;
}

// Fills the template of a finished racer's row. The glow, frame, background and stripe are made
// before RowBase runs, so that the avatar and texts it adds end up on top of them; that is also
// why RowBase is told to add no panel of its own.
void BuildResultRow(pe::GameObject& root) {
  pu::EnsureRect(&root)->SetSizeDelta({1000, kRowHeight - 20});
  // Behind everything: the own row's glow, then the frame round the row.
  pe::GameObject* glow = Node("Glow", &root, {1040, 184});
  glow->AddComponent<pu::Image>()->color = {1.0f, 0.95f, 0.55f, 0.55f};
  glow->SetActive(false);
  pu::Image* frame = Picture("Frame", &root, {1012, 172});
  pu::Image* background = Picture("Background", &root, {1000, 160});
  pu::Image* stripe = Picture("Stripe", &root, {1000, 16}, {0, -72});
  pu::Image* avatarFrame = Picture("AvatarFrame", &root, {142, 142}, {-330, 0});
  UiResultItem* row = RowBase(root, false);
  row->_glow = glow;
  // Keep this order in step with the colour patterns below. Each pattern has three colours for
  // these four images, so a position here carries meaning.
  row->_objectForColor = {background, stripe, frame, avatarFrame};
  row->_place = Text("Place", &root, {90, 100}, {-450, 0}, {}, 60);
  row->_crown = Shipped("Crown", &root, {80, 80}, {-380, 58}, "crown 1");
  row->_time = Text("Time", &root, {230, 70}, {215, 0}, {}, 38);
  Shipped("CoinIcon", &root, {50, 50}, {365, 0}, "coins");
  row->_score = Text("Score", &root, {100, 70}, {445, 0}, {}, 42);
  // Winner, other racers, the player's own row.
  row->_colorPatterns[0] = {{0.8f, 0.56f, 0.1f, 0.95f}, {0.6f, 0.38f, 0.05f, 1}, {1.0f, 0.88f, 0.45f, 1}};
  // Opens with kOtherRow, the panel colour that RowBase gives to left and racing rows, so one
  // change of that constant reaches all three templates.
  row->_colorPatterns[1] = {kOtherRow, {0.1f, 0.14f, 0.28f, 1}, {0.42f, 0.52f, 0.78f, 1}};
  row->_colorPatterns[2] = {{0.14f, 0.5f, 0.28f, 0.95f}, {0.08f, 0.34f, 0.18f, 1}, {0.62f, 0.95f, 0.66f, 1}};
}

void BuildLeftRow(pe::GameObject& root) {
  RowBase(root, true);
  // The status takes the right part of the row, where a finished racer has time, coins and score.
  TermText("Status", &root, {300, 70}, {320, 0}, "RACE_RACER_LEFT", 38)->color = kMuted;
}

void BuildRacingRow(pe::GameObject& root) {
  RowBase(root, true);
  TermText("Status", &root, {300, 70}, {320, 0}, "RACE_RACER_RACING", 38)->color = kMuted;
  Node("Spinner", &root, {80, 80}, {450, 0});
}

// The end of the matchmaking screen's closing animation goes to the race
// view, as the screen's animation event, once the race scene (which holds
// the view) is there.
class MatchmakingAnimationEvents final : public pe::Component, public pu::IAnimationEventReceiver {
 public:
  void OnAnimationEvent(std::string_view function, std::string_view) override {
    // The name has to equal the one in the event of the RoomComplete clip; events with other names
    // are ignored.
    if (function != "OnMMAnimFinished") return;
    // When the scene is not loaded yet the event is dropped, and nothing here sends it again
    // later.
    if (pe::SceneManager::GetSceneByName(kRaceScene).IsLoaded()) GameView::OnMMAnimFinished();
  }

 protected:
  // The component has no state, so a fresh instance is a complete copy.
  std::unique_ptr<pe::Component> Clone() const override { return std::make_unique<MatchmakingAnimationEvents>(); }
};

pu::View* MakeView(const char* name, pu::RectTransform* canvas, Vector2 size, Vector2 at = {0, 0}) {
  // The matchmaking views come through here as well, so they share the category of the race views.
  return pu::layout::ViewNode(RaceScreens::CATEGORY, name, canvas, size, at, true);
}

}  // namespace

void RaceScreens::RegisterRowTemplates() {
  // Looking first makes repeated calls harmless: the second race finds the templates of the first
  // one. It also means that a prefab already registered under one of these names stays in use.
  if (!pe::Resources::LoadPrefab(RESULT_ROW)) pe::Resources::RegisterPrefab(RESULT_ROW, BuildResultRow);
  if (!pe::Resources::LoadPrefab(LEFT_ROW)) pe::Resources::RegisterPrefab(LEFT_ROW, BuildLeftRow);
  if (!pe::Resources::LoadPrefab(RACING_ROW)) pe::Resources::RegisterPrefab(RACING_ROW, BuildRacingRow);
}

RaceScreens RaceScreens::Build(pu::RectTransform* canvas) {
  // Has to come first, as the results table loads these templates further down.
  RegisterRowTemplates();
  RaceScreens out;

  // HUD.
  pe::GameObject* hud = MakeView("Race", canvas, kScreen)->GetGameObject();
  auto* uiRace = hud->AddComponent<UiRace>();
  pe::GameObject* progress = Node("Progress", hud, {900, 40}, {0, 880});
  auto* bar = progress->AddComponent<pu::ProgressBar>();
  // The track is made before the fill, so the fill draws over it.
  Tinted("Track", progress, {900, 40}, {0, 0}, kHudPanel);
  pu::Image* fill = Tinted("Fill", progress, {900, 40}, {0, 0}, kProgressFill);
  fill->SetImageType(pu::Image::Type::Filled);
  // Empty, as the bar's value starts.
  fill->SetFillAmount(bar->Progress());
  bar->FillImage = fill;
  // The progress bar, coins, countdown and hints all start switched off, so showing the view by
  // itself brings up none of them.
  progress->SetActive(false);
  uiRace->_slider = bar;
  pe::GameObject* coins = Node("Coins", hud, {260, 100}, {380, 780});
  coins->AddComponent<pu::Image>()->color = kHudPanel;
  Shipped("CoinIcon", coins, {70, 70}, {-85, 0}, "coins");
  uiRace->_expText = Text("CoinCount", coins, {200, 90}, {20, 0}, "0", 48);
  coins->SetActive(false);
  pe::GameObject* counter = Node("Countdown", hud, {400, 400});
  counter->AddComponent<pu::Animator>();
  auto* display = counter->AddComponent<CountdownDisplay>();
  display->number = Text("Number", counter, {800, 560}, {0, 0}, {}, 260);
  display->number->color = kGold;
  // Resolved once here, like the labels made by TermText, so the display holds finished text and
  // not a term.
  display->goText = core::LocalizationController::GetString("RACE_GO");
  counter->SetActive(false);
  uiRace->_counter = counter;
  // The start, tap and release hints share one position and would cover each other if two were on
  // together. The good luck hint sits higher, at y 200.
  uiRace->_startView = Hint("StartHint", hud, {0, -500}, "RACE_HINT_START", kHintPanel);
  uiRace->_tapView = Hint("TapHint", hud, {0, -500}, "RACE_HINT_TAP", kTapPanel);
  uiRace->_releaseView = Hint("ReleaseHint", hud, {0, -500}, "RACE_HINT_RELEASE", kHintPanel);
  uiRace->_goodLuckView = Hint("GoodLuckHint", hud, {0, 200}, "RACE_HINT_GOOD_LUCK", kHintPanel);
  // The single-tap hint keeps the road's taps out and waits for a tap on
  // itself, which the tutorial's overlay hears as the UI game event.
  pe::GameObject* tapHint = uiRace->_tapView.Get();
  // The listener keeps a weak reference, so it holds no dangling pointer if the hint is destroyed
  // first.
  tapHint->AddComponent<pu::Button>()->onClick.AddListener([view = pe::WeakRef<pe::GameObject>(tapHint)] {
    // The check keeps a tap from counting for the tutorial when the hint does not count as shown.
    if (UiRace::IsHintShown(view)) pu::GameEvents::Send("TapOnce");
  });
  pe::GameObject* tutor = Node("TutorHelper", hud, kScreen);
  auto* helper = tutor->AddComponent<TutorHelper>();
  // The hand and the tap text are children of the tap hint, not of the helper's node, so they
  // disappear together with the hint.
  helper->tapAnimator = Node("TapHand", tapHint, {200, 200})->AddComponent<pu::Animator>();
  // At y 170 and 120 high, the text starts at 110, just above the panel's top edge at 100.
  pe::GameObject* tapText = TermText("TapText", tapHint, {800, 120}, {0, 170}, "RACE_HINT_TAP_NOW", 96)->GetGameObject();
  tapText->GetComponent<pu::Label>()->color = kGold;
  tapText->SetActive(false);
  helper->text = tapText;
  // Placed under the helper's node, so it can show while the tap hint is off.
  pe::GameObject* wait = TermText("StepWait", tutor, {800, 100}, {0, 300}, "RACE_HINT_WAIT", 52)->GetGameObject();
  wait->SetActive(false);
  helper->stepWait = wait;
  out.race = uiRace;

  // Results table and its top bar, over a dimmed race.
  pe::GameObject* table = MakeView("Results", canvas, {1080, 1500}, {0, -100})->GetGameObject();
  // The view is shifted down by 100 and smaller than the screen. The offset of 100 cancels the
  // shift, so the backdrop still covers the whole screen.
  Tinted("Backdrop", table, kScreen, {0, 100}, kBackdrop);
  auto* results = table->AddComponent<UiResults>();
  pe::GameObject* list = Node("List", table, {1000, kRowHeight * kRowSlots}, {0, 250});
  for (int i = 0; i < kRowSlots; ++i) {
    const std::string name = "Slot" + std::to_string(i + 1);
    // The 1.5 centres four rows on the list: slots 0 to 3 get y 270, 90, -90 and -270. With
    // another number of slots the rows would sit off centre.
    Node(name.c_str(), list, {1000, kRowHeight}, {0, kRowHeight * (1.5f - static_cast<float>(i))});
  }
  results->listParent = pu::RectTransform::Of(list);
  pe::GameObject* cont = Node("ContinueButton", table, {500, 160}, {0, -600});
  cont->AddComponent<pu::Image>();
  results->continueBt = cont->AddComponent<pu::Button>();
  ButtonText(cont, "RACE_CONTINUE");
  results->resultsPrefab = pe::Resources::LoadPrefab(RESULT_ROW);
  results->leftPrefab = pe::Resources::LoadPrefab(LEFT_ROW);
  results->notReadyPrefab = pe::Resources::LoadPrefab(RACING_ROW);
  out.results = results;
  // A view of its own, so showing "Results" alone leaves the title out. At y 860 and 200 high it
  // reaches 960, the top edge of the screen.
  pe::GameObject* top = MakeView("ResultsTop", canvas, {1080, 200}, {0, 860})->GetGameObject();
  top->AddComponent<pu::Image>()->color = kTopBar;
  TermText("Title", top, {900, 140}, {0, 0}, "RACE_RESULTS", 72);

  // Personal result: the place under its crown, the coins won, the chest.
  pe::GameObject* own = MakeView("ResultsPersonal", canvas, kScreen)->GetGameObject();
  Tinted("Backdrop", own, kScreen, {0, 0}, kBackdrop);
  auto* personal = own->AddComponent<UiResultPersonal>();
  // Sits on the view's root, so the paths in its clips start from the view's direct children.
  personal->_animator = own->AddComponent<pu::Animator>();
  TermText("PlaceCaption", own, {800, 100}, {0, 720}, "RACE_YOUR_PLACE", 60);
  personal->crown = Picture("Crown", own, {300, 300}, {0, 540});
  personal->crown->preserveAspect = true;
  personal->placeText = Text("Place", own, {300, 180}, {0, 300}, {}, 150);
  Shipped("CoinIcon", own, {90, 90}, {-90, 150}, "coins");
  personal->scoreText = Text("Score", own, {240, 100}, {80, 150}, {}, 72, pu::TextAnchor::MiddleLeft);
  personal->scoreText->color = kGold;
  pe::GameObject* reward = TermText("RewardCaption", own, {600, 80}, {0, 0}, "RACE_REWARD", 48)->GetGameObject();
  // Stays off until the animator takes the "Prize" state.
  reward->SetActive(false);
  pe::GameObject* chestSlot = Node("ChestSlot", own, {500, 500}, {0, -250});
  // The chest's template is a menu-sized picture; here it is the prize.
  chestSlot->GetTransform()->SetLocalScale({2.0f, 2.0f, 1.0f});
  personal->_chestSlot = chestSlot->GetTransform();
  pe::GameObject* ownCont = Node("ContinueButton", own, {500, 160}, {0, -650});
  ownCont->AddComponent<pu::Image>();
  personal->continueBt = ownCont->AddComponent<pu::Button>();
  ButtonText(ownCont, "RACE_CONTINUE");
  // Four entries keep the indices 0 to 3 valid before real crown pictures take their place.
  for (int i = 0; i < 4; ++i) personal->_crowns.push_back(Placeholder());
  // The screen's "Ready" shows the reward's caption with a prize and hides it without.
  pu::Animator* animator = personal->_animator.Get();
  pu::AnimationClip prize, noPrize;
  // The path is the name of the caption node made above; renaming one without the other would
  // leave the caption off even with a prize.
  prize.activeKeys.push_back({0.0f, "RewardCaption", true});
  noPrize.activeKeys.push_back({0.0f, "RewardCaption", false});
  animator->AddState("Prize", std::move(prize));
  animator->AddState("NoPrize", std::move(noPrize));
  // Both transitions wait for the same trigger and differ only in the value of the bool. "Prize"
  // therefore has to be set before "Ready" is fired, or the choice is made on the old value.
  animator->AddTransition({.to = "Prize", .trigger = "Ready", .boolName = "Prize", .boolValue = true});
  animator->AddTransition({.to = "NoPrize", .trigger = "Ready", .boolName = "Prize", .boolValue = false});
  out.personal = personal;
  // These are weak references: the objects belong to the tree under the canvas, and the references
  // go empty when that tree is destroyed.
  return out;
}

MatchmakingScreen MatchmakingScreen::Build(pu::RectTransform* canvas) {
  MatchmakingScreen out;
  pe::GameObject* holder = Node("MatchMakingScreen", canvas, kScreen);
  auto* screen = holder->AddComponent<UiMatchMaking>();
  auto* rect = pu::RectTransform::Of(holder);

  pe::GameObject* view = MakeView("MatchMaking", rect, kScreen)->GetGameObject();
  auto* animator = view->AddComponent<pu::Animator>();
  // The full line-up shows a moment, then the screen makes way for the race.
  pu::AnimationClip complete;
  // The length equals the time of the event below, so the event comes at the very end of the clip,
  // one second after the line-up is complete.
  complete.length = 1.0f;
  complete.events.push_back({1.0f, "OnMMAnimFinished", ""});
  // The line-up is whole: no slot searches any more.
  for (int i = 0; i < UiMatchMaking::SLOTS; ++i)
    for (const char* part : {"/Spinner", "/Searching"})
      complete.activeKeys.push_back({0.0f, "Slot" + std::to_string(i + 1) + part, false});
  animator->AddState("Searching", pu::AnimationClip{});
  animator->AddState("RoomComplete", std::move(complete));
  // Names no state to start from, so the trigger does not depend on the one the animator is in.
  animator->AddTransition({.to = "RoomComplete", .trigger = "RoomComplete"});
  // Readies the animator for another search. The "Searching" clip has no keys, so it does not
  // switch spinners or texts back on itself.
  animator->AddTransition({.from = "RoomComplete", .to = "Searching", .atEnd = true});
  animator->SetCurrentState("Searching");
  // On the same object as the animator, as animation events go to the receivers found there.
  view->AddComponent<MatchmakingAnimationEvents>();
  screen->animator = animator;
  for (int i = 0; i < UiMatchMaking::SLOTS; ++i) {
    // The RoomComplete clip builds its paths from the same pattern, such as "Slot2/Spinner" for i
    // = 1, so both places must change together.
    const std::string name = "Slot" + std::to_string(i + 1);
    // Slots are 330 apart and 300 high, which leaves 30 between them: i = 0, 1, 2 gives y 600, 270
    // and -60.
    pe::GameObject* slot = Node(name.c_str(), view, {900, 300}, {0, 600 - 330.0f * static_cast<float>(i)});
    auto* item = slot->AddComponent<UiMatchmakingItem>();
    // Opponents beyond the first start locked; a spinner marks a search.
    const bool locked = i >= 2;
    auto part = [&](const char* n, Vector2 size, Vector2 at, bool on) {
      pe::GameObject* go = Node(n, slot, size, at);
      go->AddComponent<pu::Image>();
      go->SetActive(on);
      return pe::WeakRef<pe::GameObject>(go);
    };
    // A slot holds its open and its locked look at the same positions, with one set on and the
    // other off. Whoever unlocks a slot has to switch both sets, or they overlap.
    item->_shadowGO = part("Shadow", {900, 300}, {0, -10}, !locked);
    item->_bgGO = part("Background", {900, 300}, {0, 0}, !locked);
    item->_avatarGO = part("AvatarFrame", {240, 240}, {-300, 0}, !locked);
    item->_shadowLockedGO = part("ShadowLocked", {900, 300}, {0, -10}, locked);
    item->_bgLockedGO = part("BackgroundLocked", {900, 300}, {0, 0}, locked);
    item->_avatarLockedGO = part("AvatarLocked", {240, 240}, {-300, 0}, locked);
    // Made after both frames, so it draws over either one, and 10 smaller on each side, so the
    // frame shows round it.
    item->_avatar = Picture("Avatar", slot, {220, 220}, {-300, 0});
    // The spinner beside the name, never over it: a found racer's name shows
    // while the slot still searches.
    item->_name = Text("Name", slot, {420, 90}, {50, 20});
    // Only the second slot starts out searching. The name ends at x 260 (50 plus half of 420) and
    // the spinner begins at 300, so they do not touch.
    item->_preloader = part("Spinner", {100, 100}, {350, 0}, i == 1);
    pe::GameObject* searching = TermText("Searching", slot, {420, 60}, {50, -70}, "RACE_SEARCHING", 34)->GetGameObject();
    searching->SetActive(i == 1);
    item->_text = searching;
    // Added in slot order, so an index in items is also the slot's index on the screen.
    screen->items.emplace_back(item);
  }
  pe::GameObject* back = Node("BackButton", view, {200, 200}, {-400, -800});
  back->AddComponent<pu::Image>();
  back->AddComponent<pu::UIButton>();
  // Starts hidden; the screen component gets the reference to switch it.
  back->SetActive(false);
  screen->backBt = back;
  out.screen = screen;

  pe::GameObject* topView = MakeView("MatchMakingTop", rect, {1080, 200}, {0, 860})->GetGameObject();
  auto* top = topView->AddComponent<UiMatchMakingTop>();
  topView->AddComponent<pu::Image>()->color = kTopBar;
  top->timeRemaining = Text("TimeRemaining", topView, {400, 120}, {0, 0}, {}, 64);
  out.top = top;
  return out;
}

}  // namespace race
