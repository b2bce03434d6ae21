/*
 * Plays a whole race without a person at the controls and reports how it went. RunHeadlessRace
 * builds an offline room or the tutorial, then repeats one cycle: the finger decides on a touch,
 * the caller's frame function advances the game, and falls and finishes are recorded. Autopilot
 * decides when a corner needs a tap, and RaceFinger turns that wish into separate presses and
 * lifts. At the end the race scene is replaced while the client, server and context it points to
 * are still alive.
 */
#include "multiplayer/race_runner.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <map>
#include <memory>

#include "core/coroutine_controller.h"
#include "core/event_controller.h"
#include "core/event_message.h"
#include "core/player_prefs_helper.h"
#include "multiplayer/offline_race_server.h"
#include "multiplayer/players_instantiator.h"
#include "multiplayer/race_scene.h"
#include "platform/ui/ui_dump.h"
#include "multiplayer/tutorial_race_loader.h"
#include "platform/engine/game_object.h"
#include "platform/engine/input.h"
#include "platform/engine/random.h"
#include "platform/engine/scene_manager.h"
#include "platform/engine/subscriptions.h"
#include "platform/engine/time.h"
#include "platform/engine/transform.h"
#include "platform/realtime/realtime_client.h"
#include "race/block_connector_controller.h"
#include "race/block_controller.h"
#include "race/car_controller.h"
#include "race/content/race_content.h"
#include "race/content/traffic_content.h"
#include "race/game_presenter.h"
#include "race/game_view.h"
#include "race/level_generator.h"
#include "race/traffic_car_controller.h"
#include "race/ui_race.h"
#include "platform/ui/event_system.h"
#include "platform/ui/rect_transform.h"
#include "race/track_dump.h"

namespace multiplayer {

namespace en = platform::engine;
namespace rt = platform::realtime;

Autopilot::Autopilot(race::LevelGenerator* generator, race::CarController* car) : generator_(generator), car_(car) {}

// Walks along the track with block_, which only moves forward and is kept between calls. Returns
// true once for a corner it taps; a false with block_ unmoved means the same corner is examined
// again on the next call.
bool Autopilot::Tap() {
  race::LevelGenerator* gen = generator_.Get();
  race::CarController* car = car_.Get();
  if (!gen || !car || car->CarHasFinished()) return false;
  // Block k of the track: the starting block, then the laid-out ones (asked
  // every frame, so not copied out).
  race::BlockController* start = gen->StartingBlock();
  // The starting block, when present, shifts the rest by one: k = 1 is then LaidOutBlocks[0].
  const std::size_t count = gen->LaidOutBlocks.size() + (start ? 1 : 0);
  auto blockAt = [&](std::size_t k) -> race::BlockController* {
    if (start && k == 0) return start;
    return gen->LaidOutBlocks[k - (start ? 1 : 0)].Get();
  };
  // The heading is taken from the car just once, rounded to a grid axis: (0.03, 0.99) becomes (0,
  // 1). Later headings come from the exits, so the car's swaying in a drift doesn't disturb them.
  if (!headingSet_) {
    headingSet_ = true;
    const en::Vector3 f = car->GetTransform()->Forward();
    hx_ = std::round(f.x);
    hz_ = std::round(f.z);
  }
  while (block_ < count) {
    race::BlockController* b = blockAt(block_);
    if (!b) {
      ++block_;
      continue;
    }
    race::BlockConnectorController* exit = b->NextConnector.Get();
    // Without a linked exit, the connector opposite the entry is used: index 2 when the car enters
    // at 1, otherwise index 1.
    if (!exit) exit = b->ConnectorWithIndex(b->StartingPoint() == 1 ? 2 : 1);
    if (!exit) {
      ++block_;
      continue;
    }
    const en::Vector3 e = exit->GetTransform()->Forward();
    // Both directions have length one, so the product is near 1 for a straight exit and near 0 for
    // a corner. The absolute value also accepts a connector facing backwards.
    if (std::fabs(e.x * hx_ + e.z * hz_) > 0.7f) {  // straight on
      ++block_;
      continue;
    }
    // Checked before the corner is used up, so a fall or a race not yet started doesn't lose it.
    if (car->IsCarFallingDown || !car->IsGameStarted()) return false;
    const en::Vector3 p = car->GetTransform()->Position();
    const en::Vector3 at = exit->GetTransform()->Position();
    // Distance to the exit along the heading, negative once passed: heading (0, 1), car at z 10
    // and exit at z 30 give 20.
    const float togo = (at.x - p.x) * hx_ + (at.z - p.z) * hz_;
    const float v = car->Speed();
    // Well past the window: the corner was taken another way (a hint's tap).
    if (togo < 0.442f * v - 1.8f - 4.0f) {
      hx_ = std::round(e.x);
      hz_ = std::round(e.z);
      ++block_;
      ++corner_;
      continue;
    }
    // The corner stays pending while a tap would have no use.
    if (car->IsDrifting() || car->IsInputBlocked) return false;
    // The window grows with speed: at speed 20 it opens at 0.442 * 20 - 1.8 = 7.04 from the exit,
    // and below 3.04 the check above has already counted the corner as taken.
    if (togo > 0.442f * v - 1.8f) return false;
    // The heading and block move on before the tap is reported, so this corner can't ask for a
    // second one.
    hx_ = std::round(e.x);
    hz_ = std::round(e.z);
    ++block_;
    ++corner_;
    return true;
  }
  // The laid-out track has run out for now; blocks added later are picked up from the same index.
  return false;
}

std::optional<en::Vector2> RaceFinger::HintTapPoint(const race::GamePresenter* presenter) {
  const race::GameView* view = presenter ? presenter->gameView.Get() : nullptr;
  race::UiRace* hud = view ? view->uiRace.Get() : nullptr;
  if (!hud || !race::UiRace::IsHintShown(hud->_tapView)) return std::nullopt;
  en::GameObject* hint = hud->_tapView.Get();
  if (!hint->ActiveInHierarchy()) return std::nullopt;
  auto* rect = platform::ui::RectTransform::Of(hint);
  if (!rect) return std::nullopt;
  const en::Rect r = rect->WorldRect();
  // The centre of the hint's rectangle in world coordinates.
  const en::Vector2 at{r.x + r.width / 2, r.y + r.height / 2};
  // A player taps what is seen there: the hint or something of its own.
  for (en::GameObject* go = platform::ui::EventSystem::RaycastTop(at); go;) {
    // Climbs from the topmost hit through its parents, so a label inside the hint counts as the
    // hint. If something else covers the centre, the climb ends at the root and no point is
    // returned.
    if (go == hint) return at;
    en::Transform* parent = go->GetTransform()->Parent();
    go = parent ? parent->GetGameObject() : nullptr;
  }
  return std::nullopt;
}

RaceFinger::Touch RaceFinger::Next(Autopilot* pilot, const race::GamePresenter* presenter) {
  // The tap that starts the tutorial is wanted even without a pilot.
  bool want = presenter && presenter->inTutorial && presenter->canStartTutor && !presenter->tutorialStarted;
  en::Vector2 at = kRoad;
  if (pilot) {
    // Time almost stopped means the game waits for a tap, so one is wanted whatever the track
    // looks like. It lands on the hint if that can be hit, otherwise on kRoad.
    if (en::Time::TimeScale() < 0.05f) {
      want = true;
      if (auto hint = HintTapPoint(presenter)) at = *hint;
    } else {
      // Tap is not called when a touch is already wanted, because its true answer would use up a
      // corner.
      want = want || pilot->Tap();
    }
  }
  // A lift stays where its press was, so a control sees both.
  Touch touch;
  // A press needs a lifted finger the frame before, so a lasting wish gives press, lift, press and
  // not one long hold.
  touch.down = want && !wasDown_;
  touch.at = touch.down ? at : at_;
  wasDown_ = touch.down;
  at_ = at;
  return touch;
}

namespace {

// Filled by the event handlers. A negative startedAt means the race has not started; finishes
// holds names and seconds since the start in order of arrival.
struct Watch {
  double startedAt = -1.0;
  std::vector<std::pair<std::string, double>> finishes;
};

}  // namespace

RaceRunOutcome RunHeadlessRace(const RaceRunOptions& options, const std::function<void()>& frame) {
  RaceRunOutcome outcome;
  // Seeded before anything is built, so the random draws of setup depend on the seed too.
  en::Random::InitState(options.seed);
  // Written before the scene loads, because PlayersInstantiator::Start reads both keys.
  core::PlayerPrefsHelper::SetInt("tutor", options.tutorial ? 1 : 0);
  core::PlayerPrefsHelper::SetInt("trackId", options.trackId);
  race::content::RegisterRaceContent();
  race::content::RegisterTrafficContent();

  auto client = rt::CreateClient(nullptr);
  OfflineRaceServer server;
  server.answerWithResults = options.dumpUi;
  RaceSceneContext context;
  InstallCarFactory(*client, context);
  context.client = client.get();
  context.server = &server;
  // A description given in the options wins over the built-in track for any id.
  context.descriptionSource = [given = options.description](int trackId) -> std::optional<race::LevelGenerationRoot> {
    if (given) return given;
    return race::BuiltInTrackDescription(trackId);
  };
  for (int i = 0; i < options.bots && !options.tutorial; ++i) {
    services::MatchmakingUser bot;
    // Ids run -1, -2, -3, which PlayersInstantiator maps to the BEHIND, DEFAULT and LEADER
    // behaviours.
    bot.id = -(i + 1);
    bot.name = "Bot " + std::to_string(bot.id);
    bot.isBot = true;
    context.lineUp.users.push_back(bot);
  }
  services::MatchmakingUser me;
  me.name = "Player";
  me.id = 0;
  context.lineUp.users.insert(context.lineUp.users.begin(), me);
  auto stop = [&options] { return options.interrupted && options.interrupted(); };
  // Weak references, since cars can be destroyed while the loop still goes through the list.
  std::vector<en::WeakRef<race::CarController>> cars;
  context.onCarCreated = [&cars](race::CarController& car) { cars.emplace_back(&car); };
  RaceSceneObjects scene;
  RegisterRaceScene(context, [&scene](const RaceSceneObjects& built) { scene = built; });

  Watch watch;
  auto onStart = [&watch](bool started) {
    // Only the first start counts; a repeated event would otherwise shift the finish times.
    if (started && watch.startedAt < 0.0) watch.startedAt = en::Time::ScaledTimeAsDouble();
  };
  // A car's first finish is kept and repeats are ignored, so places and times stay as they were.
  auto onFinish = [&watch](const std::string& name) {
    for (auto& f : watch.finishes)
      if (f.first == name) return;
    watch.finishes.emplace_back(name, en::Time::ScaledTimeAsDouble() - watch.startedAt);
  };
  en::Subscriptions watching;
  watching += core::EventController::Listen(core::EventMessage::GameStateChange, &watch, onStart);
  watching += core::EventController::Listen(core::EventMessage::PlayerIsFinished, &watch, onFinish);

  if (options.tutorial) {
    auto* loader = en::GameObject::Create("TutorialRaceLoader")->AddComponent<TutorialRaceLoader>();
    loader->client = client.get();
    loader->_settings = &context.settings;
  } else {
    // A line-up of bots only plays offline; the room's master writes the grid.
    context.settings.SetAreBotsEnabled(true);
    client->SetOfflineMode(true);
    // Gives the client up to 30 frames to connect, then goes on either way, so a client that never
    // gets ready can't hang the run.
    for (int i = 0; i < 30 && !client->IsConnectedAndReady() && !stop(); ++i) frame();
    rt::RoomOptions room;
    room.maxPlayers = 4;
    // Unlike the zeros RaceLoader writes, these places count as written because startPlace1 is 1,
    // so the cars spawn without a waiting room.
    room.customRoomProperties = {{"startPlace0", 0}, {"startPlace1", 1}, {"startPlace2", 2}, {"startPlace3", 3},
                                 {"StartTime", 999},  {"MasterId", 0},    {"raceReady", false}, {"ready", false}};
    client->CreateRoom("race", room);
    for (int i = 0; i < 30 && !client->InRoom() && !stop(); ++i) frame();
    client->SetLocalPlayerProperties({{"ready", true}, {"raceReady", false}});
    client->LoadLevel("RaceScene");
  }

  std::unique_ptr<Autopilot> pilot;
  // Every car's falls, counted as they start: the car itself counts only the
  // local player's.
  std::map<std::string, int> falls;
  std::map<std::string, bool> falling;
  std::map<std::string, bool> local;
  double localFinishedAt = -1.0;
  RaceFinger finger;
  long frames = 0;
  const double frameSeconds = 1.0 / 60.0;
  for (double t = 0.0; t < options.maxSeconds && !stop(); t += frameSeconds) {
    // The pilot needs both the local car and the generator, which appear some frames after the
    // load. Until then the finger can only give the tutorial's opening tap.
    if (!pilot) {
      for (auto& ref : cars)
        if (race::CarController* car = ref.Get(); car && car->IsLocalPlayer() && scene.generator)
          pilot = std::make_unique<Autopilot>(scene.generator.Get(), car);
    }
    // The touch is fed before the frame runs so that this frame's input already sees it.
    const RaceFinger::Touch touch = finger.Next(pilot.get(), scene.presenter.Get());
    en::Input::FeedPointerPosition(touch.at);
    en::Input::FeedPointer(0, touch.down);
    frame();
    outcome.simulatedSeconds += frameSeconds;
    for (auto& ref : cars)
      if (race::CarController* car = ref.Get()) {
        const std::string& name = car->GetGameObject()->Name();
        bool& was = falling[name];
        // Adds 1 only when a fall begins: a car falling for 40 frames in a row counts once.
        falls[name] += car->IsCarFallingDown && !was;
        was = car->IsCarFallingDown;
        local[name] = car->IsLocalPlayer();
      }
    if (++frames % 30 == 0)  // a scene scan is dear; twice a second is enough
      outcome.trafficCars = std::max(
          outcome.trafficCars, static_cast<int>(en::Object::FindObjectsOfType<race::TrafficCarController>().size()));
    bool localDone = false;
    for (auto& [name, isLocal] : local)
      if (isLocal)
        for (auto& f : watch.finishes)
          if (f.first == name) localDone = true;
    if (localDone && localFinishedAt < 0.0) localFinishedAt = t;
    // The race ended itself: its track has no finish.
    if (scene.generator && scene.generator->GaveUp()) break;
    // The empty check matters: before any car exists, zero finishes would equal zero cars and end
    // the run at once.
    const bool everyone = !local.empty() && watch.finishes.size() >= local.size();
    // After the local finish the others get 60 more seconds to arrive, or 3 in the tutorial.
    if (everyone || (localFinishedAt >= 0.0 && t - localFinishedAt > (options.tutorial ? 3.0 : 60.0))) break;
  }
  // Lifts the pointer in case the loop ended on a press, so the state doesn't carry over into what
  // runs next.
  en::Input::FeedPointer(0, false);
  outcome.started = watch.startedAt >= 0.0;
  for (const auto& f : server.finishes) outcome.reports.emplace_back(f.targetID, f.time, f.points);
  // Places follow the order in which the finish events arrived, starting at 1.
  int place = 0;
  for (auto& [name, seconds] : watch.finishes) {
    RacerOutcome r;
    r.name = name;
    r.place = ++place;
    r.seconds = seconds;
    r.falls = falls[name];
    r.local = local[name];
    outcome.racers.push_back(r);
  }
  // Cars seen but never finished go after the finishers, sorted by name, and keep their default
  // place.
  for (auto& [name, f] : falls) {
    if (std::any_of(outcome.racers.begin(), outcome.racers.end(), [&](const RacerOutcome& r) { return r.name == name; }))
      continue;
    RacerOutcome r;
    r.name = name;
    r.falls = f;
    r.local = local[name];
    outcome.racers.push_back(r);
  }
  // The handlers point at the local watch, so they must be gone before this function returns.
  watching.Clear();
  // Taken before the scene changes, while the result screens still exist.
  if (options.dumpUi) outcome.uiDump = platform::ui::DumpUi();
  // Nothing of the race may outlive its client.
  core::CoroutineController::StopAllCoroutines();
  // Loading an empty scene replaces the race's objects, and the extra frame lets the change take
  // place.
  en::SceneManager::RegisterScene("RaceRunEnd", 99, [](const en::Scene&) {});
  en::SceneManager::LoadScene("RaceRunEnd");
  frame();
  // The factory was installed with the local context, which is destroyed before the client, so it
  // is removed first.
  client->SetObjectFactory(nullptr);
  return outcome;
}

std::string FormatOutcome(const RaceRunOutcome& outcome) {
  std::string out;
  // Longer text, such as a very long racer name, is cut by snprintf to fit and doesn't overflow.
  char line[160];
  std::snprintf(line, sizeof line, "race %s after %.1f s simulated\n", outcome.started ? "run" : "never started",
                outcome.simulatedSeconds);
  out += line;
  std::snprintf(line, sizeof line, "traffic cars on the road: %d at most\n", outcome.trafficCars);
  out += line;
  for (const RacerOutcome& r : outcome.racers) {
    // A place above 0 marks a finisher and gives a line such as "1. Player" with time and falls;
    // the rest are listed as DNF.
    if (r.place > 0)
      std::snprintf(line, sizeof line, "%d. %-12s %8.3f s  falls %d%s\n", r.place, r.name.c_str(), r.seconds, r.falls,
                    r.local ? "  (you)" : "");
    else
      std::snprintf(line, sizeof line, "-. %-12s      DNF  falls %d%s\n", r.name.c_str(), r.falls,
                    r.local ? "  (you)" : "");
    out += line;
  }
  for (const auto& [target, ms, points] : outcome.reports) {
    // Target 0 is the local player's own report. The temporary string lives until the call ends,
    // so its c_str stays valid.
    std::snprintf(line, sizeof line, "reported finish: %s, %d ms, %d points\n",
                  target == 0 ? "own" : ("racer " + std::to_string(target)).c_str(), ms, points);
    out += line;
  }
  return out;
}

}  // namespace multiplayer
