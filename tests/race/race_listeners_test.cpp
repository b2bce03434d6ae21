// The race's components hear the bus and the engine only while they should:
// a disabled (or destroyed) component no longer answers what it listened to,
// and one enabled again answers once.

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "core/event_controller.h"
#include "core/event_message.h"
#include "platform/engine/engine.h"
#include "platform/engine/game_object.h"
#include "platform/engine/log.h"
#include "platform/engine/resources.h"
#include "platform/engine/scene_manager.h"
#include "platform/render/render_settings.h"
#include "platform/ui/canvas.h"
#include "race/camera_anchor.h"
#include "race/camera_follow.h"
#include "race/car_controller.h"
#include "race/car_place_view.h"
#include "race/coin_controller.h"
#include "race/content/car_content.h"
#include "race/content/race_actors.h"
#include "race/content/race_content.h"
#include "race/level_generator.h"
#include "race/obstacle_generator.h"
#include "race/race_screens.h"
#include "race/track_options.h"
#include "race/traffic_car_controller.h"
#include "race/traffic_controller.h"
#include "race/tutor_helper.h"
#include "race/ui_match_making.h"
#include "race_fixture.h"
#include "server_client/trelk_object.h"
#include "support/engine_driver.h"

namespace race_test {
namespace {

namespace pe = platform::engine;
using core::EventController;
using core::EventMessage;

// One engine with the race content, as each case builds its component in.
struct Rig {
  // The members are constructed before this body runs, so the engine and the log capture already
  // exist when the content is registered.
  Rig() { race::content::RegisterRaceContent(); }
  // Empties the shared bus between rows, while the engine is still alive. Without it, listeners of
  // one row's component could answer in the next.
  ~Rig() { EventController::RemoveAll(); }

  // Counts lines, not occurrences: a line that holds the fragment twice still adds 1.
  int Lines(std::string_view fragment) const {
    int n = 0;
    for (const auto& line : log.Lines()) n += line.text.find(fragment) != std::string::npos;
    return n;
  }

  test_support::EngineDriver driver;
  pe::LogCapture log;
};

// Shows `go` and everything above it.
void ShowWithParents(pe::GameObject* go) {
  // A hidden parent keeps its children inactive even when they are switched on themselves, so the
  // whole chain up to the root is shown.
  for (pe::Transform* t = go->GetTransform(); t; t = t->Parent()) t->GetGameObject()->SetActive(true);
}

// Returns null for an unknown path after recording a failure. EXPECT is used because gtest's
// ASSERT macros cannot return from a function that has a result.
pe::GameObject* Spawn(const std::string& path) {
  const pe::Prefab* prefab = pe::Resources::LoadPrefab(path);
  EXPECT_NE(prefab, nullptr) << path;
  return prefab ? pe::Object::Instantiate(prefab) : nullptr;
}

// A component that listens while enabled: how the race scene builds it, and
// a probe that makes its event happen once and counts its answers.
struct WhileEnabled {
  // The probe is called three times on the same component, so it has to put back whatever state
  // its event changes. It returns 0 when nothing answered and 1 for a single answer. The build
  // function may return null, which fails the row.
  const char* name;
  std::function<pe::Component*(Rig&)> build;
  std::function<int(Rig&, pe::Component*)> probe;
};

// The rows hold only functions, so no engine object is created when this table is initialised.
// Each build runs later, inside the test, against a fresh Rig.
const WhileEnabled kWhileEnabled[] = {
    {"the tutorial's hint overlay hears a release",
     [](Rig&) -> pe::Component* {
       auto* canvas = platform::ui::RectTransform::Of(platform::ui::Canvas::CreateRoot("RaceCanvas"));
       race::RaceScreens::Build(canvas);
       // It sits in the race view, hidden until the race starts.
       auto helpers = pe::Object::FindObjectsOfType<race::TutorHelper>(true);
       // Exactly one overlay is expected. With none or several, the null result fails the row
       // instead of testing an arbitrary one.
       if (helpers.size() != 1) return nullptr;
       ShowWithParents(helpers.front()->GetGameObject());
       return helpers.front();
     },
     [](Rig&, pe::Component* c) {
       auto* helper = static_cast<race::TutorHelper*>(c);
       // Reset first, so the value returned counts this one release. A component subscribed twice
       // would give 2.
       helper->releaseCount = 0;
       EventController::Invoke(EventMessage::OnTutorRelease);
       return helper->releaseCount;
     }},
    {"the camera anchor moves to the next target at the local finish",
     [](Rig&) -> pe::Component* { return race::content::BuildRaceCamera(nullptr).anchor; },
     [](Rig&, pe::Component* c) {
       auto* anchor = static_cast<race::CameraAnchor*>(c);
       // Drops what an earlier probe left. Each answer takes one target off the queue, so one
       // answer leaves 1 and gives 2 - 1 = 1. Two targets are queued so that a double answer would
       // show as 2.
       anchor->LookTargets.clear();
       for (const char* name : {"Next", "AfterNext"})
         anchor->EnqueueLookTarget(pe::GameObject::Create(name)->GetTransform());
       EventController::Invoke(EventMessage::LocalFinish, std::string("Ann"), 0);
       return 2 - static_cast<int>(anchor->LookTargets.size());
     }},
    {"the follow camera stops on a fall",
     [](Rig&) -> pe::Component* { return race::content::BuildRaceCamera(nullptr).follow; },
     [](Rig&, pe::Component* c) {
       auto* follow = static_cast<race::CameraFollow*>(c);
       // The previous probe may have left the camera stopped, which would look like an answer even
       // from a disabled component.
       follow->_isCameraStopped = false;
       EventController::Invoke(EventMessage::CameraState, true);
       return follow->_isCameraStopped ? 1 : 0;
     }},
    {"another client's generator checks the map it was handed",
     [](Rig& rig) -> pe::Component* {
       auto scene = race::content::BuildTrackScene(false);
       // Both sources are set while the generator's object is still inactive, because it reads
       // them once it starts on its first frame. It must not be the master, since this row is
       // about a client that receives its map.
       scene.generator->descriptionSource = [](int) { return std::optional(TutorialRoot()); };
       scene.generator->isMasterClient = [] { return false; };
       scene.generator->GetGameObject()->SetActive(true);
       rig.driver.Frame();
       return scene.generator;
     },
     [](Rig&, pe::Component* c) {
       auto* generator = static_cast<race::LevelGenerator*>(c);
       // A map with a hole: refused, which leaves only the empty entry 0.
       generator->BlocksMap = {{0, std::nullopt}, {1, std::nullopt}};
       EventController::Invoke(EventMessage::LevelInit);
       return generator->BlocksMap.size() == 1 ? 1 : 0;
     }},
    {"the traffic hears the race stop",
     [](Rig&) -> pe::Component* { return race::content::BuildRaceActors(nullptr).traffic; },
     [](Rig&, pe::Component* c) {
       auto* traffic = static_cast<race::TrafficController*>(c);
       // Put into the running state before each event, as a stop already heard would otherwise
       // count again.
       traffic->_isGameStarted = true;
       EventController::Invoke(EventMessage::GameStateChange, false);
       return traffic->_isGameStarted ? 0 : 1;
     }},
    {"a traffic car tries to take over on a new master",
     [](Rig&) -> pe::Component* {
       pe::GameObject* go = Spawn(race::TrafficCarVariantPath(1));
       return go ? go->GetComponent<race::TrafficCarController>() : nullptr;
     },
     [](Rig& rig, pe::Component* c) {
       static_cast<race::TrafficCarController*>(c)->_masterSwapped = false;
       // Cleared so that only lines written in answer to this event are counted. The attempt is
       // read from the log, and a second listener would add a second line.
       rig.log.Clear();
       EventController::Invoke(EventMessage::OnLocalClientBecomeMaster);
       return rig.Lines("for the take-over");
     }},
    {"a car's place marker reads the server's final place",
     [](Rig&) -> pe::Component* {
       pe::GameObject* go = Spawn(std::string(race::content::kCarFolder) + std::string(race::content::kCarNames[0]));
       if (!go) return nullptr;
       // The result sent by the probe carries the same id, 42, which is how it names this car.
       go->GetComponent<race::CarController>()->TrelkPlayerId = 42;
       return go->GetComponent<race::CarPlaceView>();
     },
     [](Rig& rig, pe::Component*) {
       auto result = std::make_shared<server_client::TrelkObject>();
       result->Set("place", 1);
       result->Set("id", 42);
       rig.log.Clear();
       EventController::Invoke(EventMessage::OnGameFinish, result);
       return rig.Lines("OnTrelkPlayerFinished finished id = 42");
     }},
    {"a coin hides when a car picks it up",
     [](Rig&) -> pe::Component* {
       pe::GameObject* go = Spawn("Prefabs/Coins/Coin");
       if (!go) return nullptr;
       auto* coin = go->GetComponent<race::CoinController>();
       // The guid is what ties the coin to the event, which carries "coin-1" and no reference to
       // the object.
       coin->SetGuid("coin-1");
       go->SetActive(true);  // pooled coins wait hidden
       return coin;
     },
     [](Rig&, pe::Component* c) {
       pe::GameObject* go = c->GetGameObject();
       EventController::Invoke(EventMessage::HideObject, std::string("coin-1"));
       const int hidden = go->ActiveSelf() ? 0 : 1;
       // Shown again for the next probe. A coin left hidden would make its component inactive, and
       // would also read as hidden without any answer.
       go->SetActive(true);
       return hidden;
     }},
    {"a skin puts its light back when a race scene loads",
     [](Rig& rig) -> pe::Component* {
       race::content::BuildRaceCamera(nullptr);
       pe::GameObject* go = Spawn("Prefabs/TrackCustomisation/Default");
       rig.driver.RunFor(0.5);
       return go ? go->GetComponent<race::TrackOptions>() : nullptr;
     },
     [](Rig& rig, pe::Component* c) {
       auto* options = static_cast<race::TrackOptions*>(c);
       // What enabling started has finished before the event comes.
       rig.driver.RunFor(0.5);
       // Overwrites the light with another colour, so that finding the skin's own colour later
       // shows that the skin put it back.
       platform::render::RenderSettings::Current().ambientLight = pe::Color(0.1f, 0.2f, 0.3f);
       // Raises the engine's scene event by hand with a made-up scene, so no scene has to be
       // loaded.
       pe::SceneManager::SceneLoaded().Raise(pe::Scene(99, "RaceScene", 2), pe::LoadSceneMode::Additive);
       // The light is read only after 1.5 s, which leaves time for an answer that is not
       // immediate.
       rig.driver.RunFor(1.5);
       return platform::render::RenderSettings::Current().ambientLight == options->ambientColor ? 1 : 0;
     }},
};

// Each row goes through 1, 0, 1. The 0 shows that disabling unsubscribes, and the last 1 that
// enabling subscribes again without doubling, which would give 2 in the probes that count. A
// failed ASSERT leaves the test, so the rows after it do not run.
TEST(RaceListeners, ADisabledComponentNoLongerAnswersAndAnswersOnceWhenEnabledAgain) {
  for (const WhileEnabled& row : kWhileEnabled) {
    SCOPED_TRACE(row.name);
    Rig rig;
    pe::Component* c = row.build(rig);
    ASSERT_NE(c, nullptr);
    // An inactive component would stay silent for a reason other than the one tested, so the row
    // stops here if the build did not show it properly.
    ASSERT_TRUE(c->IsActiveAndEnabled());
    EXPECT_EQ(row.probe(rig, c), 1) << "enabled";
    c->SetEnabled(false);
    EXPECT_EQ(row.probe(rig, c), 0) << "disabled";
    c->SetEnabled(true);
    EXPECT_EQ(row.probe(rig, c), 1) << "enabled again";
  }
}

// A component that listens from waking to destruction: how the race scene
// builds it, and how many listeners it holds where.
struct WhileAlive {
  // The listeners function gives a total for the whole engine or bus, not for one component, so it
  // only has meaning when compared with a count taken before the build.
  const char* name;
  std::function<pe::Component*()> build;
  std::function<std::size_t()> listeners;
};

const WhileAlive kWhileAlive[] = {
    {"the matchmaking screen on the bus",
     [] {
       auto* canvas = platform::ui::RectTransform::Of(platform::ui::Canvas::CreateRoot("MenuCanvas"));
       return static_cast<pe::Component*>(race::MatchmakingScreen::Build(canvas).screen.Get());
     },
     [] {
       // The sum covers three events, so a listener left on any one of them keeps the total above
       // its starting value.
       return EventController::ListenerCount(EventMessage::StartMatchmakingClick) +
              EventController::ListenerCount(EventMessage::OnRaceMatchmakingAdded) +
              EventController::ListenerCount(EventMessage::OnRaceReady);
     }},
    {"a moving obstacle on the physics step",
     [] {
       return static_cast<pe::Component*>(
           pe::GameObject::Create("MovingObstacle")->AddComponent<race::MovingObstacleController>());
     },
     [] { return pe::Engine::Current()->Phase(pe::FramePhase::AfterFixedStep).Count(); }},
};

TEST(RaceListeners, ADestroyedComponentLeavesNoListenerBehind) {
  for (const WhileAlive& row : kWhileAlive) {
    SCOPED_TRACE(row.name);
    Rig rig;
    // Taken after the Rig is up, so that listeners the engine or the content already holds do not
    // count against the component.
    const std::size_t before = row.listeners();
    pe::Component* c = row.build();
    ASSERT_NE(c, nullptr);
    EXPECT_GT(row.listeners(), before);
    c->SetEnabled(false);
    EXPECT_GT(row.listeners(), before) << "disabling keeps them: they belong to its life";
    // Destroys at once instead of at the end of a frame, so the count can be read on the next line
    // without running the engine.
    pe::Object::DestroyImmediate(c->GetGameObject());
    EXPECT_EQ(row.listeners(), before);
  }
}

}  // namespace
}  // namespace race_test
