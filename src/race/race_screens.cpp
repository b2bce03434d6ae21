#include "race/race_screens.h"

#include <string>

#include "platform/engine/game_object.h"
#include "platform/engine/resources.h"
#include "platform/engine/transform.h"
#include "platform/ui/animator.h"
#include "platform/ui/button.h"
#include "platform/ui/image.h"
#include "platform/ui/label.h"
#include "platform/ui/progress_bar.h"
#include "platform/ui/ui_events.h"
#include "platform/ui/view.h"
#include "race/game_view.h"
#include "race/tutor_helper.h"

namespace race {

namespace pe = platform::engine;
namespace pu = platform::ui;
using pe::Vector2;

namespace {

constexpr Vector2 kScreen{1080, 1920};
constexpr float kRowHeight = 180.0f;
constexpr int kRowSlots = UiMatchMaking::SLOTS;

pe::GameObject* Node(const char* name, pe::GameObject* parent, Vector2 size, Vector2 at = {0, 0}) {
  pe::GameObject* go = pu::CreateNode(name, pu::RectTransform::Of(parent), size);
  pu::RectTransform::Of(go)->SetAnchoredPosition(at);
  return go;
}

pu::Label* Text(const char* name, pe::GameObject* parent, Vector2 size, Vector2 at, std::string text = {}) {
  return Node(name, parent, size, at)->AddComponent<pu::Label>(std::move(text));
}

pu::Image* Picture(const char* name, pe::GameObject* parent, Vector2 size, Vector2 at = {0, 0}) {
  return Node(name, parent, size, at)->AddComponent<pu::Image>();
}

pe::GameObject* Hint(const char* name, pe::GameObject* parent, Vector2 at) {
  pe::GameObject* go = Node(name, parent, {800, 200}, at);
  go->AddComponent<pu::Image>();
  go->AddComponent<pu::Animator>();
  go->SetActive(false);
  return go;
}

pe::SpritePtr Placeholder() { return pe::Sprite::Create(nullptr, pe::Rect{0, 0, 128, 128}, {0.5f, 0.5f}); }

// Name, level and avatar: what every row shows.
UiResultItem* RowBase(pe::GameObject& root) {
  pu::EnsureRect(&root)->SetSizeDelta({1000, kRowHeight - 20});
  auto* row = root.AddComponent<UiResultItem>();
  row->_avatar = Picture("Avatar", &root, {140, 140}, {-400, 0});
  row->_name = Text("Name", &root, {400, 70}, {-80, 30});
  row->_level = Text("Level", &root, {120, 60}, {-80, -40});
  return row;
}

void BuildResultRow(pe::GameObject& root) {
  UiResultItem* row = RowBase(root);
  row->_objectForColor[0] = Picture("Background", &root, {1000, 160});
  row->_objectForColor[1] = Picture("Stripe", &root, {1000, 20}, {0, -70});
  row->_objectForColor[2] = Picture("Frame", &root, {1000, 160});
  row->_objectForColor[3] = Picture("AvatarFrame", &root, {150, 150}, {-400, 0});
  // Drawn over the backgrounds.
  for (const char* name : {"Avatar", "Name", "Level"})
    root.GetTransform()->Find(name)->SetAsLastSibling();
  pe::GameObject* glow = Node("Glow", &root, {1040, 200});
  glow->AddComponent<pu::Image>();
  glow->SetActive(false);
  row->_glow = glow;
  row->_crown = Picture("Crown", &root, {90, 90}, {-460, 60});
  row->_place = Text("Place", &root, {100, 100}, {-250, 0});
  row->_time = Text("Time", &root, {260, 70}, {220, 0});
  row->_score = Text("Score", &root, {140, 70}, {420, 0});
  row->_colorPatterns[0] = {{1.0f, 0.84f, 0.2f, 1}, {0.9f, 0.6f, 0.1f, 1}, {1, 1, 1, 1}};
  row->_colorPatterns[1] = {{0.2f, 0.3f, 0.6f, 1}, {0.1f, 0.2f, 0.4f, 1}, {0.6f, 0.7f, 0.9f, 1}};
  row->_colorPatterns[2] = {{0.2f, 0.7f, 0.3f, 1}, {0.1f, 0.5f, 0.2f, 1}, {0.8f, 1.0f, 0.8f, 1}};
}

void BuildLeftRow(pe::GameObject& root) {
  RowBase(root);
  Text("Status", &root, {300, 70}, {300, 0}, "left");
}

void BuildRacingRow(pe::GameObject& root) {
  RowBase(root);
  Node("Spinner", &root, {80, 80}, {350, 0})->AddComponent<pu::Image>();
}

// The end of the matchmaking screen's closing animation goes to the race
// view, as the screen's animation event.
class MatchmakingAnimationEvents final : public pe::Component, public pu::IAnimationEventReceiver {
 public:
  void OnAnimationEvent(std::string_view function, std::string_view) override {
    if (function != "OnMMAnimFinished") return;
    if (auto* view = pe::Object::FindObjectOfType<GameView>()) view->OnMMAnimFinished();
  }

 protected:
  std::unique_ptr<pe::Component> Clone() const override { return std::make_unique<MatchmakingAnimationEvents>(); }
};

pu::View* MakeView(const char* name, pu::RectTransform* canvas, Vector2 size, Vector2 at = {0, 0}) {
  pe::GameObject* go = pu::CreateNode(name, canvas, size);
  pu::RectTransform::Of(go)->SetAnchoredPosition(at);
  return pu::View::Create(go, RaceScreens::CATEGORY, name, true);
}

}  // namespace

void RaceScreens::RegisterRowTemplates() {
  if (!pe::Resources::LoadPrefab(RESULT_ROW)) pe::Resources::RegisterPrefab(RESULT_ROW, BuildResultRow);
  if (!pe::Resources::LoadPrefab(LEFT_ROW)) pe::Resources::RegisterPrefab(LEFT_ROW, BuildLeftRow);
  if (!pe::Resources::LoadPrefab(RACING_ROW)) pe::Resources::RegisterPrefab(RACING_ROW, BuildRacingRow);
}

RaceScreens RaceScreens::Build(pu::RectTransform* canvas) {
  RegisterRowTemplates();
  RaceScreens out;

  // HUD.
  pe::GameObject* hud = MakeView("Race", canvas, kScreen)->GetGameObject();
  auto* uiRace = hud->AddComponent<UiRace>();
  pe::GameObject* progress = Node("Progress", hud, {900, 40}, {0, 880});
  auto* bar = progress->AddComponent<pu::ProgressBar>();
  bar->FillImage = Picture("Fill", progress, {900, 40});
  progress->SetActive(false);
  uiRace->_slider = bar;
  pe::GameObject* coins = Node("Coins", hud, {260, 100}, {380, 780});
  coins->AddComponent<pu::Image>();
  uiRace->_expText = Text("CoinCount", coins, {200, 90}, {20, 0}, "0");
  coins->SetActive(false);
  pe::GameObject* counter = Node("Countdown", hud, {400, 400});
  counter->AddComponent<pu::Animator>();
  counter->SetActive(false);
  uiRace->_counter = counter;
  uiRace->_startView = Hint("StartHint", hud, {0, -500});
  uiRace->_tapView = Hint("TapHint", hud, {0, -500});
  uiRace->_releaseView = Hint("ReleaseHint", hud, {0, -500});
  uiRace->_goodLuckView = Hint("GoodLuckHint", hud, {0, 200});
  // The single-tap hint keeps the road's taps out and waits for a tap on
  // itself, which the tutorial's overlay hears as the UI game event.
  pe::GameObject* tapHint = uiRace->_tapView.Get();
  tapHint->AddComponent<pu::Button>()->onClick.AddListener([view = pe::WeakRef<pe::GameObject>(tapHint)] {
    if (UiRace::IsHintShown(view)) pu::GameEvents::Send("TapOnce");
  });
  pe::GameObject* tutor = Node("TutorHelper", hud, kScreen);
  auto* helper = tutor->AddComponent<TutorHelper>();
  helper->tapAnimator = Node("TapHand", tapHint, {200, 200})->AddComponent<pu::Animator>();
  pe::GameObject* tapText = Text("TapText", tapHint, {800, 100}, {0, 150}, "TAP")->GetGameObject();
  tapText->SetActive(false);
  helper->text = tapText;
  pe::GameObject* wait = Text("StepWait", tutor, {800, 100}, {0, 300})->GetGameObject();
  wait->SetActive(false);
  helper->stepWait = wait;
  out.race = uiRace;

  // Results table and its top bar.
  pe::GameObject* table = MakeView("Results", canvas, {1080, 1500}, {0, -100})->GetGameObject();
  auto* results = table->AddComponent<UiResults>();
  pe::GameObject* list = Node("List", table, {1000, kRowHeight * kRowSlots}, {0, 150});
  for (int i = 0; i < kRowSlots; ++i) {
    const std::string name = "Slot" + std::to_string(i + 1);
    Node(name.c_str(), list, {1000, kRowHeight}, {0, kRowHeight * (1.5f - static_cast<float>(i))});
  }
  results->listParent = pu::RectTransform::Of(list);
  pe::GameObject* cont = Node("ContinueButton", table, {500, 160}, {0, -600});
  cont->AddComponent<pu::Image>();
  results->continueBt = cont->AddComponent<pu::Button>();
  results->resultsPrefab = pe::Resources::LoadPrefab(RESULT_ROW);
  results->leftPrefab = pe::Resources::LoadPrefab(LEFT_ROW);
  results->notReadyPrefab = pe::Resources::LoadPrefab(RACING_ROW);
  out.results = results;
  pe::GameObject* top = MakeView("ResultsTop", canvas, {1080, 200}, {0, 860})->GetGameObject();
  top->AddComponent<pu::Image>();

  // Personal result.
  pe::GameObject* own = MakeView("ResultsPersonal", canvas, kScreen)->GetGameObject();
  auto* personal = own->AddComponent<UiResultPersonal>();
  personal->_animator = own->AddComponent<pu::Animator>();
  personal->crown = Picture("Crown", own, {300, 300}, {0, 500});
  personal->placeText = Text("Place", own, {200, 200}, {0, 500});
  personal->scoreText = Text("Score", own, {300, 100}, {0, 250});
  pe::GameObject* chestSlot = Node("ChestSlot", own, {500, 500}, {0, -150});
  personal->_chestSlot = chestSlot->GetTransform();
  pe::GameObject* ownCont = Node("ContinueButton", own, {500, 160}, {0, -650});
  ownCont->AddComponent<pu::Image>();
  personal->continueBt = ownCont->AddComponent<pu::Button>();
  for (int i = 0; i < 4; ++i) personal->_crowns.push_back(Placeholder());
  out.personal = personal;
  return out;
}

MatchmakingScreen MatchmakingScreen::Build(pu::RectTransform* canvas) {
  MatchmakingScreen out;
  pe::GameObject* holder = pu::CreateNode("MatchMakingScreen", canvas, kScreen);
  auto* screen = holder->AddComponent<UiMatchMaking>();
  auto* rect = pu::RectTransform::Of(holder);

  pe::GameObject* view = MakeView("MatchMaking", rect, kScreen)->GetGameObject();
  auto* animator = view->AddComponent<pu::Animator>();
  // The full line-up shows a moment, then the screen makes way for the race.
  pu::AnimationClip complete;
  complete.length = 1.0f;
  complete.events.push_back({1.0f, "OnMMAnimFinished", ""});
  animator->AddState("Searching", pu::AnimationClip{});
  animator->AddState("RoomComplete", std::move(complete));
  animator->AddTransition({.to = "RoomComplete", .trigger = "RoomComplete"});
  animator->AddTransition({.from = "RoomComplete", .to = "Searching", .atEnd = true});
  animator->SetCurrentState("Searching");
  view->AddComponent<MatchmakingAnimationEvents>();
  screen->animator = animator;
  for (int i = 0; i < UiMatchMaking::SLOTS; ++i) {
    const std::string name = "Slot" + std::to_string(i + 1);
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
    item->_shadowGO = part("Shadow", {900, 300}, {0, -10}, !locked);
    item->_bgGO = part("Background", {900, 300}, {0, 0}, !locked);
    item->_avatarGO = part("AvatarFrame", {240, 240}, {-300, 0}, !locked);
    item->_shadowLockedGO = part("ShadowLocked", {900, 300}, {0, -10}, locked);
    item->_bgLockedGO = part("BackgroundLocked", {900, 300}, {0, 0}, locked);
    item->_avatarLockedGO = part("AvatarLocked", {240, 240}, {-300, 0}, locked);
    item->_avatar = Picture("Avatar", slot, {220, 220}, {-300, 0});
    // The spinner beside the name, never over it: a found racer's name shows
    // while the slot still searches.
    item->_name = Text("Name", slot, {420, 90}, {50, 20});
    item->_preloader = part("Spinner", {100, 100}, {350, 0}, i == 1);
    pe::GameObject* searching = Text("Searching", slot, {420, 60}, {50, -70})->GetGameObject();
    searching->SetActive(i == 1);
    item->_text = searching;
    screen->items.emplace_back(item);
  }
  pe::GameObject* back = Node("BackButton", view, {200, 200}, {-400, -800});
  back->AddComponent<pu::Image>();
  back->AddComponent<pu::UIButton>();
  back->SetActive(false);
  screen->backBt = back;
  out.screen = screen;

  pe::GameObject* topView = MakeView("MatchMakingTop", rect, {1080, 200}, {0, 860})->GetGameObject();
  auto* top = topView->AddComponent<UiMatchMakingTop>();
  top->timeRemaining = Text("TimeRemaining", topView, {400, 100}, {0, 0});
  out.top = top;
  return out;
}

}  // namespace race
