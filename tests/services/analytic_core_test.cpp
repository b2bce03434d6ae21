/*
 * Checks which events AnalyticCore sends, and with which properties, by reading back what a
 * scripted provider recorded. The hub is one shared instance: fetching it brings it up and starts
 * the provider, so keys and stored values the start needs are set beforehand. Later calls on the
 * hub become named events, to which common properties are added from the stored settings, the
 * hub's own clock and the user attributes.
 */
#include "services/analytic_core.h"

#include <gtest/gtest.h>

#include "core/di_container.h"
#include "core/di_service.h"
#include "core/main_controller.h"
#include "core/player_prefs_helper.h"
#include "core/service_provider.h"
#include "fakes.h"
#include "platform/engine/game_object.h"
#include "server_api/user_attributes.h"
#include "services_fixture.h"

namespace services {
namespace {

using platform::sdk::AnalyticsValue;
using platform::sdk::ScriptedAnalyticsSdk;

class AnalyticCoreTest : public testing::ServicesTest {
 protected:
  AnalyticCore& Hub() {
    auto* hub = AnalyticCore::Instance();
    EXPECT_NE(hub, nullptr);
    return *hub;
  }
  static std::string Text(const ScriptedAnalyticsSdk::Event& e, const std::string& key) {
    auto* v = e.Find(key);
    return v && std::holds_alternative<std::string>(*v) ? std::get<std::string>(*v) : "<none>";
  }
};

TEST_F(AnalyticCoreTest, StartsTheServiceOnceAndSendsAppStarted) {
  core::PlayerPrefsHelper::SetString("id", "77");
  AnalyticCore::SetApiKeys("test-key", "live-key");
  AnalyticCore& hub = Hub();
  EXPECT_TRUE(analytics->started);
  EXPECT_EQ(analytics->startKey, "live-key");
  EXPECT_EQ(analytics->startUserId, std::optional<std::string>("77"));
  ASSERT_EQ(analytics->Named("App started").size(), 1u);
  EXPECT_EQ(core::PlayerPrefsHelper::GetInt("StartsCount", 0), 1);

  // The start scene loaded again brings a second hub, which goes.
  platform::engine::WeakRef<AnalyticCore> second(
      platform::engine::GameObject::Create("AnalyticCore")->AddComponent<AnalyticCore>());
  // The duplicate is looked at through a weak reference after a frame, so the test does not touch
  // a component that has been destroyed.
  driver.Frame();
  EXPECT_FALSE(second.IsAlive());
  EXPECT_EQ(AnalyticCore::Instance(), &hub);
  EXPECT_EQ(analytics->Named("App started").size(), 1u);
}

TEST_F(AnalyticCoreTest, OnceFlagsAndFirstVersusLaterTypes) {
  AnalyticCore& hub = Hub();
  hub.CastDataLoaded("tables");
  hub.CastDataLoaded("tables");
  hub.CastDataLoaded("user data");
  // The flag is kept for each data name: the second "tables" is dropped and "user data" still goes
  // out.
  EXPECT_EQ(analytics->Named("Data loaded").size(), 2u);

  hub.CastServerConnect("success");
  hub.CastServerConnect("success");
  hub.CastServerLogin("success");
  auto connects = analytics->Named("Server connect");
  auto logins = analytics->Named("Server login");
  ASSERT_EQ(connects.size(), 2u);
  EXPECT_EQ(Text(connects[0], "type"), "onstart");
  EXPECT_EQ(Text(connects[1], "type"), "reconnect");
  ASSERT_EQ(logins.size(), 1u);
  EXPECT_EQ(Text(logins[0], "type"), "onstart") << "logins count on their own";
  EXPECT_EQ(logins[0].properties.front().first, "result");
}

TEST_F(AnalyticCoreTest, CommonPropertiesFollowTheSettingsAndTheAttributes) {
  // The attributes come through the main facade, from the character service.
  auto character = std::make_shared<testing::FakeCharacterService>();
  core::DIService registry;
  registry.RegisterInstance<ICharacterService>(character);
  registry.Register<core::MainController>();
  auto container = registry.GenerateContainer();
  // The provider wraps the finished container, so it can be registered only after
  // GenerateContainer; resolving MainController then puts the facade in place for the hub.
  registry.RegisterInstance<core::IServiceProvider>(std::make_shared<core::ServiceProvider>(*container));
  container->Resolve<core::MainController>();

  AnalyticCore& hub = Hub();
  hub.CastAppReady();
  auto ready = analytics->Named("App ready");
  ASSERT_EQ(ready.size(), 1u);
  EXPECT_EQ(ready[0].Find("energy"), nullptr) << "no attributes yet";

  auto attrs = std::make_shared<server_api::UserAttributes>();
  attrs->SetEnergy(9);
  attrs->SetHardMoney(5);
  character->attrs = attrs;
  core::PlayerPrefsHelper::SetInt("day", 4);
  hub.appTime = 7.126f;
  hub.CastMMStart(12);
  auto starts = analytics->Named("Matchmaking start");
  ASSERT_EQ(starts.size(), 1u);
  const auto& e = starts[0];
  EXPECT_EQ(e.properties.front().first, "track");
  EXPECT_EQ(std::get<std::int64_t>(*e.Find("day")), 4);
  // 7.126 s is rounded to two decimals as a double; a rounded float widened later would miss this
  // comparison.
  EXPECT_DOUBLE_EQ(std::get<double>(*e.Find("appTime")), 7.13);
  EXPECT_EQ(std::get<std::int64_t>(*e.Find("energy")), 9);
  EXPECT_EQ(std::get<std::int64_t>(*e.Find("currentHardMoney")), 5);
  EXPECT_EQ(Text(e, "installDate"), "n/a");
  container->ReleaseAll();
}

TEST_F(AnalyticCoreTest, FrameRateIsCountedInThirdsOfASecond) {
  AnalyticCore& hub = Hub();
  driver.Frames(120);
  // 120 frames in 2 s are 20 frames in each third of a second, and 20 * 3 = 60.
  EXPECT_FLOAT_EQ(hub.fps, 60.0f);
  EXPECT_NEAR(hub.appTime, 2.0f, 0.05f);
}

}  // namespace
}  // namespace services

namespace services {
namespace {

class Failing : public platform::engine::Component {
 protected:
  void Update() override { throw std::runtime_error("wheel fell off"); }
};

TEST_F(AnalyticCoreTest, FailuresTheEngineCatchesGoOutAsErrors) {
  // The hub has to be up before the component throws, or nothing would turn the engine's caught
  // exception into an event.
  AnalyticCore::Instance();
  platform::engine::LogCapture log;
  auto* go = platform::engine::GameObject::Create("failing");
  go->AddComponent<Failing>();
  driver.Frame();
  auto errors = analytics->Named("Error");
  ASSERT_GE(errors.size(), 1u);
  EXPECT_NE(Text(errors[0], "logh").find("wheel fell off"), std::string::npos);
  EXPECT_EQ(Text(errors[0], "type"), "Exception");
  // Failing throws on each update, so it is removed and a frame run before the fixture is taken
  // down.
  platform::engine::Object::Destroy(go);
  driver.Frame();
}

}  // namespace
}  // namespace services
