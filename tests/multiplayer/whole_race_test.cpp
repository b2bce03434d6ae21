// Whole races of several clients in one process: each client has its own
// engine (its scenes, cars, presenter, standings, event bus) on one fake
// clock, all stepped in lockstep and joined through the in-process hub. From
// the race loader through the waiting room into the race scene, the local
// cars driven by the autopilot, to every finish report.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "core/event_controller.h"
#include "core/event_message.h"
#include "core/player_prefs_helper.h"
#include "interfaces/ui/popups/disconnect_popup_data.h"
#include "multiplayer/exit_command.h"
#include "multiplayer/offline_race_server.h"
#include "multiplayer/network_controller.h"
#include "multiplayer/race_loader.h"
#include "multiplayer/waiting_room_controller.h"
#include "multiplayer/race_runner.h"
#include "multiplayer/race_scene.h"
#include "platform/engine/game_object.h"
#include "platform/engine/input.h"
#include "platform/engine/random.h"
#include "platform/engine/scene_manager.h"
#include "platform/engine/time.h"
#include "platform/realtime/network_view.h"
#include "platform/realtime/realtime_client.h"
#include "platform/realtime/room_hub.h"
#include "race/block_controller.h"
#include "race/car_controller.h"
#include "race/content/race_content.h"
#include "race/content/traffic_content.h"
#include "race/game_presenter.h"
#include "race/level_generator.h"
#include "race/player_position_in_race.h"
#include "race/traffic_car_controller.h"
#include "race/traffic_controller.h"
#include "race/track_data.h"
#include "race/track_dump.h"
#include "support/engine_driver.h"
#include "support/project_files.h"

namespace {

namespace rt = platform::realtime;
namespace en = platform::engine;
using namespace multiplayer;

constexpr int kTrack = 1;

// The shipped files the build puts beside the executables (the tables with
// the tracks' descriptions), found upwards from the test executable.
std::filesystem::path PackageDir() { return test_support::PackageFolder(); }

struct Heard {
  double startedAt = -1.0;
  std::vector<std::string> finishes;  // PlayerIsFinished, first of each name
};

// The popup layer of one client: keeps what it was asked to show.
struct PopupCaster final : ui::popups::IDisconnectPopupCaster {
  std::vector<ui::popups::DisonnectTitle> shown;
  ui::popups::ErrorType CastDisconnectPopup(const ui::popups::DisconnectPopupData& data, float) override {
    shown.push_back(data._disconnectTitle);
    return ui::popups::ErrorType::OK;
  }
};

// One client of the race: its own engine's scenes, session and race scene.
struct Client {
  int index = 0;
  en::Engine* engine = nullptr;
  std::unique_ptr<rt::IRealtimeClient> client;
  OfflineRaceServer server;
  services::Settings settings;
  RaceSceneContext race;
  RaceSceneObjects scene;
  std::vector<en::WeakRef<race::CarController>> cars;
  std::unique_ptr<Autopilot> pilot;
  Heard heard;
  std::vector<std::string> popups;
  PopupCaster caster;
  int softRestarts = 0;
  bool left = false;  // left the room and stepped no more

  race::CarController* LocalCar() const {
    for (const auto& ref : cars)
      if (race::CarController* car = ref.Get(); car && car->IsLocalPlayer()) return car;
    return nullptr;
  }
  bool HeardFinishOf(const std::string& name) const {
    return std::find(heard.finishes.begin(), heard.finishes.end(), name) != heard.finishes.end();
  }
};

class WholeRace : public ::testing::Test {
 protected:
  // `members` real clients; the line-up is filled with bots up to four.
  void SetUpRace(int members) {
    members_ = members;
    en::EngineConfig config;
    config.streamingAssetsPath = PackageDir();
    engines_ = std::make_unique<test_support::LockstepEngines>(members, config);
    rt::HubOptions o;
    o.clock = &engines_->Clock();
    o.encodeRecords = true;
    hub_ = std::make_unique<rt::RoomHub>(o);
    en::Random::InitState(7);
    for (int i = 0; i < members; ++i) {
      auto c = std::make_unique<Client>();
      c->index = i;
      c->engine = &engines_->Engine(i);
      clients_.push_back(std::move(c));
      en::EngineScope scope(*clients_.back()->engine);
      SetUpClient(*clients_.back());
    }
  }

  ~WholeRace() override { TearDownRace(); }
  void TearDownRace() {
    for (auto& c : clients_) {
      en::EngineScope scope(*c->engine);
      c->client->SetObjectFactory(nullptr);
    }
    // Each client's race goes with its engine, then the clients and the hub,
    // then the clock.
    if (engines_) engines_->Close();
    clients_.clear();
    hub_.reset();
    engines_.reset();
  }

  services::MatchmakingStartData LineUp(int index) const {
    services::MatchmakingStartData d;
    d.roomName = "4242";
    d.roomOwner = index == 0;
    for (int i = 0; i < 4; ++i) {
      services::MatchmakingUser u;
      if (i < members_) {
        u.id = 11 + i;
        u.name = "racer" + std::to_string(i + 1);
        u.exp = 100 * i;
      } else {
        u.id = -(i - members_ + 1);
        u.name = "Bot " + std::to_string(u.id);
        u.isBot = true;
      }
      d.users.push_back(u);
    }
    return d;
  }

  RoomSession Session(Client& c) {
    RoomSession s;
    s.client = c.client.get();
    s.server = &c.server;
    s.settings = &c.settings;
    s.lineUp = [this, i = c.index] { return LineUp(i); };
    s.inTestMode = [] { return true; };
    s.playerName = [i = c.index] { return "racer" + std::to_string(i + 1); };
    s.userId = [i = c.index] { return 11 + i; };
    s.raceVictory = [] { return 0; };
    s.castDisconnectPopup = [&c](const std::string& kind, std::function<void()>) { c.popups.push_back(kind); };
    s.softRestart = [&c] { ++c.softRestarts; };
    s.backToMenu = [] {};
    return s;
  }

  void SetUpClient(Client& c) {
    core::PlayerPrefsHelper::SetInt("tutor", 0);
    core::PlayerPrefsHelper::SetInt("trackId", kTrack);
    race::content::RegisterRaceContent();
    race::content::RegisterTrafficContent();
    rt::ClientOptions o;
    o.clock = &engines_->Clock();
    o.nickName = "racer" + std::to_string(c.index + 1);
    c.client = rt::CreateClient(hub_.get(), o);
    InstallCarFactory(*c.client, c.race);
    c.server.userId = 11 + c.index;
    c.settings.SetAreBotsEnabled(true);
    ui::popups::IDisconnectPopupCaster::Current() = &c.caster;

    c.race.client = c.client.get();
    c.race.server = &c.server;
    c.race.settings = c.settings;
    c.race.lineUp = LineUp(c.index);
    c.race.playerName = "racer" + std::to_string(c.index + 1);
    c.race.descriptionSource = [](int trackId) { return race::BuiltInTrackDescription(trackId); };
    c.race.onCarCreated = [&c](race::CarController& car) { c.cars.emplace_back(&car); };
    RegisterRaceScene(c.race, [this, &c](const RaceSceneObjects& built) {
      c.scene = built;
      if (c.index == hangInRaceScene_) engines_->Hold(c.index);
    });
    en::SceneManager::RegisterScene("RaceLoader", 3, [this, &c](const en::Scene&) {
      auto* go = en::GameObject::Create("RaceLoader");
      go->SetActive(false);
      go->AddComponent<RaceLoader>()->session = Session(c);
      go->AddComponent<NetworkController>()->session = Session(c);
      go->SetActive(true);
    });
    en::SceneManager::RegisterScene("WaitingRoomScene", 4, [this, &c](const en::Scene&) {
      auto* go = en::GameObject::Create("WaitingRoomController");
      go->SetActive(false);
      go->AddComponent<WaitingRoomController>()->session = Session(c);
      go->SetActive(true);
    });

    Heard* heard = &c.heard;
    core::EventController::AddListener(core::EventMessage::GameStateChange, heard, [heard](bool started) {
      if (started && heard->startedAt < 0.0) heard->startedAt = en::Time::ScaledTimeAsDouble();
    });
    core::EventController::AddListener(core::EventMessage::PlayerIsFinished, heard, [heard](const std::string& name) {
      if (std::find(heard->finishes.begin(), heard->finishes.end(), name) == heard->finishes.end())
        heard->finishes.push_back(name);
    });
    en::SceneManager::LoadScene("RaceLoader");
  }

  // One lockstep frame; each client's autopilot taps its own local car.
  void Frame() {
    engines_->Frame([this](int i) {
      Client& c = *clients_[static_cast<std::size_t>(i)];
      bool tap = false;
      if (!c.left) {
        if (!c.pilot)
          if (race::CarController* car = c.LocalCar(); car && c.scene.generator)
            c.pilot = std::make_unique<Autopilot>(c.scene.generator.Get(), car);
        if (c.pilot) tap = c.pilot->Tap();
      }
      // Off every screen control: a tap on the road, not on a button.
      en::Input::FeedPointerPosition({-10000.0f, -10000.0f});
      en::Input::FeedPointer(0, tap);
    });
  }
  bool RunUntil(const std::function<bool()>& done, double seconds) {
    for (int i = 0; i < static_cast<int>(seconds * 60.0) && !done(); ++i) Frame();
    return done();
  }
  Client& At(int i) { return *clients_[static_cast<std::size_t>(i)]; }
  template <class F>
  auto In(Client& c, F&& f) {
    en::EngineScope scope(*c.engine);
    return f();
  }
  std::vector<std::string> LineUpNames() const {
    std::vector<std::string> out;
    for (const auto& u : LineUp(0).users) out.push_back(u.name);
    return out;
  }
  bool AllStarted() {
    for (auto& c : clients_)
      if (!c->left && c->heard.startedAt < 0.0) return false;
    return true;
  }
  // Every car of `names` finished, as each remaining client heard it.
  bool AllHeardFinishesOf(const std::vector<std::string>& names) {
    for (auto& c : clients_)
      if (!c->left)
        for (const auto& n : names)
          if (!c->HeardFinishOf(n)) return false;
    return true;
  }
  int CarsIn(Client& c) {
    return In(c, [] { return static_cast<int>(en::Object::FindObjectsOfType<race::CarController>().size()); });
  }
  int TrafficIn(Client& c) {
    return In(c, [] { return static_cast<int>(en::Object::FindObjectsOfType<race::TrafficCarController>().size()); });
  }

  // One way for a client to leave a running race.
  struct Leaving {
    const char* how;
    std::function<void(Client&)> leave;
  };
  static Leaving Quits() {
    return {"quits", [](Client& c) { ExitCommand(0.0f, c.client.get()).Execute(); }};
  }
  static Leaving LosesItsLink() {
    return {"loses its link", [](Client& c) { c.client->SimulateConnectionLoss(); }};
  }
  // Its process dies: the link drops and nothing of it runs again.
  Leaving Dies() {
    return {"dies", [this](Client& c) {
              c.client->SimulateConnectionLoss();
              engines_->Hold(c.index);
            }};
  }
  // The finishes a client reported, by target (0 its own); the others'
  // carry no points.
  static std::multiset<int> ReportedFinishes(const Client& c) {
    std::multiset<int> reported;
    for (const auto& f : c.server.finishes) {
      reported.insert(f.targetID);
      if (f.targetID != 0) {
        EXPECT_EQ(f.points, 0) << "no coins of the reporter's for " << f.targetID;
      }
    }
    return reported;
  }

  int members_ = 0;
  // This client's engine stops once its race scene is built.
  int hangInRaceScene_ = -1;
  std::unique_ptr<test_support::LockstepEngines> engines_;
  std::unique_ptr<rt::RoomHub> hub_;
  std::vector<std::unique_ptr<Client>> clients_;
};

// Two clients with two bots, and four clients: every client runs its whole
// race scene; the master's track is laid out alike everywhere, every car
// finishes on every client, and each client reports its own finish (with its
// coins) while the master alone reports the bots' (with none).
TEST_F(WholeRace, ClientsAndBotsRaceFromTheRoomToEveryFinishReport) {
  for (int members : {2, 4}) {
    SCOPED_TRACE(std::to_string(members) + " clients");
    SetUpRace(members);
    ASSERT_TRUE(RunUntil([&] { return AllStarted(); }, 60.0)) << "every client reaches the start";
    EXPECT_TRUE(In(At(0), [&] { return At(0).client->IsMasterClient(); }));
    // The master's track, handed over, is laid out the same on the others.
    auto layout = [&](Client& c) {
      return In(c, [&] {
        std::vector<std::string> out;
        for (auto& b : c.scene.generator.Get()->LaidOutBlocks)
          if (auto* block = b.Get()) {
            const en::Vector3 p = block->GetTransform()->Position();
            out.push_back(block->GetGameObject()->Name() + " " + std::to_string(std::lround(p.x)) + "," +
                          std::to_string(std::lround(p.z)));
          }
        return out;
      });
    };
    EXPECT_GT(layout(At(0)).size(), 3u);
    for (int i = 0; i < members; ++i) {
      Client& c = At(i);
      SCOPED_TRACE(i);
      EXPECT_EQ(CarsIn(c), 4) << "each client holds a copy of every car";
      EXPECT_TRUE(c.LocalCar());
      EXPECT_TRUE(c.popups.empty());
      EXPECT_EQ(In(c, [&] { return c.scene.standings.Get()->Players().size(); }), 4u)
          << "each client's standings follow every car";
      if (i > 0) {
        EXPECT_EQ(layout(c), layout(At(0)));
      }
    }

    ASSERT_TRUE(RunUntil([&] { return AllHeardFinishesOf(LineUpNames()); }, 240.0))
        << "every car finishes on every client";
    const std::size_t bots = static_cast<std::size_t>(4 - members);
    ASSERT_TRUE(RunUntil(
        [&] {
          for (int i = 0; i < members; ++i)
            if (At(i).server.finishes.size() < (i == 0 ? 1 + bots : 1)) return false;
          return true;
        },
        5.0));
    std::multiset<int> master{0};
    for (std::size_t b = 0; b < bots; ++b) master.insert(-static_cast<int>(b + 1));
    for (int i = 0; i < members; ++i) {
      SCOPED_TRACE(i);
      std::multiset<int> reported;
      for (const auto& f : At(i).server.finishes) {
        reported.insert(f.targetID);
        EXPECT_GT(f.time, 0);
        if (f.targetID != 0) {
          EXPECT_EQ(f.points, 0) << "a bot's finish carries no coins";
        }
      }
      EXPECT_EQ(reported, i == 0 ? master : std::multiset<int>{0});
      EXPECT_TRUE(At(i).caster.shown.empty());
    }
    TearDownRace();
  }
}

// The master goes mid-race, by quitting (its exit hands the role on) or by
// losing its link (the hub picks the next master): the other client takes
// the bots, the traffic and the old master's car over, drives them on to the
// finish and reports their finishes with its own.
TEST_F(WholeRace, TheMastersLeavingMidRaceHandsTheBotsAndTrafficToTheOtherClient) {
  for (const Leaving& k : {Quits(), LosesItsLink()}) {
    SCOPED_TRACE(k.how);
    SetUpRace(2);
    Client& master = At(0);
    Client& other = At(1);
    ASSERT_TRUE(RunUntil([&] { return AllStarted(); }, 60.0));
    // Well into the race, with traffic on the road, before anyone finishes.
    ASSERT_TRUE(RunUntil([&] { return TrafficIn(other) > 0 && In(other, [] { return en::Time::ScaledTime(); }) > 12.0f; }, 30.0));
    ASSERT_TRUE(other.heard.finishes.empty());
    EXPECT_EQ(other.server.setOwnerCount, 0);

    In(master, [&] { k.leave(master); });
    master.left = true;
    ASSERT_TRUE(RunUntil([&] { return In(other, [&] { return other.client->IsMasterClient(); }); }, 5.0));
    // The bots run on from where they were, now driven here.
    auto bots = In(other, [] {
      std::vector<race::CarController*> out;
      for (auto* car : en::Object::FindObjectsOfType<race::CarController>())
        if (car->IsBotNamed()) out.push_back(car);
      return out;
    });
    ASSERT_EQ(bots.size(), 2u);
    std::vector<en::Vector3> before;
    for (auto* b : bots) before.push_back(b->GetTransform()->Position());
    std::vector<en::WeakRef<race::TrafficCarController>> traffic;
    std::vector<en::Vector3> trafficBefore;
    In(other, [&] {
      for (auto* t : en::Object::FindObjectsOfType<race::TrafficCarController>()) {
        traffic.emplace_back(t);
        trafficBefore.push_back(t->GetTransform()->Position());
      }
    });
    ASSERT_FALSE(traffic.empty());
    RunUntil([] { return false; }, 1.0);
    In(other, [&] {
      for (std::size_t i = 0; i < bots.size(); ++i) {
        EXPECT_TRUE(bots[i]->IsOwner()) << bots[i]->GetGameObject()->Name();
        EXPECT_GT((bots[i]->GetTransform()->Position() - before[i]).Magnitude(), 5.0f) << "still driving";
      }
      EXPECT_EQ(en::Object::FindObjectsOfType<race::TrafficCarController>().size(), traffic.size())
          << "the same traffic goes on: none lost, none made again";
      for (std::size_t i = 0; i < traffic.size(); ++i) {
        race::TrafficCarController* t = traffic[i].Get();
        ASSERT_TRUE(t);
        EXPECT_TRUE(t->IsOwner()) << "traffic is the new master's";
        EXPECT_GT((t->GetTransform()->Position() - trafficBefore[i]).Magnitude(), 1.0f) << "and driven on";
      }
    });
    EXPECT_GE(other.server.setOwnerCount, 1) << "the game server hears of the new owner";

    ASSERT_TRUE(RunUntil([&] { return AllHeardFinishesOf(LineUpNames()); }, 240.0))
        << "the master who left finishes too";
    ASSERT_TRUE(RunUntil([&] { return other.server.finishes.size() >= 4; }, 5.0));
    EXPECT_EQ(ReportedFinishes(other), (std::multiset<int>{0, 11, -1, -2}));
    EXPECT_TRUE(other.popups.empty());
    EXPECT_TRUE(other.caster.shown.empty()) << "the race goes on for the one left, with no popup";
    TearDownRace();
  }
}

// A member that is not the master goes mid-race, by quitting or because its
// process dies: the master takes its car over, drives it on as a bot and
// reports its finish, so the race ends with every racer's place.
TEST_F(WholeRace, AMemberLeavingMidRaceIsDrivenToTheFinishByTheMaster) {
  for (const Leaving& k : {Quits(), Dies()}) {
    SCOPED_TRACE(k.how);
    SetUpRace(2);
    Client& master = At(0);
    Client& other = At(1);
    ASSERT_TRUE(RunUntil([&] { return AllStarted(); }, 60.0));
    ASSERT_TRUE(RunUntil([&] { return In(master, [] { return en::Time::ScaledTime(); }) > 12.0f; }, 30.0));
    ASSERT_TRUE(master.heard.finishes.empty());

    In(other, [&] { k.leave(other); });
    other.left = true;
    ASSERT_TRUE(RunUntil([&] { return AllHeardFinishesOf(LineUpNames()); }, 240.0))
        << "the one who left finishes too";
    ASSERT_TRUE(RunUntil([&] { return master.server.finishes.size() >= 4; }, 5.0));
    EXPECT_EQ(ReportedFinishes(master), (std::multiset<int>{0, 12, -1, -2})) << "every place, the leaver's by the master";
    EXPECT_TRUE(master.popups.empty());
    EXPECT_TRUE(master.caster.shown.empty());
    TearDownRace();
  }
}

// A client that hangs as its race scene comes up never reports it ready:
// the master holds the start for the ready poll's 30 s, then gives the race
// up with the connection-lost popup; no car moves and nothing is reported.
TEST_F(WholeRace, AMemberThatNeverReportsReadyHoldsTheStartUntilTheMasterGivesUp) {
  hangInRaceScene_ = 1;
  SetUpRace(2);
  Client& master = At(0);
  ASSERT_TRUE(RunUntil([&] { return master.scene.presenter.Get() && At(1).scene.presenter.Get(); }, 30.0));
  const double builtAt = In(master, [] { return en::Time::RealtimeSinceStartup(); });
  ASSERT_TRUE(RunUntil([&] { return !master.caster.shown.empty(); }, 40.0));
  const double gaveUpAt = In(master, [] { return en::Time::RealtimeSinceStartup(); });
  EXPECT_NEAR(gaveUpAt - builtAt, 30.0, 1.0);
  EXPECT_EQ(master.caster.shown, (std::vector<ui::popups::DisonnectTitle>{ui::popups::DisonnectTitle::MMERROR}));
  EXPECT_LT(master.heard.startedAt, 0.0) << "the race never started";
  EXPECT_TRUE(master.server.finishes.empty());
  EXPECT_EQ(CarsIn(master), 1) << "no bots without a start";
  RunUntil([] { return false; }, 5.0);
  EXPECT_EQ(master.caster.shown.size(), 1u) << "given up once";
}

// A client that stalls for 10 s as its race scene comes up (the master's
// track and start messages wait for it) catches up within the ready poll:
// the race starts once it is ready, with the master's track, and every car
// finishes on both.
TEST_F(WholeRace, AClientStallingAsTheRaceSceneComesUpCatchesUpBeforeTheStart) {
  hangInRaceScene_ = 1;
  SetUpRace(2);
  ASSERT_TRUE(RunUntil([&] { return At(1).scene.presenter.Get() != nullptr; }, 30.0));
  RunUntil([] { return false; }, 10.0);
  EXPECT_LT(At(0).heard.startedAt, 0.0) << "the start waits for the stalled client";
  engines_->Hold(1, false);
  ASSERT_TRUE(RunUntil([&] { return AllStarted(); }, 20.0));
  EXPECT_EQ(In(At(1), [&] { return At(1).scene.generator.Get()->LaidOutBlocks.size(); }),
            In(At(0), [&] { return At(0).scene.generator.Get()->LaidOutBlocks.size(); }));
  ASSERT_TRUE(RunUntil([&] { return AllHeardFinishesOf(LineUpNames()); }, 240.0));
  EXPECT_TRUE(At(0).caster.shown.empty());
  EXPECT_TRUE(At(1).caster.shown.empty());
}

}  // namespace
