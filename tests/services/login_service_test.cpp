/*
 * Drives a LoginService over fakes: a test raises a communicator event by hand, moves game time
 * forward in frames, then reads event counts, the fake server's popup count and the analytics.
 * After a login the service polls once a second for the tables, and the fixture's two flags decide
 * what a poll finds. Found tables lead on to the profile request once a connection id is there;
 * missing tables end in a popup. The service stays hooked to the communicator until that request
 * starts or the connection fails.
 */
#include "services/login_service.h"

#include <gtest/gtest.h>

#include "core/event_message.h"
#include "core/player_prefs_helper.h"
#include "fakes.h"
#include "services_fixture.h"

namespace services {
namespace {

using core::EventMessage;
using testing::BusCounter;

class LoginServiceTest : public testing::ServicesTest {
 protected:
  void SetUp() override {
    ServicesTest::SetUp();
    communicator = server_client::TrelkCommunicator::Instance();
    // The probe's lambdas read the flags through this at the moment of the call, so a test can
    // change the outcome between two polls without touching the service.
    login = std::make_shared<LoginService>(
        server, character, LoginService::TablesProbe{[this] { return loaded; }, [this] { return failed; }});
    login->LoginInit();
    core::PlayerPrefsHelper::SetInt("tutor", 0);
  }
  // A test may end while the service is still polling; stopping the coroutines here keeps them
  // from calling the probe after the fixture and its flags are gone.
  void TearDown() override { core::CoroutineController::StopAllCoroutines(); }

  void LoggedIn() { communicator->LoginSucceeded.Raise(nullptr); }
  // Whole seconds of game time, in frames of a quarter second.
  void Seconds(double s) { driver.RunFor(s, 0.25); }

  bool loaded = false, failed = false;
  std::shared_ptr<testing::FakeServerService> server = std::make_shared<testing::FakeServerService>();
  std::shared_ptr<testing::FakeCharacterService> character = std::make_shared<testing::FakeCharacterService>();
  server_client::TrelkCommunicator* communicator = nullptr;
  std::shared_ptr<LoginService> login;
  BusCounter bus{{std::string(EventMessage::OnTablesLoaded), std::string(EventMessage::OnGameConnectionFailed)}};
};

TEST_F(LoginServiceTest, TablesLoadedAtLoginAreAnnouncedAfterTheFirstSecondThenTheProfileLoads) {
  loaded = true;
  LoggedIn();
  Seconds(0.75);
  EXPECT_EQ(bus[std::string(EventMessage::OnTablesLoaded)], 0) << "never sooner than the first poll";
  Seconds(0.25);
  EXPECT_EQ(bus[std::string(EventMessage::OnTablesLoaded)], 1);
  EXPECT_EQ(analytics->Named("Data loaded").size(), 1u);

  // Frames of zero length let coroutines run on without bringing a timed poll closer.
  driver.Frames(3, 0.0);
  EXPECT_EQ(character->getVars, 0) << "the connection id is not known yet";
  EXPECT_TRUE(login->Hooked());
  server->connectionId = "";  // a reply without "connectionID" ends the wait too
  driver.Frame(0.0);
  EXPECT_EQ(character->getVars, 1);
  EXPECT_FALSE(login->Hooked());
  ASSERT_EQ(analytics->Named("Server login").size(), 1u);
  EXPECT_EQ(std::get<std::string>(*analytics->Named("Server login")[0].Find("result")), "success");
}

TEST_F(LoginServiceTest, TablesArrivingBetweenTheTenthAndEleventhPoll) {
  LoggedIn();
  // Ten polls miss, at seconds 1 to 10; the eleventh, at second 11, is the first to see the flag.
  Seconds(10.0);
  EXPECT_EQ(login->TableLoadFailCount(), 10);
  loaded = true;
  Seconds(1.0);
  EXPECT_EQ(bus[std::string(EventMessage::OnTablesLoaded)], 1);
  EXPECT_EQ(server->popups, 0);
}

TEST_F(LoginServiceTest, NoTablesEndsInTheDisconnectPopupUnlessTheTutorialPlays) {
  struct Case {
    const char* name;
    int tutor;
    bool failAtThirdPoll;
    double seconds;
    int popups;
  };
  for (const Case& c : {Case{"16 polls", 0, false, 16.0, 1}, Case{"loader failure", 0, true, 3.0, 1},
                        Case{"tutorial", 1, true, 3.0, 0}}) {
    SCOPED_TRACE(c.name);
    core::PlayerPrefsHelper::SetInt("tutor", c.tutor);
    server->popups = 0;
    // The cases share one service and one fake server, so what the last case left is cleared
    // before the next login.
    failed = false;
    LoggedIn();
    if (c.failAtThirdPoll) {
      Seconds(2.0);
      failed = true;
    }
    // Stops one frame short of the last poll. For "16 polls" that is 16 - 0 - 0.25 = 15.75
    // seconds; for the failing loader 3 - 2 - 0.25 = 0.75, on top of the 2 seconds already run.
    Seconds(c.seconds - (c.failAtThirdPoll ? 2.0 : 0.0) - 0.25);
    EXPECT_EQ(server->popups, 0) << "not before the last poll";
    Seconds(0.25);
    EXPECT_EQ(server->popups, c.popups);
    Seconds(5.0);
    EXPECT_EQ(server->popups, c.popups) << "polling has ended";
    EXPECT_EQ(bus[std::string(EventMessage::OnTablesLoaded)], 0);
  }
}

TEST_F(LoginServiceTest, ConnectionLostBeforeTheLoginCompletedUnhooks) {
  communicator->ConnectionFailed.Raise(nullptr, false);
  EXPECT_EQ(bus[std::string(EventMessage::OnGameConnectionFailed)], 1);
  EXPECT_FALSE(login->Hooked());
  ASSERT_EQ(analytics->Named("Server login").size(), 1u);
  EXPECT_EQ(std::get<std::string>(*analytics->Named("Server login")[0].Find("result")), "fail");
  // Both events are raised again, and unchanged counts show that neither handler is still
  // attached.
  communicator->ConnectionFailed.Raise(nullptr, false);
  LoggedIn();
  Seconds(2.0);
  EXPECT_EQ(bus[std::string(EventMessage::OnGameConnectionFailed)], 1) << "no longer listening";
  EXPECT_EQ(bus[std::string(EventMessage::OnTablesLoaded)], 0);
}

}  // namespace
}  // namespace services
