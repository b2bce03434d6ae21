/*
 * Drives the server service through its life: waiting for remote configuration, starting a client,
 * reacting to lost connections and passing server messages on. Most tests raise bus events and
 * count what comes back, with a fake configuration source and a login service that counts its own
 * creation. Engine time moves only through the driver, so waits are checked to within a frame or
 * two. A few tests run a scripted game server over real sockets and pump frames until it has seen
 * a request. Failure counts and pending coroutines outlive a single step, so tests that loop over
 * cases clear them between rounds.
 */
#include "services/server_service.h"

#include <gtest/gtest.h>

#include "core/di_container.h"
#include "core/di_service.h"
#include "core/event_message.h"
#include "core/lazy_service.h"
#include "core/player_prefs_helper.h"
#include "core/service_provider.h"
#include "game_server_script.h"
#include "platform/engine/scene_manager.h"
#include "server_client/trelk_config.h"
#include "services/velkor_player.h"
#include "services_fixture.h"
#include "interfaces/ui/popups/i_popup_new_version_service.h"
#include "interfaces/ui/popups/i_popup_service.h"

namespace services {
namespace {

namespace engine = platform::engine;
using core::EventMessage;
using core::PlayerPrefsHelper;
using engine::LogCapture;
using server_client::TrelkObject;
using server_client::TrelkObjectPtr;
using testing::BusCounter;

// The remote configuration as a test sets it.
struct FakeRemote {
  bool initialized = false;
  bool disabled = false;
  bool live = true;
  int inits = 0;
  bool refused = false;
  TrelkObjectPtr config;
  TrelkObjectPtr newConfig;

  // The closures point back at this struct, so flags changed later are seen at once. The struct
  // has to stay in place for as long as the port is installed.
  ServerService::RemoteConfig Port() {
    ServerService::RemoteConfig r;
    r.isInitialized = [this] { return initialized; };
    r.init = [this] { ++inits; };
    // Refusing works only while the configuration is still missing. Once initialized it returns
    // false and leaves refused unset, so the flag proves that the fallback path ran.
    r.refuseFetch = [this] {
      if (initialized) return false;
      refused = true;
      return true;
    };
    // The kill switch can't be seen before the configuration has arrived, whatever the test has
    // set.
    r.getDisabled = [this] { return initialized && disabled; };
    r.isLive = [this] { return live; };
    r.getConfig = [this] { return config; };
    r.getNewConfig = [this] { return newConfig; };
    return r;
  }
};

// The container creates the instances and the tests never hold one, so the counts are static.
// SetUp zeroes them because they last from one test to the next.
class CountingLogin : public ILoginService {
 public:
  static inline int made = 0, inits = 0;
  CountingLogin() { ++made; }
  void LoginInit() override { ++inits; }
  void Dispose() override {}
};

// Keeps the type of each requested popup and opens nothing.
class RecordingPopups : public ui::popups::IPopupService {
 public:
  std::vector<core::TypeToken> shown;
  void ShowPopup(core::TypeToken type, const ui::popups::PopupArgs&) override { shown.push_back(type); }
  void HidePopup(core::TypeToken) override {}
  std::shared_ptr<ui::popups::IPopup> GetPopup(core::TypeToken) override { return nullptr; }
  void Dispose() override {}
};

// The smallest configuration used here: a client key and a list with one server address.
TrelkObjectPtr ConfigFor(const std::string& url) {
  auto urls = std::make_shared<server_client::TrelkList>();
  urls->push_back(url);
  auto config = std::make_shared<TrelkObject>();
  config->Set("client_key", "client-key-for-tests");
  config->Set("server_urls", urls);
  return config;
}

class ServerServiceTest : public testing::ServicesTest {
 protected:
  void SetUp() override {
    ServicesTest::SetUp();
    CountingLogin::made = CountingLogin::inits = 0;
    // Installed before the service exists, as the service reads its configuration through this
    // port.
    ServerService::SetRemoteConfig(remote.Port());
    // Transient gives a new login service per request, which is what lets the made count follow
    // client starts.
    registry.Register<ILoginService, CountingLogin>(core::ServiceLifeTime::Transient);
    registry.RegisterInstance<ui::popups::IPopupService>(popups);
    // Both registrations have to come before this call, since the container is generated from the
    // registry.
    container = registry.GenerateContainer();
    // Start and Main are registered with empty loaders; the reconnect policy depends only on which
    // of them is active.
    engine::SceneManager::RegisterScene("Start", 0, [](const engine::Scene&) {});
    engine::SceneManager::RegisterScene("Main", 1, [](const engine::Scene&) {});
    service = std::make_shared<ServerService>(std::make_shared<core::LazyService<ILoginService>>(*container), popups);
  }
  void TearDown() override {
    // Disposed explicitly while the container, popups and fake configuration it uses are still
    // alive.
    service->Dispose();
    service.reset();
  }
  // Reports a lost connection straight on the bus, without a socket.
  void Fail() { core::EventController::Invoke(EventMessage::Disconnect, false); }
  // The zero-length frame completes the load without moving any timer.
  void Load(const char* scene) {
    engine::SceneManager::LoadScene(scene);
    driver.Frame(0.0);
  }

  FakeRemote remote;
  core::DIService registry;
  std::shared_ptr<core::DIContainer> container;
  std::shared_ptr<RecordingPopups> popups = std::make_shared<RecordingPopups>();
  std::shared_ptr<ServerService> service;
};

TEST_F(ServerServiceTest, ConfigurationThatArrivesInTimeSetsTheModeAndStartsTheClient) {
  testing::GameServerScript server;
  remote.config = ConfigFor("ws://127.0.0.1:1/unused");
  // Only the second address leads to the scripted server, so a registration arriving there shows
  // that getNewConfig took precedence over getConfig.
  remote.newConfig = ConfigFor(server.Url());
  remote.live = false;
  LogCapture log;
  core::EventController::Invoke(EventMessage::OnSceneLoaded, 0);
  EXPECT_EQ(remote.inits, 1);
  // Three frames bring the wait to 0.3 seconds; the fourth, with the flag set, gives the 0.4 in
  // the log line.
  driver.Frames(3, 0.1);
  EXPECT_EQ(CountingLogin::made, 0) << "still waiting";
  remote.initialized = true;  // arrives during the fourth frame
  driver.Frame(0.1);
  EXPECT_TRUE(log.Contains(engine::LogLevel::Error, "Fetched!, time = 0.4"));
  EXPECT_TRUE(core::DebugMode::InTestMode()) << "is_live false is test mode";
  EXPECT_EQ(CountingLogin::inits, 1) << "a new login service per client start";
  EXPECT_FALSE(remote.refused);
  auto* communicator = server_client::TrelkCommunicator::Instance();
  // Reconnecting is left to the service's own policy, so the communicator is given no attempts of
  // its own.
  EXPECT_EQ(communicator->RestoreConnectionAttempts, 0);
  ASSERT_TRUE(test_support::PumpUntil(driver, [&] { return server.Count("auth.register") > 0; }))
      << "the replacement configuration was used";
}

TEST_F(ServerServiceTest, ConfigurationThatNeverArrivesFallsBackAfterOneSecond) {
  testing::GameServerScript server;
  // No newer configuration is set and initialized stays false, so the client has to start from
  // getConfig alone.
  remote.config = ConfigFor(server.Url());
  LogCapture log;
  core::EventController::Invoke(EventMessage::OnSceneLoaded, 0);
  // 0.25 is exact in binary, so three frames make 0.75 and the fourth lands on exactly 1 second.
  driver.Frames(3, 0.25);
  EXPECT_EQ(CountingLogin::made, 0);
  driver.Frame(0.25);
  EXPECT_TRUE(log.Contains(engine::LogLevel::Error, "Not fetched in 1 sec! Fetch disabled!"));
  EXPECT_TRUE(remote.refused);
  EXPECT_FALSE(core::DebugMode::InTestMode()) << "the mode stays live";
  EXPECT_EQ(CountingLogin::inits, 1);
  ASSERT_TRUE(test_support::PumpUntil(driver, [&] { return server.Count("auth.register") > 0; }));
}

TEST_F(ServerServiceTest, KillSwitchHoldsTheGameAtTheNewVersionPopup) {
  remote.initialized = true;
  remote.disabled = true;
  PlayerPrefsHelper::SetInt("tutor", 0);
  core::EventController::Invoke(EventMessage::OnSceneLoaded, 0);
  ASSERT_EQ(popups->shown.size(), 1u);
  EXPECT_EQ(popups->shown[0], core::TypeToken::Of<ui::popups::IPopupNewVersionService>());
  EXPECT_EQ(CountingLogin::made, 0) << "no client while the popup holds the game";

  // The kill switch is still on; only the tutorial setting has changed, and that alone lets the
  // client start.
  PlayerPrefsHelper::SetInt("tutor", 1);  // the first-run tutorial still plays
  core::EventController::Invoke(EventMessage::OnSceneLoaded, 0);
  EXPECT_EQ(CountingLogin::inits, 1);
}

// Four failures in a row: three quick reconnects, then the scene and the
// tutorial setting decide between a delayed reconnect and the popup.
TEST_F(ServerServiceTest, ReconnectPolicy) {
  struct Case {
    const char* scene;
    int tutor;
    bool popup;
  };
  // The popup needs both the start scene and a tutor value of 0. Changing either one leads to the
  // delayed reconnect.
  for (const Case& c : {Case{"Main", 0, false}, Case{"Start", 0, true}, Case{"Start", 1, false}}) {
    SCOPED_TRACE(std::string(c.scene) + " tutor " + std::to_string(c.tutor));
    Load(c.scene);
    PlayerPrefsHelper::SetInt("tutor", c.tutor);
    // The fixture keeps its recorded casts across cases, while the bus counter is new in each
    // round.
    popup.casts.clear();
    BusCounter bus({std::string(EventMessage::OnDisconnect), std::string(EventMessage::Reconnect)});
    // The first three failures each raise Reconnect at once. The fourth sets the counter back to 0
    // and takes the slow path, so the disconnect count is 4 but the reconnect count is 3.
    for (int i = 0; i < 4; ++i) Fail();
    EXPECT_EQ(bus[std::string(EventMessage::OnDisconnect)], 4);
    EXPECT_EQ(bus[std::string(EventMessage::Reconnect)], 3);
    EXPECT_TRUE(service->IsReconnect());
    EXPECT_EQ(service->ReconnectionCounter(), 0);
    EXPECT_EQ(popup.casts.size(), c.popup ? 1u : 0u);
    // 2.9 and then 3.1 seconds leave a margin on either side of the 3-second wait, since steps of
    // 0.1 don't add up exactly.
    driver.RunFor(2.9, 0.1);
    EXPECT_EQ(bus[std::string(EventMessage::Reconnect)], 3);
    driver.RunFor(0.2, 0.1);
    EXPECT_EQ(bus[std::string(EventMessage::Reconnect)], c.popup ? 3 : 4)
        << "the delayed reconnect comes after 3 s, never with the popup";
    // Drops any wait still running, so that it can't raise Reconnect during the next case.
    core::CoroutineController::StopAllCoroutines();
    // A login resets the count for the next case.
    server_client::TrelkCommunicator::Instance()->LoginSucceeded.Raise(nullptr);
  }
}

// A server that refuses every login: each socket opens and is closed after
// the library's own retries. Opened sockets are no success for the policy,
// so after three quick reconnects the 3 s rhythm holds instead of a flood.
TEST_F(ServerServiceTest, AServerThatRefusesEveryLoginIsAskedAgainOnlyEveryThreeSeconds) {
  testing::GameServerScript server;
  // Every login gets an error code, so sockets open but no login ever succeeds to reset the
  // failure count.
  server.Set("user.login", "wrongToken", "{}");
  remote.initialized = true;
  remote.config = ConfigFor(server.Url());
  Load("Main");
  BusCounter bus({std::string(EventMessage::OnDisconnect), std::string(EventMessage::OnTrelkConnected)});
  core::EventController::Invoke(EventMessage::OnSceneLoaded, 0);
  // The fourth loss is the first that doesn't reconnect at once. Real sockets are involved, hence
  // the generous 20-second limit.
  ASSERT_TRUE(test_support::PumpUntil(
      driver, [&] { return bus[std::string(EventMessage::OnDisconnect)] >= 4; }, std::chrono::seconds(20)));
  EXPECT_EQ(bus[std::string(EventMessage::OnTrelkConnected)], 4) << "every socket opened";
  EXPECT_GE(server.Count("user.login"), 4);
  EXPECT_EQ(service->ClientStarts(), 4) << "the first start and three quick reconnects";
  auto waiting = core::CoroutineController::Find("ReconnectRoutine");
  ASSERT_NE(waiting, nullptr) << "the fourth failure waits";
  EXPECT_EQ(waiting->State(), core::CoroutineState::Running);
  // Frames without elapsed time show that the wait depends on time and not on the number of
  // frames.
  driver.Frames(30, 0.0);
  EXPECT_EQ(service->ClientStarts(), 4) << "nothing until the wait is over";
  EXPECT_EQ(bus[std::string(EventMessage::OnDisconnect)], 4);

  driver.RunFor(3.1, 0.1);
  EXPECT_EQ(service->ClientStarts(), 5) << "then the next round";
  // The fifth start is still under way; stopping the coroutines and disconnecting ends it before
  // the scripted server goes away.
  core::CoroutineController::StopAllCoroutines();
  server_client::TrelkCommunicator::Instance()->Disconnect();
}

// A soft restart disconnects; the start scene it loads starts the client,
// and the disconnect's own report starts none.
TEST_F(ServerServiceTest, ASoftRestartStartsTheClientOnce) {
  remote.initialized = true;
  Load("Main");
  core::EventController::Invoke(EventMessage::OnSceneLoaded, 0);
  ASSERT_EQ(service->ClientStarts(), 1);
  BusCounter bus({std::string(EventMessage::OnDisconnect), std::string(EventMessage::Reconnect)});
  core::EventController::Invoke(EventMessage::OnSoftRestart);
  // The loss report that follows the restart is swallowed: no reconnect, no client start and no
  // second OnDisconnect.
  Fail();
  EXPECT_EQ(bus[std::string(EventMessage::Reconnect)], 0);
  EXPECT_EQ(service->ClientStarts(), 1);
  EXPECT_EQ(bus[std::string(EventMessage::OnDisconnect)], 1) << "raised by the restart itself";
  // Stands for the start scene being loaded. It starts the second client, and from then on a loss
  // counts again, as the last check shows.
  core::EventController::Invoke(EventMessage::OnSceneLoaded, 0);
  EXPECT_EQ(service->ClientStarts(), 2);
  EXPECT_EQ(CountingLogin::inits, 2);
  Fail();
  EXPECT_EQ(bus[std::string(EventMessage::Reconnect)], 1) << "later losses reconnect as before";
}

TEST_F(ServerServiceTest, PopupButtonRunsTheStartStepAgain) {
  Load("Start");
  PlayerPrefsHelper::SetInt("tutor", 0);
  // Four failures on the start scene with tutor 0 are the popup case of the reconnect policy.
  for (int i = 0; i < 4; ++i) Fail();
  ASSERT_EQ(popup.casts.size(), 1u);
  const auto& data = popup.casts[0];
  EXPECT_EQ(data._disconnectTitle, ui::popups::DisonnectTitle::TITLE);
  EXPECT_EQ(data._disconnectNote, ui::popups::DisonnectNote::NOTE_DEFAULT);
  EXPECT_EQ(data._disconnectBtn, ui::popups::DisonnectBtn::CONNECT);
  // Compared with the count just before the press, so earlier waits don't matter.
  int inits = remote.inits;
  data.btCallback();
  EXPECT_EQ(remote.inits, inits + 1) << "a new configuration wait";
}

TEST_F(ServerServiceTest, DuringABindingCollisionARepeatedReportIsSkipped) {
  Load("Main");
  LogCapture log;
  BusCounter bus({std::string(EventMessage::OnDisconnect)});
  // From here until a connection succeeds, one loss is handled and repeats are only logged.
  core::EventController::Invoke(EventMessage::OnBindCollision);
  Fail();
  Fail();  // no connection attempt since the handled one
  EXPECT_EQ(bus[std::string(EventMessage::OnDisconnect)], 1);
  EXPECT_TRUE(log.Contains(engine::LogLevel::Error, "OnConnectionFailed skip"));
  server_client::TrelkCommunicator::Instance()->ConnectionSucceeded.Raise(nullptr);
  Fail();
  EXPECT_EQ(bus[std::string(EventMessage::OnDisconnect)], 2) << "a connection ends the collision";
}

// Holds the last message seen on the bus. The id starts at -1, a value none of the messages here
// use.
struct Response {
  std::string type, code;
  TrelkObjectPtr data;
  int id = -1;
  void On(std::string t, std::string c, TrelkObjectPtr d, int i) {
    type = std::move(t);
    code = std::move(c);
    data = std::move(d);
    id = i;
  }
};

TEST_F(ServerServiceTest, EveryMessageReachesTheBusMaskedInTheLogAndNeverNull) {
  Response seen;
  // The listener is registered by address, so it must be removed before seen goes out of scope.
  core::EventController::AddListener<&Response::On>(EventMessage::OnServerResponse, &seen);
  LogCapture log;
  // Listeners may read the data without a null check: a missing body arrives as an empty object.
  service->ProcessTrelkMessage("game.finished", "ok", nullptr, 0);
  EXPECT_EQ(seen.type, "game.finished");
  ASSERT_NE(seen.data, nullptr);
  EXPECT_TRUE(seen.data->Empty());

  // One secret sits at the top level and one in a nested object, so masking has to go down into
  // inner maps. The check looks for the values, as the key names may be logged.
  auto body = TrelkObject::FromJSONString(R"({"uid":"u","password":"pw-Zq9x-secret","inner":{"token":"t0k3n"}})");
  service->ProcessTrelkMessage("auth.register", "ok", body, 3);
  EXPECT_EQ(seen.id, 3);
  for (const auto& line : log.Lines()) {
    EXPECT_EQ(line.text.find("pw-Zq9x-secret"), std::string::npos) << line.text;
    EXPECT_EQ(line.text.find("t0k3n"), std::string::npos) << line.text;
  }
  // Before any login reply there is no connection id at all. A refused login without a body still
  // sets one, the empty text.
  EXPECT_FALSE(service->ConnectionID().has_value());
  service->ProcessTrelkMessage("user.login", "wrongToken", nullptr, 4);
  EXPECT_EQ(service->ConnectionID(), std::optional<std::string>("")) << "set whatever the code";
  core::EventController::RemoveListener<&Response::On>(EventMessage::OnServerResponse, &seen);
}

TEST_F(ServerServiceTest, LoginReplyNamesThePlayer) {
  struct Case {
    const char* storedId;
    std::string name;
    std::string expectName;
    int expectAvatar;
    bool changed;
    // Rows that leave out the code get "ok".
    const char* code = "ok";
  };
  // 20 characters is the longest name kept. With 21 the player becomes "User" plus the id, here
  // User9, and gets avatar 1. The Cyrillic name has 20 characters but 36 bytes in UTF-8, so the
  // limit has to count characters.
  const std::string twenty(20, 'n'), twentyOne(21, 'n');
  const Case cases[] = {
      {"0", twenty, twenty, 0, false},
      {"0", twentyOne, "User9", 1, false},
      {"9", "Racer", "Racer", 0, false},
      {"5", "Racer", "Racer", 0, true},
      {"9", "Again", "Again", 0, false, "alreadyLoggedIn"},
      {"9", "Дмитрий_Кириллица_20", "Дмитрий_Кириллица_20", 0, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name + " stored " + c.storedId);
    PlayerPrefsHelper::SetString("id", c.storedId);
    // Reset for each case, or the avatar set for the overlong name would carry over to the rows
    // after it.
    PlayerPrefsHelper::SetInt("AvaImageId", 0);
    analytics->events.clear();
    BusCounter bus({std::string(EventMessage::OnAuthorized)});
    auto data = std::make_shared<TrelkObject>();
    // The id arrives as a number and is stored as the text "9".
    data->Set("id", 9);
    data->Set("name", c.name);
    data->Set("connectionID", "c-9");
    // "alreadyLoggedIn" is handled like "ok": the player is named and OnAuthorized is raised once.
    service->ProcessTrelkMessage("user.login", c.code, data, 1);
    EXPECT_EQ(bus[std::string(EventMessage::OnAuthorized)], 1);
    EXPECT_EQ(PlayerPrefsHelper::GetString("id", ""), "9");
    EXPECT_EQ(Velkor::Player::Name(), c.expectName);
    EXPECT_EQ(PlayerPrefsHelper::GetInt("AvaImageId", 0), c.expectAvatar);
    EXPECT_EQ(analytics->Named("Change profile").size(), c.changed ? 1u : 0u);
    EXPECT_EQ(service->ConnectionID(), std::optional<std::string>("c-9"));
  }
}

}  // namespace
}  // namespace services
