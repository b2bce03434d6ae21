// The project's installer hands the one `Settings` asset to every loader and
// race component that asks for it; the realtime pool that was never filled in
// refuses both operations.

#include <gtest/gtest.h>

#include <memory>

#include "multiplayer/development_lobby.h"
#include "multiplayer/norvan_event_controller.h"
#include "multiplayer/norvan_pool_manager.h"
#include "multiplayer/network_controller.h"
#include "multiplayer/race_loader.h"
#include "multiplayer/waiting_room_controller.h"
#include "multiplayer/so_installer.h"
#include "multiplayer/tutorial_race_loader.h"
#include "platform/engine/game_object.h"
#include "platform/engine/log.h"
#include "platform/realtime/realtime_client.h"
#include "services/settings.h"
#include "support/engine_driver.h"

namespace {

namespace en = platform::engine;
namespace rt = platform::realtime;

// Components on three separate objects are injected from one container, and each must end up with
// the same Settings instance. The objects stay inactive during injection, so the references are in
// place before anything starts. Only the tutorial loader is then activated, and the flag it sets
// is read back through the race component's pointer to show that both really share one object. The
// tests after it cover an installer with no asset, which leaves existing wiring alone, and a pool
// whose two operations throw.
TEST(SOInstaller, EverySettingsReferenceGetsTheOneAssetAcrossScenes) {
  test_support::EngineDriver driver;
  services::Settings asset;
  // A second instance that plays the scene's own settings, so that a replaced pointer can be told
  // from one left alone.
  services::Settings sceneOwn;
  en::DiContext context;
  context.AddInstaller(std::make_shared<multiplayer::SOInstaller>(&asset));

  // The loader scene.
  auto client = rt::CreateClient(nullptr);
  auto* loaderGo = en::GameObject::Create("TutorialRaceLoader");
  loaderGo->SetActive(false);
  auto* tutorial = loaderGo->AddComponent<multiplayer::TutorialRaceLoader>();
  tutorial->client = client.get();
  context.InjectGameObject(loaderGo);
  // Never started here: only their references are looked at.
  auto* othersGo = en::GameObject::Create("Others");
  othersGo->SetActive(false);
  auto* raceLoader = othersGo->AddComponent<multiplayer::RaceLoader>();
  auto* lobby = othersGo->AddComponent<multiplayer::LobbyManager>();
  context.InjectGameObject(othersGo);
  // The race scene, wired by its builder first.
  auto* eventsGo = en::GameObject::Create("NorvanEventController");
  eventsGo->SetActive(false);
  auto* events = eventsGo->AddComponent<multiplayer::NorvanEventController>();
  events->_settings = &sceneOwn;
  context.InjectGameObject(eventsGo);

  EXPECT_EQ(tutorial->_settings, &asset);
  // The race loader keeps its settings inside its session, so injection has to reach into that
  // member.
  EXPECT_EQ(raceLoader->session.settings, &asset);
  EXPECT_EQ(lobby->_settings, &asset);
  EXPECT_EQ(events->_settings, &asset) << "the binding wins over the builder's own";

  // What the loader switches on is what the race's protocol reads.
  loaderGo->SetActive(true);
  driver.Frame();
  EXPECT_TRUE(asset.AreBotsEnabled());
  EXPECT_TRUE(events->_settings->AreBotsEnabled());
  // Had the loader or the controller kept to the scene's own instance, the flag would show up
  // here.
  EXPECT_FALSE(sceneOwn.AreBotsEnabled());
  // The components point at the client and settings declared above, so they are destroyed before
  // those locals go.
  en::Object::DestroyImmediate(loaderGo);
  en::Object::DestroyImmediate(eventsGo);
  en::Object::DestroyImmediate(othersGo);
}

TEST(SOInstaller, WithoutItsAssetItBindsNothingAndSaysSo) {
  services::Settings own;
  en::DiContext context;
  context.AddInstaller(std::make_shared<multiplayer::SOInstaller>());
  // Has to exist before Build, because the installer's error is logged while the container is
  // built.
  en::LogCapture log;
  context.Build();
  EXPECT_FALSE(context.Container().HasBinding<services::Settings>());
  EXPECT_TRUE(log.Contains(en::LogLevel::Error, "[SOInstaller]"));

  test_support::EngineDriver driver;
  auto* go = en::GameObject::Create("Lobby");
  go->SetActive(false);
  auto* lobby = go->AddComponent<multiplayer::LobbyManager>();
  lobby->_settings = &own;
  context.InjectGameObject(go);
  // With no binding, injection must leave the pointer as it was and not overwrite it with null.
  EXPECT_EQ(lobby->_settings, &own);
  en::Object::DestroyImmediate(go);
}

TEST(NorvanPoolManager, BothOperationsFailAtOnce) {
  test_support::EngineDriver driver;
  auto* go = en::GameObject::Create("Pool");
  auto* pool = go->AddComponent<multiplayer::NorvanPoolManager>();
  // Called through the interface, the way a realtime client would use a pool.
  rt::IObjectPool& asPool = *pool;
  auto* someObject = en::GameObject::Create("Car");
  EXPECT_THROW(asPool.Instantiate("NorvanPrefabs/CarVariants/Car Hatch", {}, {}), multiplayer::NotImplementedError);
  EXPECT_THROW(asPool.Destroy(someObject), multiplayer::NotImplementedError);
  // Looked up by name after the throw, so Destroy must fail before it touches the object; the test
  // then removes it itself.
  EXPECT_NE(en::GameObject::Find("Car"), nullptr) << "nothing destroyed";
  en::Object::DestroyImmediate(someObject);
  en::Object::DestroyImmediate(go);
}

}  // namespace
