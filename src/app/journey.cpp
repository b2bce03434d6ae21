#include "app/journey.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <thread>

#include "core/composition/start_scene.h"
#include "core/composition/start_scene_manager.h"
#include "core/event_controller.h"
#include "core/event_message.h"
#include "core/game_controller.h"
#include "core/main_controller.h"
#include "core/player_prefs_helper.h"
#include "multiplayer/game_rooms.h"
#include "multiplayer/race_runner.h"
#include "platform/engine/input.h"
#include "platform/engine/scene_manager.h"
#include "platform/engine/time.h"
#include "platform/net/net_activity.h"
#include "platform/ui/ui_dump.h"
#include "race/car_controller.h"
#include "race/game_presenter.h"
#include "race/ui_result_personal.h"
#include "race/ui_results.h"
#include "platform/ui/label.h"
#include "platform/ui/popup.h"
#include "race/level_generator.h"
#include "platform/ui/button.h"
#include "platform/ui/event_system.h"
#include "platform/ui/rect_transform.h"
#include "services/chest_slot.h"
#include "server_api/chest_item.h"
#include "ui/menus/garage_menu.h"
#include "ui/menus/garage_tiles.h"
#include "ui/menus/main_scene.h"
#include "services/car_data.h"
#include "ui/popups/popup_chest_info.h"
#include "ui/popups/card_item.h"
#include "ui/popups/popup_open_chest_common.h"
#include "ui/popups/popup_open_chest_variants.h"
#include "ui/menus/main_scene_logic.h"
#include "server_api/user_attributes.h"
#include "server_client/trelk_auth_communicator.h"

namespace app {

namespace en = platform::engine;
using core::EventController;
using core::EventMessage;

namespace {

double RealNow() {
  using C = std::chrono::steady_clock;
  static const C::time_point start = C::now();
  return std::chrono::duration<double>(C::now() - start).count();
}

std::string Format(const char* fmt, auto... args) {
  char line[256];
  std::snprintf(line, sizeof line, fmt, args...);
  return line;
}

}  // namespace

FrameDriver::FrameDriver(en::Engine& engine, en::FakeClock* fixed) : engine_(engine), fixed_(fixed) {}

void FrameDriver::Frame() {
  const int fps = en::Application::TargetFrameRate();
  const double step = 1.0 / (fps > 0 ? fps : 60);
  if (fixed_) {
    // Waits for the answer, at most a frame of real time, so time-outs still
    // run out (no faster than real time) when nothing comes; while others run
    // on real time beside the game, every frame takes its real time.
    if (platform::net::NetActivity::Pending() > 0 || platform::net::NetActivity::RealTimeHolds() > 0)
      platform::net::NetActivity::WaitIdle(step);
    fixed_->Advance(step);
    engine_.Step();
  } else {
    engine_.Step();
    const double now = RealNow();
    if (nextRealFrame_ < 0.0) nextRealFrame_ = now;
    nextRealFrame_ += step;
    if (nextRealFrame_ > now)
      std::this_thread::sleep_for(std::chrono::duration<double>(nextRealFrame_ - now));
    else
      nextRealFrame_ = now;  // running late: do not try to catch up
  }
  ++frames_;
}

bool JourneyResult::Reached(const std::string& step) const {
  for (const auto& s : steps)
    if (s.name == step) return true;
  return false;
}

struct Journey::State {
  JourneyOptions options;
  JourneyResult result;
  FrameDriver* driver = nullptr;
  double started = 0.0;

  int connected = 0;
  int authorized = 0;
  int tablesLoaded = 0;
  int dataLoaded = 0;
  int connectionFailed = 0;
  int mainLoaded = 0;
  int userInfo = 0;
  int carInfo = 0;
  int chestInfo = 0;
  bool interruptedNow = false;
  int searchFailed = 0;
  // Finishes of the race under way, by car name, race time.
  double raceStartedAt = -1.0;
  std::vector<std::pair<std::string, double>> finishes;
  // The game server's result of each racer of the race under way.
  struct ServerResult {
    std::int32_t id = 0;
    std::int32_t place = 0;
    std::int32_t timeMs = 0;
  };
  std::vector<ServerResult> serverResults;

  double Now() const { return en::Time::RealtimeSinceStartupAsDouble(); }

  void Print(const std::string& line) {
    if (options.print) options.print(line);
  }

  void Step(const std::string& name, const std::string& detail) {
    result.steps.push_back({name, detail});
    Print(Format("[%7.1f s] %-16s %s", Now() - started, name.c_str(), detail.c_str()));
    if (options.dumpUi) {
      const std::string dump = platform::ui::DumpUi();
      if (!dump.empty()) Print(dump);
    }
  }

  void Stop(const std::string& at, std::string why) {
    if (interruptedNow) why = "interrupted";
    result.stoppedAt = at;
    result.why = why;
    Print(Format("[%7.1f s] %-16s %s", Now() - started, "stopped", (at + ": " + why).c_str()));
  }

  // The pointer stays up and off every control between the journey's taps.
  void Idle() {
    en::Input::FeedPointerPosition({-10000.0f, -10000.0f});
    en::Input::FeedPointer(0, false);
  }

  // Frames until `done` holds; false when the step's time or the journey's
  // runs out, or the game quits.
  bool WaitFor(const std::function<bool()>& done, double seconds) {
    const double until = Now() + seconds;
    while (!done()) {
      if (Now() >= until || Now() - started >= options.maxSeconds) return false;
      if (options.interrupted && options.interrupted()) {
        interruptedNow = true;
        return false;
      }
      Idle();
      driver->Frame();
    }
    return true;
  }

  // Frames until nothing has been waited on from the network for a while
  // (answers and what they start have come in), within the step's time.
  void Settle() {
    const double until = Now() + options.stepSeconds;
    for (int quiet = 0; quiet < 30 && Now() < until;) {
      quiet = platform::net::NetActivity::Pending() == 0 ? quiet + 1 : 0;
      Idle();
      driver->Frame();
    }
  }

  void ReadProfile() {
    if (auto* main = core::MainController::Instance()) {
      if (auto attrs = main->AllAttrs()) {
        result.level = attrs->level();
        result.exp = attrs->exp();
        result.softMoney = attrs->softMoney();
        result.hardMoney = attrs->hardMoney();
      }
    }
  }

  std::string ProfileText() {
    ReadProfile();
    return Format("level %d (%d exp), %d coins, %d gems", result.level, result.exp, result.softMoney,
                  result.hardMoney);
  }

  void TutorialRaceWithoutMenu();
  bool RaceLeg(const std::string& name);
  bool Results();
  bool ChestLeg();
  bool ServerPlaces();
  bool GarageLeg();
  // Taps the middle of a control as a finger would: the UI's hit test must
  // find the control there. Empty when tapped, else why not.
  std::string TapControl(en::GameObject* control);
  std::string DismissPopupOver(en::GameObject* control);
  // Taps a control, first closing the popups that come over it and waiting
  // while the menu holds input for its own sequence. Empty when tapped.
  std::string TapThroughPopups(const std::function<en::GameObject*()>& control);
  // From the menu's start button through a race (and, unless only the race
  // is asked for, its results back to the menu).
  bool RaceFromMenu(bool raceOnly = false);
  // Closes the popups that come up over the menu (prizes, chests won), as a
  // player would before putting the phone down.
  void CloseWhatComesUp();
  int raceCars = 0;  // cars on the grid of the last race
  // Watches a chest's reveal card by card to its summary and closes it;
  // a closed chest (a level's) is opened first by its own button. Empty
  // when done, else why not.
  std::string PlayReveal(ui::popups::PopupOpenChestCommon* reveal, const std::string& step);
  int revealCards = 0;  // cards seen in the last reveal's summary
};

namespace {

std::string CardText(const ui::popups::CardItem& card) {
  static const char* const kinds[] = {"coins", "gems", "material", "blueprint", "energy"};
  const int kind = static_cast<int>(card.rewardType);
  return std::string(kind >= 0 && kind < 5 ? kinds[kind] : "?") + " " + std::to_string(card.Count());
}

}  // namespace

std::string Journey::State::PlayReveal(ui::popups::PopupOpenChestCommon* reveal, const std::string& step) {
  en::WeakRef<ui::popups::PopupOpenChestCommon> view(reveal);
  if (auto* level = dynamic_cast<ui::popups::PopupOpenChestLevel*>(reveal)) {
    if (level->openBt && level->openBt->GetGameObject()->ActiveInHierarchy()) {
      Settle();
      if (std::string why = TapControl(level->openBt->GetGameObject()); !why.empty())
        return "cannot tap its open button: " + why;
    }
  }
  // Each card as the reveal's animation brings it.
  en::WeakRef<ui::popups::CardItem> current;
  const double until = Now() + options.stepSeconds;
  while (view && !view->_last) {
    if (Now() >= until) return "the reveal stopped before its summary";
    if (options.interrupted && options.interrupted()) {
      interruptedNow = true;
      return "interrupted";
    }
    Idle();
    driver->Frame();
    if (!view) break;
    ui::popups::CardItem* card = view->_currentCardItem.Get();
    if (card && card != current.Get()) {
      current = en::WeakRef<ui::popups::CardItem>(card);
      Step("card", CardText(*card));
    }
  }
  if (!view) return "the reveal closed before its summary";
  std::string summary;
  revealCards = 0;
  for (const auto& card : view->_rewardCards)
    if (card) {
      summary += (summary.empty() ? "" : ", ") + CardText(*card);
      ++revealCards;
    }
  Step(step, summary.empty() ? std::string("nothing") : summary);
  Settle();
  if (!view) return "the reveal closed by itself";
  auto* close = view->_closeBt.Get();
  if (std::string why = close ? TapControl(close->GetGameObject()) : "it has no close button"; !why.empty())
    return "cannot tap close: " + why;
  if (!WaitFor([&] { return !view; }, options.stepSeconds)) return "the reveal did not close";
  Settle();
  return {};
}

// A popup over the menu (a level-up, a prize) is closed the way a player
// would: a tap on a button of its own. Its name when one was closed.
std::string Journey::State::DismissPopupOver(en::GameObject* control) {
  auto* rect = control ? platform::ui::RectTransform::Of(control) : nullptr;
  if (!rect) return {};
  const en::Rect r = rect->WorldRect();
  en::GameObject* top = platform::ui::EventSystem::RaycastTop({r.x + r.width / 2, r.y + r.height / 2});
  // The popup is the child of the popup canvas that holds what covers the control.
  en::GameObject* popup = nullptr;
  for (en::GameObject* go = top; go;) {
    en::Transform* parent = go->GetTransform()->Parent();
    en::GameObject* up = parent ? parent->GetGameObject() : nullptr;
    if (up && up->Name() == "PopupCanvas") {
      popup = go;
      break;
    }
    go = up;
  }
  if (!popup) return {};
  // Names kept now: the popup goes once closed.
  const std::string popupName = popup->Name();
  if (auto* reveal = popup->GetComponent<ui::popups::PopupOpenChestCommon>()) {
    if (std::string why = PlayReveal(reveal, "chest summary"); !why.empty()) {
      Print(Format("            %s: %s", popupName.c_str(), why.c_str()));
      return {};
    }
    return popupName + " (its reveal)";
  }
  std::vector<en::GameObject*> buttons;
  for (auto* b : popup->GetComponentsInChildren<platform::ui::UIButton>()) buttons.push_back(b->GetGameObject());
  for (auto* b : popup->GetComponentsInChildren<platform::ui::Button>()) buttons.push_back(b->GetGameObject());
  std::vector<std::pair<en::WeakRef<en::GameObject>, std::string>> named;
  for (en::GameObject* b : buttons) named.emplace_back(en::WeakRef<en::GameObject>(b), b->Name());
  const en::WeakRef<en::GameObject> open(popup);
  auto gone = [&] {
    auto* p = open ? open->GetComponent<platform::ui::Popup>() : nullptr;
    return !open || !open->ActiveInHierarchy() || (p && (p->IsHiding() || p->IsHidden()));
  };
  // A player waits for a popup to finish coming in before tapping it.
  WaitFor(
      [&] {
        auto* p = open ? open->GetComponent<platform::ui::Popup>() : nullptr;
        return !p || !p->IsShowing();
      },
      5.0);
  if (gone()) return popupName + " (went by itself)";
  // A tap on the popup's overlay beside its panel hides it, as a player
  // taps outside a popup; one that stays (a consent) wants its own button.
  for (auto* overlay : popup->GetComponentsInChildren<platform::ui::RectTransform>()) {
    if (overlay->GetGameObject()->Name() != "Overlay") continue;
    const en::Rect o = overlay->WorldRect();
    for (en::Vector2 at : {en::Vector2{o.x + 4, o.y + 4}, en::Vector2{o.x + o.width - 4, o.y + o.height - 4}}) {
      if (platform::ui::EventSystem::RaycastTop(at) != overlay->GetGameObject()) continue;
      en::Input::FeedPointerPosition(at);
      en::Input::FeedPointer(0, true);
      driver->Frame();
      en::Input::FeedPointer(0, false);
      driver->Frame();
      Settle();
      if (gone()) return popupName + " (overlay)";
      break;
    }
    break;
  }
  for (auto& [b, name] : named)
    if (b && !gone() && TapControl(b.Get()).empty()) {
      Settle();
      if (gone()) return popupName + " (" + name + ")";
    }
  return {};
}

std::string Journey::State::TapThroughPopups(const std::function<en::GameObject*()>& control) {
  en::GameObject* target = control();
  std::string why = target ? TapControl(target) : std::string("it is not on the screen");
  for (int i = 0, missed = 0; i < 12 && missed < 3 && target && why.starts_with("something else covers it"); ++i) {
    if (why.find("InputLocker") != std::string::npos) {
      // The menu holds input during its own sequence: a player waits.
      for (int f = 0; f < 600; ++f) {
        Idle();
        driver->Frame();
      }
    } else if (const std::string closed = DismissPopupOver(target); !closed.empty()) {
      Step("popup", closed + " closed");
    } else {
      // One popup still leaving over the next: a player looks again.
      ++missed;
      for (int f = 0; f < 60; ++f) {
        Idle();
        driver->Frame();
      }
    }
    target = control();
    why = target ? TapControl(target) : std::string("it is not on the screen");
  }
  return why;
}

std::string Journey::State::TapControl(en::GameObject* control) {
  if (!control || !control->ActiveInHierarchy()) return "it is not on the screen";
  auto* rect = platform::ui::RectTransform::Of(control);
  if (!rect) return "it has no place on the screen";
  const en::Rect r = rect->WorldRect();
  const en::Vector2 at{r.x + r.width / 2, r.y + r.height / 2};
  en::GameObject* top = platform::ui::EventSystem::RaycastTop(at);
  bool hit = false;
  for (en::GameObject* go = top; go && !hit; go = go->GetTransform()->Parent() ? go->GetTransform()->Parent()->GetGameObject() : nullptr)
    hit = go == control;
  if (!hit) {
    std::string chain;
    for (en::GameObject* go = top; go && chain.size() < 200;
         go = go->GetTransform()->Parent() ? go->GetTransform()->Parent()->GetGameObject() : nullptr)
      chain += (chain.empty() ? "" : " < ") + go->Name();
    return "something else covers it (" + (top ? chain : std::string("nothing")) + ")";
  }
  en::Input::FeedPointerPosition(at);
  en::Input::FeedPointer(0, true);
  driver->Frame();
  en::Input::FeedPointerPosition(at);
  en::Input::FeedPointer(0, false);
  driver->Frame();
  return {};
}

void RegisterGameScenes() {
  core::composition::RegisterStartScene();
  ui::menus::MainScene::Register();
  multiplayer::GameRooms::RegisterScenes();
}

Journey::Journey(JourneyOptions options) : state_(std::make_unique<State>()) {
  state_->options = std::move(options);
  State* s = state_.get();
  EventController::AddListener(EventMessage::OnTrelkConnected, s, [s] { ++s->connected; });
  EventController::AddListener(EventMessage::OnAuthorized, s, [s] { ++s->authorized; });
  EventController::AddListener(EventMessage::OnTablesLoaded, s, [s] { ++s->tablesLoaded; });
  EventController::AddListener(EventMessage::OnDataHasLoaded, s, [s] { ++s->dataLoaded; });
  EventController::AddListener(EventMessage::OnGameConnectionFailed, s, [s] { ++s->connectionFailed; });
  EventController::AddListener(EventMessage::OnMainSceneLoaded, s, [s] { ++s->mainLoaded; });
  EventController::AddListener(EventMessage::OnUpdateUserInfo, s, [s] { ++s->userInfo; });
  EventController::AddListener(EventMessage::OnUpdateCarInfo, s, [s] { ++s->carInfo; });
  EventController::AddListener(EventMessage::OnUpdateChestInfo, s, [s] { ++s->chestInfo; });
  EventController::AddListener(EventMessage::OnRaceMatchmakingAddFailed, s,
                               [s](const std::string&) { ++s->searchFailed; });
  EventController::AddListener(EventMessage::GameStateChange, s, [s](bool started) {
    if (started && s->raceStartedAt < 0.0) s->raceStartedAt = en::Time::ScaledTimeAsDouble();
  });
  EventController::AddListener(EventMessage::OnGameFinish, s, [s](const server_client::TrelkObjectPtr& data) {
    // Racer results carry a place; the reward's form does not.
    if (!data || !data->ContainsKey("place")) return;
    const auto id = data->SafeGetValue<std::int32_t>("id", 0);
    for (const auto& r : s->serverResults)
      if (r.id == id) return;
    s->serverResults.push_back(
        {id, data->SafeGetValue<std::int32_t>("place", 0), data->SafeGetValue<std::int32_t>("time", 0)});
  });
  EventController::AddListener(EventMessage::PlayerIsFinished, s, [s](const std::string& name) {
    for (const auto& f : s->finishes)
      if (f.first == name) return;
    s->finishes.emplace_back(name, en::Time::ScaledTimeAsDouble() - s->raceStartedAt);
  });
}

Journey::~Journey() {
  EventController::RemoveSubscriptionsOf(state_.get());
}

// The tutorial race on its offline room, as the race runner plays it; the
// menu that would start it is not part of this build.
void Journey::State::TutorialRaceWithoutMenu() {
  Step("tutorial race", "started (offline room, two bots)");
  double nextProgress = 2.0;
  double raceTime = 0.0;
  multiplayer::RaceRunOptions run;
  run.tutorial = true;
  const multiplayer::RaceRunOutcome outcome = multiplayer::RunHeadlessRace(run, [&] {
    driver->Frame();
    raceTime += FrameDriver::kStep;
    if (raceTime >= nextProgress) {
      nextProgress += 2.0;
      for (auto* car : en::Object::FindObjectsOfType<race::CarController>())
        if (car->IsLocalPlayer())
          Print(Format("            ... race %5.1f s, %5.1f m/s, falls %d", raceTime, car->Speed(), car->_fallCount));
    }
  });
  Idle();
  if (!outcome.started) {
    Stop("tutorial race", "the race never started");
    return;
  }
  std::string places;
  for (const auto& r : outcome.racers) {
    if (!places.empty()) places += ", ";
    places += r.place > 0 ? Format("%d. %s %.3f s", r.place, r.name.c_str(), r.seconds)
                          : Format("-. %s did not finish", r.name.c_str());
    if (r.local) places += " (you)";
  }
  Step("race finished", places);
}

// One race as the player drives it: taps on the road inside the drift
// window, a tap to start the tutorial and one on a hint that stopped time.
// True once the local car has finished.
bool Journey::State::RaceLeg(const std::string& name) {
  const int failedBefore = searchFailed;
  bool loaded = false;
  {
    // A search ends on the server's own clock (its wait for other players):
    // until the race comes, engine time keeps to real time.
    platform::net::NetActivityScope searching;
    loaded = WaitFor([&] { return en::SceneManager::IsSceneLoaded("RaceScene") || searchFailed > failedBefore; },
                     options.stepSeconds);
  }
  if (!loaded) {
    Stop(name, "no race came of it (the search found none; see the game's log)");
    return false;
  }
  if (searchFailed > failedBefore) {
    Stop(name, "the game server refused the search (see the game's log)");
    return false;
  }
  raceStartedAt = -1.0;
  finishes.clear();
  serverResults.clear();
  Step(name, "race scene loaded");
  std::unique_ptr<multiplayer::Autopilot> pilot;
  en::WeakRef<race::CarController> local;
  multiplayer::RaceFinger finger;
  bool startedPrinted = false;
  double nextProgress = 2.0;
  const double until = Now() + options.maxSeconds;
  const double startBy = Now() + options.stepSeconds;
  while (true) {
    if (options.interrupted && options.interrupted()) {
      interruptedNow = true;
      Stop(name, "interrupted");
      return false;
    }
    if (Now() >= until || !en::SceneManager::IsSceneLoaded("RaceScene")) break;
    if (raceStartedAt < 0.0 && Now() >= startBy) break;
    if (!local) {
      for (auto* car : en::Object::FindObjectsOfType<race::CarController>())
        if (car->IsLocalPlayer()) local = en::WeakRef<race::CarController>(car);
      auto* gen = en::Object::FindObjectOfType<race::LevelGenerator>();
      if (local && gen) pilot = std::make_unique<multiplayer::Autopilot>(gen, local.Get());
    }
    const multiplayer::RaceFinger::Touch touch =
        finger.Next(pilot.get(), en::Object::FindObjectOfType<race::GamePresenter>());
    en::Input::FeedPointerPosition(touch.at);
    en::Input::FeedPointer(0, touch.down);
    driver->Frame();
    if (raceStartedAt >= 0.0 && !startedPrinted) {
      startedPrinted = true;
      raceCars = static_cast<int>(en::Object::FindObjectsOfType<race::CarController>().size());
      Step("race started", Format("the countdown is over, %d cars", raceCars));
    }
    race::CarController* car = local.Get();
    if (raceStartedAt >= 0.0 && car) {
      const double t = en::Time::ScaledTimeAsDouble() - raceStartedAt;
      if (t >= nextProgress) {
        nextProgress += 2.0;
        Print(Format("            ... race %5.1f s, %5.1f m/s, falls %d", t, car->Speed(), car->_fallCount));
      }
      if (car->CarHasFinished()) break;
    }
  }
  Idle();
  race::CarController* car = local.Get();
  if (!car || !car->CarHasFinished()) {
    Stop(name, raceStartedAt < 0.0 ? "the race never started" : "the player's car did not finish");
    return false;
  }
  // The others' finishes that come within a while are listed too.
  const std::size_t cars = en::Object::FindObjectsOfType<race::CarController>().size();
  for (int i = 0; i < 15 * 60 && finishes.size() < cars && en::SceneManager::IsSceneLoaded("RaceScene"); ++i) {
    Idle();
    driver->Frame();
  }
  const std::string me = car ? car->GetGameObject()->Name() : std::string();
  std::string places;
  int place = 0;
  for (const auto& [who, seconds] : finishes) {
    if (!places.empty()) places += ", ";
    places += Format("%d. %s %.3f s", ++place, who.empty() ? "you" : who.c_str(), seconds);
    if (who == me) places += " (you)";
  }
  Step("race finished", places.empty() ? std::string("finished") : places);
  return true;
}

// The game server's places of the race just run, once every racer's result
// has come: the same for every real player of the room.
bool Journey::State::ServerPlaces() {
  std::size_t racers = 4;
  int players = 0;
  if (auto* game = core::GameController::Instance())
    if (auto lineUp = game->MatchmakingUsersData()) {
      racers = lineUp->users.size();
      for (const auto& u : lineUp->users) players += u.isBot ? 0 : 1;
    }
  if (!WaitFor([&] { return serverResults.size() >= racers; }, options.stepSeconds * 2)) {
    Stop("places", Format("the game server gave %zu of %zu racers' results", serverResults.size(), racers));
    return false;
  }
  std::vector<ServerResult> byPlace = serverResults;
  std::sort(byPlace.begin(), byPlace.end(), [](const auto& a, const auto& b) { return a.place < b.place; });
  std::string places;
  for (const auto& r : byPlace) {
    if (!places.empty()) places += ", ";
    places += Format("%d. %s %d %.3f s", r.place, r.id > 0 ? "player" : "bot", r.id, r.timeMs / 1000.0);
  }
  result.places = places;
  result.players = players;
  Step("places", Format("%d players, %d bots: %s", players, static_cast<int>(racers) - players, places.c_str()));
  return true;
}

// The race's result screen: the player's place and prize, then its
// continue button.
bool Journey::State::Results() {
  auto shown = [] () -> race::UiResultPersonal* {
    auto* personal = en::Object::FindObjectOfType<race::UiResultPersonal>();
    auto* bt = personal ? personal->continueBt.Get() : nullptr;
    return bt && bt->GetGameObject()->ActiveInHierarchy() ? personal : nullptr;
  };
  if (!WaitFor([&] { return shown() != nullptr; }, options.stepSeconds)) {
    Stop("results", "the result screen did not come");
    return false;
  }
  Settle();
  race::UiResultPersonal* personal = shown();
  if (!personal) {
    Stop("results", "the result screen went away");
    return false;
  }
  std::string state;
  personal->DescribeState(state);
  const std::string place = personal->placeText ? personal->placeText->Text() : std::string("?");
  const std::string score = personal->scoreText ? personal->scoreText->Text() : std::string("?");
  Step("results", "place " + place + ", " + score + " points," + state);
  if (std::string why = TapControl(personal->continueBt->GetGameObject()); !why.empty()) {
    Stop("results", "cannot tap continue: " + why);
    return false;
  }
  // Then the table of every racer, with its own continue.
  auto table = [] () -> race::UiResults* {
    auto* results = en::Object::FindObjectOfType<race::UiResults>();
    auto* bt = results ? results->continueBt.Get() : nullptr;
    return bt && bt->GetGameObject()->ActiveInHierarchy() && bt->Interactable() ? results : nullptr;
  };
  if (!WaitFor([&] { return table() != nullptr; }, options.stepSeconds)) {
    Stop("results", "the results table did not come after the personal result");
    return false;
  }
  Settle();
  if (std::string why = TapControl(table()->continueBt->GetGameObject()); !why.empty()) {
    Stop("results", "cannot tap the table's continue: " + why);
    return false;
  }
  Step("continue", "the results table left");
  return true;
}

// The won chest: in its slot, unlocked from its information popup, opened
// (at once for gems while it unlocks), and its reveal closed.
bool Journey::State::ChestLeg() {
  auto slotWithChest = [] () -> services::ChestSlot* {
    for (auto* slot : en::Object::FindObjectsOfType<services::ChestSlot>())
      if (slot->Chest() && slot->button && slot->button->GetGameObject()->ActiveInHierarchy()) return slot;
    return nullptr;
  };
  auto info = [] { return en::Object::FindObjectOfType<ui::popups::PopupChestInfo>(); };
  auto shown = [](const en::WeakRef<platform::ui::UIButton>& b) {
    return b && b->GetGameObject()->ActiveInHierarchy();
  };
  if (!WaitFor([&] { return slotWithChest() != nullptr; }, options.stepSeconds)) {
    Stop("chest", "no chest reached a slot");
    return false;
  }
  Settle();
  if (!slotWithChest()) {
    Stop("chest", "the chest left its slot");
    return false;
  }
  Step("chest in slot", Format("chest %d", slotWithChest()->Chest()->itemID));
  auto openInfo = [&]() -> bool {
    if (!info()) {
      const std::string why = TapThroughPopups([&]() -> en::GameObject* {
        services::ChestSlot* slot = slotWithChest();
        return slot ? slot->button->GetGameObject() : nullptr;
      });
      if (!why.empty()) {
        Stop("chest", "cannot tap its slot: " + why);
        return false;
      }
    }
    if (!WaitFor([&] { return info() != nullptr; }, options.stepSeconds)) {
      Stop("chest", "its information popup did not open");
      return false;
    }
    Settle();
    return true;
  };
  if (!openInfo()) return false;
  if (shown(info()->btnUnlockFree)) {
    if (std::string why = TapControl(info()->btnUnlockFree->GetGameObject()); !why.empty()) {
      Stop("chest unlock", "cannot tap unlock: " + why);
      return false;
    }
    Settle();
    Step("chest unlock", "started, " + ProfileText());
    if (!openInfo()) return false;
  }
  auto* popup = info();
  // Open when unlocked; while it unlocks, skip the wait for gems (or an ad).
  struct Way {
    const en::WeakRef<platform::ui::UIButton>* button;
    const char* how;
  };
  const Way ways[] = {{&popup->btnOpenFree, "unlocked"},
                      {&popup->btnUnlockHard, "sped up for gems"},
                      {&popup->btnOpenNowHard, "at once for gems"},
                      {&popup->btnAds, "sped up by an ad"}};
  const Way* way = nullptr;
  for (const Way& w : ways)
    if (!way && shown(*w.button)) way = &w;
  if (!way) {
    Stop("chest open", "its popup offers no way to open it now");
    return false;
  }
  const char* how = way->how;
  ReadProfile();
  const int softBefore = result.softMoney, hardBefore = result.hardMoney;
  if (std::string why = TapControl((*way->button)->GetGameObject()); !why.empty()) {
    Stop("chest open", std::string("cannot tap ") + (*way->button)->GetGameObject()->Name() + ": " + why);
    return false;
  }
  auto reveal = [] { return en::Object::FindObjectOfType<ui::popups::PopupOpenChestCommon>(); };
  if (!WaitFor([&] { return reveal() != nullptr; }, options.stepSeconds)) {
    Stop("chest open", "the chest's reveal did not come");
    return false;
  }
  if (auto* r = reveal())
    Step("chest opened", Format("%s: %zu items, %d coins, %d gems", how,
                                r->_chestRewards.size(), r->_rewardTempSoftMoney, r->_rewardTempHardMoney));
  if (std::string why = PlayReveal(reveal(), "chest summary"); !why.empty()) {
    Stop("chest reveal", why);
    return false;
  }
  ReadProfile();
  Step("chest", Format("done, coins %d -> %d, gems %d -> %d", softBefore, result.softMoney, hardBefore,
                       result.hardMoney));
  return true;
}

// The garage: its tab, the player's car, and an upgrade the server takes.
bool Journey::State::GarageLeg() {
  en::GameObject* tab = en::GameObject::Find("GarageTab");
  if (std::string why = TapControl(tab); !why.empty()) {
    Stop("garage", "cannot tap the garage tab: " + why);
    return false;
  }
  auto garage = [] () -> ui::menus::GarageMenu* {
    auto* menu = en::Object::FindObjectOfType<ui::menus::GarageMenu>();
    return menu && menu->GetGameObject()->ActiveInHierarchy() && !menu->Items().empty() ? menu : nullptr;
  };
  if (!WaitFor([&] { return garage() != nullptr; }, options.stepSeconds)) {
    Stop("garage", "the garage screen did not show its cars");
    return false;
  }
  Settle();
  // The player's own car, by its tile.
  ui::menus::CarGarageItem* tile = nullptr;
  for (const auto& item : garage()->Items())
    if (item && item->car && item->car->trelkId != 0 && !tile) tile = item.Get();
  if (!tile) {
    Stop("garage", "no tile shows a car of the player's");
    return false;
  }
  const std::shared_ptr<ui::menus::CarData> car = tile->car;
  Step("garage", Format("opened, %zu cars, the player's %s (grade %d)", garage()->Items().size(), car->name.c_str(),
                        car->currentGrade));
  if (std::string why = TapControl(tile->button ? tile->button->GetGameObject() : nullptr); !why.empty()) {
    Stop("garage", "cannot tap the car's tile: " + why);
    return false;
  }
  Settle();
  if (!garage() || garage()->CurrentCar() != car) {
    Stop("garage", "the tile did not bring up its car");
    return false;
  }
  ReadProfile();
  const int softBefore = result.softMoney, hardBefore = result.hardMoney;
  // A part whose materials are all there, fitted for coins; else the car's
  // own upgrade when it is due.
  int part = -1;
  for (int i = 0; i < ui::menus::CarData::kSlots && part < 0; ++i)
    if (car->partStates[i] == 0 && car->partMaxCount[i] > 0 && car->partCurrentCount[i] >= car->partMaxCount[i] &&
        car->partInstallPrice[i] <= softBefore)
      part = i;
  auto* menu = garage();
  platform::ui::UIButton* button = nullptr;
  std::string what;
  if (part >= 0 && part < static_cast<int>(menu->_partSlots.size()) && menu->_partSlots[part]) {
    button = menu->_partSlots[part]->installButton.Get();
    what = Format("part %d fitted for %d coins", part + 1, car->partInstallPrice[part]);
  } else if (car->state == ui::menus::CarState::Upgradable && car->upgradePrice <= softBefore) {
    button = menu->_upgradeButton.Get();
    what = Format("upgrade to grade %d for %d coins", car->currentGrade + 1, car->upgradePrice);
  }
  if (!button) {
    Stop("garage upgrade", "the car has nothing to fit or upgrade now");
    return false;
  }
  const auto partsBefore = car->partStates;
  const int gradeBefore = car->currentGrade;
  if (std::string why = TapControl(button->GetGameObject()); !why.empty()) {
    Stop("garage upgrade", "cannot tap " + button->GetGameObject()->Name() + ": " + why);
    return false;
  }
  // The server's answer comes back as a fresh car list.
  if (!WaitFor(
          [&] {
            ReadProfile();
            return car->partStates != partsBefore || car->currentGrade != gradeBefore ||
                   result.softMoney != softBefore;
          },
          options.stepSeconds)) {
    Stop("garage upgrade", "the server did not take it (see the game's log)");
    return false;
  }
  Settle();
  ReadProfile();
  Step("garage upgrade", Format("%s: %s, coins %d -> %d, gems %d -> %d", car->name.c_str(), what.c_str(), softBefore,
                                result.softMoney, hardBefore, result.hardMoney));
  // A car fitting a part cannot race: the fitting is sped up for gems so
  // the car is ready for the next start.
  if (part < 0 || car->partStates[part] != 1) return true;
  menu = garage();
  platform::ui::UIButton* speedUp =
      menu && menu->_partSlots[part] ? menu->_partSlots[part]->speedUpButton.Get() : nullptr;
  const int price = ui::menus::GarageMenu::SpeedUpPrice(car->partInstallTimeLeft[part]);
  if (!speedUp || price > result.hardMoney) {
    Step("garage speed-up", Format("left to its timer (%d s)", car->partInstallTimeLeft[part]));
    return true;
  }
  const int gemsBefore = result.hardMoney;
  if (std::string why = TapControl(speedUp->GetGameObject()); !why.empty()) {
    Stop("garage speed-up", "cannot tap it: " + why);
    return false;
  }
  if (!WaitFor([&] { return car->partStates[part] != 1; }, options.stepSeconds)) {
    Stop("garage speed-up", "the server did not take it (see the game's log)");
    return false;
  }
  Settle();
  ReadProfile();
  Step("garage speed-up", Format("part %d fitted at once, gems %d -> %d", part + 1, gemsBefore, result.hardMoney));
  return true;
}

namespace {
en::GameObject* StartButton() {
  auto* logic = en::Object::FindObjectOfType<ui::menus::MainSceneLogic>();
  auto* button = logic ? logic->startButton.Get() : nullptr;
  return button && button->GetGameObject()->ActiveInHierarchy() ? button->GetGameObject() : nullptr;
}
// More races after the first, at most, while the grid is not yet full.
constexpr int kMoreRaces = 4;
}  // namespace

bool Journey::State::RaceFromMenu(bool raceOnly) {
  const double t = options.stepSeconds;
  // The start button is on the lobby's tab.
  if (!StartButton()) {
    if (std::string why = TapThroughPopups([] { return en::GameObject::Find("LobbyTab"); }); !why.empty()) {
      Stop("start button", "cannot tap the lobby tab: " + why);
      return false;
    }
  }
  if (!WaitFor([&] { return StartButton() != nullptr; }, t)) {
    Stop("start button", "the menu shows no start button");
    return false;
  }
  // Views and their tweens settle before the finger comes down.
  for (int i = 0; i < 60; ++i) {
    Idle();
    driver->Frame();
  }
  if (std::string why = TapThroughPopups(&StartButton); !why.empty()) {
    Stop("start button", "cannot tap it: " + why);
    return false;
  }
  Step("start button", "tapped");
  if (!RaceLeg("race")) return false;
  if (raceOnly) return true;
  if (!Results()) return false;
  if (!WaitFor([&] { return StartButton() != nullptr && !en::SceneManager::IsSceneLoaded("RaceScene"); }, t)) {
    Stop("menu", "the menu did not come back after the race");
    return false;
  }
  Settle();
  Step("menu", "back in the menu, " + ProfileText());
  return true;
}

void Journey::State::CloseWhatComesUp() {
  for (int quiet = 0, closed = 0; quiet < 5 && closed < 10;) {
    en::GameObject* button = StartButton();
    if (!button) return;
    if (const std::string what = DismissPopupOver(button); !what.empty()) {
      Step("popup", what + " closed");
      ++closed;
      quiet = 0;
      continue;
    }
    ++quiet;
    for (int f = 0; f < 60; ++f) {
      Idle();
      driver->Frame();
    }
  }
}

JourneyResult Journey::Run(FrameDriver& driver) {
  State& s = *state_;
  s.driver = &driver;
  s.started = s.Now();
  const double t = s.options.stepSeconds;

  auto finish = [&]() -> JourneyResult {
    s.Idle();
    s.ReadProfile();
    s.result.engineSeconds = s.Now() - s.started;
    return s.result;
  };

  if (!s.WaitFor([&] { return s.connected > 0; }, t)) {
    s.Stop("connecting", s.connectionFailed > 0 ? "the game server refused or dropped the connection"
                                                 : "no connection to the game server within the wait");
    return finish();
  }
  s.Step("connected", "to the game server");

  if (!s.WaitFor([&] { return s.authorized > 0; }, t)) {
    s.Stop("login", "no answer to the login");
    return finish();
  }
  auto* auth = server_client::TrelkAuthCommunicator::Current();
  s.result.newAccount = auth && auth->JustRegistered();
  s.result.userId = auth ? auth->UserID() : 0;
  if (s.result.newAccount) s.Step("registered", Format("a new account, player %lld", (long long)s.result.userId));
  s.Step("logged in", s.result.newAccount ? "with the new account"
                                           : Format("with the stored account, player %lld",
                                                    (long long)s.result.userId));

  if (!s.WaitFor([&] { return s.tablesLoaded > 0; }, t)) {
    s.Stop("tables", "the design tables did not load");
    return finish();
  }
  s.Step("tables", "design tables loaded");

  // The first start opens no gate (the tutorial loads the menu itself):
  // the profile is there once attributes, cars and chests have come.
  if (!s.WaitFor([&] { return s.dataLoaded > 0 || (s.userInfo > 0 && s.carInfo > 0 && s.chestInfo > 0); }, t)) {
    s.Stop("profile", "the profile did not load");
    return finish();
  }
  s.Step("profile", s.ProfileText());

  const bool tutorial = core::PlayerPrefsHelper::GetInt("tutor", 1) == 1;
  if (!s.WaitFor(
          [&] {
            auto* preloader = core::composition::StartSceneManager::Instance();
            return !preloader || preloader->Progress() >= 1.0f;
          },
          t)) {
    s.Stop("preloader", "the preloader did not fill");
    return finish();
  }
  s.Step("preloader", tutorial ? "done, first start: the tutorial comes next" : "done");

  if (!en::SceneManager::IsRegistered("Main")) {
    if (tutorial) s.TutorialRaceWithoutMenu();
    if (s.result.stoppedAt.empty()) s.Stop("menu", "the menu scene \"Main\" is not part of this build yet");
    return finish();
  }
  if (tutorial) {
    if (!en::SceneManager::IsRegistered("TutorialRaceLoader")) {
      s.Stop("tutorial race", "the tutorial's loader scene is not part of this build yet");
      return finish();
    }
    if (!s.RaceLeg("tutorial race")) return finish();
  }
  // The menu lives on its root after "Main" itself is unloaded, beside the showroom.
  if (!s.WaitFor(
          [&] {
            return en::Object::FindObjectOfType<ui::menus::MainSceneLogic>() != nullptr &&
                   en::SceneManager::IsSceneLoaded(ui::menus::MainScene::TEMP_SCENE);
          },
          t)) {
    s.Stop("menu", en::Object::FindObjectOfType<ui::menus::MainSceneLogic>() ? "the showroom did not load"
                                                                             : "the menu did not come up");
    return finish();
  }
  s.Settle();
  s.Step("menu", "main menu reached, " + s.ProfileText());

  if (s.options.endAfterRace) {
    if (!s.RaceFromMenu(true)) return finish();
    s.result.completed = s.ServerPlaces();
    return finish();
  }
  if (!s.RaceFromMenu()) return finish();
  if (!s.ChestLeg()) return finish();
  if (!s.GarageLeg()) return finish();
  // Line-ups grow with the races won: a player races on to a full grid.
  for (int more = 0; s.raceCars < 4 && more < kMoreRaces; ++more)
    if (!s.RaceFromMenu()) return finish();
  if (s.raceCars < 4) s.Print(Format("            (no four-car race yet: the last grid had %d cars)", s.raceCars));
  s.CloseWhatComesUp();
  s.result.completed = true;
  return finish();
}

std::vector<std::string> Journey::Summary(const JourneyResult& r) {
  std::vector<std::string> lines;
  lines.push_back("journey summary:");
  lines.push_back(Format("  account: %s (player %lld)", r.newAccount ? "registered this run" : "stored pair",
                         (long long)r.userId));
  lines.push_back(Format("  profile: level %d (%d exp), %d coins, %d gems", r.level, r.exp, r.softMoney, r.hardMoney));
  std::string reached;
  for (const auto& s : r.steps) reached += (reached.empty() ? "" : ", ") + s.name;
  lines.push_back("  reached: " + reached);
  if (r.completed)
    lines.push_back("  the journey reached its end");
  else
    lines.push_back("  stopped at " + r.stoppedAt + ": " + r.why);
  lines.push_back(Format("  %.1f s of game time", r.engineSeconds));
  return lines;
}

}  // namespace app
