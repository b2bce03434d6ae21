// The journey's order of legs, and the bus events it counts on the way.

#include "app/journey.h"

#include "app/journey_report.h"
#include "app/journey_state.h"
#include "app/screen_lookup.h"
#include "composition/start_scene_manager.h"
#include "core/event_controller.h"
#include "core/event_message.h"
#include "core/player_prefs_helper.h"
#include "platform/engine/scene_manager.h"
#include "platform/engine/time.h"
#include "server_client/trelk_auth_communicator.h"
#include "server_client/trelk_object.h"
#include "ui/menus/main_scene_logic.h"

namespace app {

namespace en = platform::engine;
using core::EventController;
using core::EventMessage;
using report::Format;

namespace {
// More races after the first, at most, while the grid is not yet full.
constexpr int kMoreRaces = 4;
}  // namespace

// The handlers only count or record into the state; Run and the race legs poll those fields
// between frames. They hold a plain pointer to the State, which lives on the heap.
Journey::Journey(JourneyOptions options) : state_(std::make_unique<State>()) {
  state_->options = std::move(options);
  State* s = state_.get();
  subscriptions_ += EventController::Listen(EventMessage::OnTrelkConnected, s, [s] { ++s->connected; });
  subscriptions_ += EventController::Listen(EventMessage::OnAuthorized, s, [s] { ++s->authorized; });
  subscriptions_ += EventController::Listen(EventMessage::OnTablesLoaded, s, [s] { ++s->tablesLoaded; });
  subscriptions_ += EventController::Listen(EventMessage::OnDataHasLoaded, s, [s] { ++s->dataLoaded; });
  subscriptions_ += EventController::Listen(EventMessage::OnGameConnectionFailed, s, [s] { ++s->connectionFailed; });
  subscriptions_ += EventController::Listen(EventMessage::OnMainSceneLoaded, s, [s] { ++s->mainLoaded; });
  subscriptions_ += EventController::Listen(EventMessage::OnUpdateUserInfo, s, [s] { ++s->userInfo; });
  subscriptions_ += EventController::Listen(EventMessage::OnUpdateCarInfo, s, [s] { ++s->carInfo; });
  subscriptions_ += EventController::Listen(EventMessage::OnUpdateChestInfo, s, [s] { ++s->chestInfo; });
  subscriptions_ += EventController::Listen(EventMessage::OnRaceMatchmakingAddFailed, s,
                                            [s](const std::string&) { ++s->searchFailed; });
  subscriptions_ += EventController::Listen(EventMessage::GameStateChange, s, [s](bool started) {
    // Only the first start after a reset is taken. RaceLeg sets the field back to -1 for each
    // race, and a later start event in the same race leaves the time alone.
    if (started && s->raceStartedAt < 0.0) s->raceStartedAt = en::Time::ScaledTimeAsDouble();
  });
  subscriptions_ += EventController::Listen(EventMessage::OnGameFinish, s, [s](const server_client::TrelkObjectPtr& data) {
    // Racer results carry a place; the reward's form does not.
    if (!data || !data->ContainsKey("place")) return;
    const auto id = data->SafeGetValue<std::int32_t>("id", 0);
    // One entry for each racer id, the first one kept: ServerPlaces waits on the size of this
    // list, so a repeated result would end its wait too early.
    for (const auto& r : s->serverResults)
      if (r.id == id) return;
    s->serverResults.push_back(
        {id, data->SafeGetValue<std::int32_t>("place", 0), data->SafeGetValue<std::int32_t>("time", 0)});
  });
  // Finishes are kept in the order they arrive, once for each name, and RaceLeg numbers them in
  // that order. The time is relative to the start: started at 12.0 and finished at 36.5 gives 24.5
  // seconds.
  subscriptions_ += EventController::Listen(EventMessage::PlayerIsFinished, s, [s](const std::string& name) {
    for (const auto& f : s->finishes)
      if (f.first == name) return;
    s->finishes.emplace_back(name, en::Time::ScaledTimeAsDouble() - s->raceStartedAt);
  });
}

Journey::~Journey() = default;

// Each leg waits for a counter or a screen, then reports a step; a wait that fails records the
// place and reason with Stop and leaves through finish. The counters are tested for being above
// zero, so an event that came before its wait began still counts.
JourneyResult Journey::Run(FrameDriver& driver) {
  State& s = *state_;
  s.driver = &driver;
  s.started = s.Now();
  const double t = s.options.stepSeconds;

  // The common way out for success and failure alike: it reads the profile a last time, so that
  // even a stopped journey reports its figures, and measures the engine time since Run began.
  auto finish = [&]() -> JourneyResult {
    s.Idle();
    s.ReadProfile();
    s.result.engineSeconds = s.Now() - s.started;
    return s.result;
  };

  if (!s.WaitFor([&] { return s.connected > 0; }, t)) {
    // The wait looks only at the connected counter, so a refusal does not shorten it; the failure
    // counter then picks the reason.
    s.Stop("connecting", s.connectionFailed > 0 ? "the game server refused or dropped the connection"
                                                 : "no connection to the game server within the wait");
    return finish();
  }
  s.Step("connected", "to the game server");

  if (!s.WaitFor([&] { return s.authorized > 0; }, t)) {
    s.Stop("login", "no answer to the login");
    return finish();
  }
  // Without a communicator the account counts as a stored one and the player id stays 0.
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

  // A missing key reads as 1, so a fresh profile counts as a first start. The value is read once
  // here and decides the legs below.
  const bool tutorial = core::PlayerPrefsHelper::GetInt("tutor", 1) == 1;
  if (!s.WaitFor(
          [&] {
            // A preloader that no longer exists counts as filled; otherwise the wait would run out
            // after the start scene has gone.
            auto* preloader = composition::StartSceneManager::Instance();
            return !preloader || preloader->Progress() >= 1.0f;
          },
          t)) {
    s.Stop("preloader", "the preloader did not fill");
    return finish();
  }
  s.Step("preloader", tutorial ? "done, first start: the tutorial comes next" : "done");

  if (!en::SceneManager::IsRegistered("Main")) {
    if (tutorial) s.TutorialRaceWithoutMenu();
    // The tutorial race may have stopped with its own reason, which is kept. Without "Main" the
    // journey ends as stopped even when that race went well.
    if (s.result.stoppedAt.empty()) s.Stop("menu", "the menu scene \"Main\" is not part of this build yet");
    return finish();
  }
  if (tutorial) {
    if (!en::SceneManager::IsRegistered("TutorialRaceLoader")) {
      s.Stop("tutorial race", "the tutorial's loader scene is not part of this build yet");
      return finish();
    }
    // The tutorial goes straight to the race leg: there is no start button to tap, and the result
    // screens are not walked through.
    if (!s.RaceLeg("tutorial race")) return finish();
  }
  // The menu lives on its root after "Main" itself is unloaded, beside the showroom.
  if (!s.WaitFor(&screen::MenuUp, t)) {
    // If the menu's logic object exists, the menu itself came up and the showroom is what is
    // lacking.
    s.Stop("menu", en::Object::FindObjectOfType<ui::menus::MainSceneLogic>() ? "the showroom did not load"
                                                                             : "the menu did not come up");
    return finish();
  }
  s.Settle();
  s.Step("menu", "main menu reached, " + s.ProfileText());

  if (s.options.endAfterRace) {
    // With true the leg returns right after the finish, leaving the result screens alone. The
    // journey is then complete only if ServerPlaces gets every result.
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
  // raceCars holds the size of the last grid. Fewer than four cars after the extra races is only
  // noted, and the journey can still complete.
  if (s.raceCars < 4) s.Note(Format("(no four-car race yet: the last grid had %d cars)", s.raceCars));
  s.CloseWhatComesUp();
  // CloseWhatComesUp returns nothing, so an interruption during it has to be asked for here,
  // before the journey is marked complete.
  if (s.Interrupted()) {
    s.Stop("menu", "interrupted");
    return finish();
  }
  s.result.completed = true;
  return finish();
}

}  // namespace app
