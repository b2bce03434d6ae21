// The development lobby: the nickname screen and a quick start that creates
// a room when none is open.

#include <gtest/gtest.h>

#include <memory>

#include "core/event_controller.h"
#include "core/player_prefs_helper.h"
#include "multiplayer/development_lobby.h"
#include "platform/engine/game_object.h"
#include "platform/realtime/realtime_client.h"
#include "platform/realtime/room_hub.h"
#include "services/settings.h"
#include "support/engine_driver.h"

namespace {

namespace rt = platform::realtime;
namespace en = platform::engine;

TEST(DevelopmentLobby, ABlankNicknameIsResetAndTheServiceNameKept) {
  test_support::EngineDriver driver;
  auto client = rt::CreateClient(nullptr);
  client->SetNickName("before");
  services::Settings settings;
  auto* go = en::GameObject::Create("Lobby");
  // The object stays inactive while the fields are filled in, so code that runs on activation
  // already finds the client and the settings.
  go->SetActive(false);
  auto* lobby = go->AddComponent<multiplayer::LobbyManager>();
  lobby->client = client.get();
  lobby->_settings = &settings;
  go->SetActive(true);
  driver.Frame();
  EXPECT_TRUE(settings.AreBotsEnabled()) << "the toggle's state";
  struct Case {
    std::string typed, stored, service;
  };
  // Blank names store "Player" but leave the client's name alone. "Ace" comes last because it
  // replaces the "before" that the first two cases expect.
  for (const Case& c : {Case{"  \t", "Player", "before"}, Case{"", "Player", "before"}, Case{"Ace", "Ace", "Ace"}}) {
    lobby->nickname = c.typed;
    lobby->SetNickname();
    EXPECT_EQ(core::PlayerPrefsHelper::GetString("Nickname", ""), c.stored) << "'" << c.typed << "'";
    EXPECT_EQ(client->NickName(), c.service) << "'" << c.typed << "'";
  }
  en::Object::DestroyImmediate(go);
}

TEST(DevelopmentLobby, QuickStartCreatesARoomWhenNoneIsOpen) {
  test_support::EngineDriver driver;
  rt::HubOptions options;
  // The hub and the client both follow the driver's clock, so their time moves with the simulated
  // frames.
  options.clock = &driver.Clock();
  rt::RoomHub hub(options);
  rt::ClientOptions co;
  co.clock = &driver.Clock();
  auto client = rt::CreateClient(&hub, co);
  auto* go = en::GameObject::Create("Lobby");
  go->SetActive(false);
  auto* lobby = go->AddComponent<multiplayer::LobbyController>();
  lobby->client = client.get();
  lobby->_quickStartButton = en::GameObject::Create("QuickStart");
  lobby->_quickCancelButton = en::GameObject::Create("QuickCancel");
  go->SetActive(true);
  client->ConnectUsingSettings();
  // The limit of 100 frames turns a connection that never comes up into a failed check instead of
  // an endless loop.
  for (int i = 0; i < 100 && !client->IsConnectedAndReady(); ++i) driver.Frame();
  EXPECT_TRUE(lobby->_quickStartButton->ActiveSelf()) << "shown once connected";
  lobby->QuickStart();
  for (int i = 0; i < 100 && !client->InRoom(); ++i) driver.Frame();
  EXPECT_TRUE(client->InRoom());
  // A failed EXPECT does not end the test, so the room is checked again before it is dereferenced.
  if (client->CurrentRoom()) {
    // Searching backwards from position 0 can match just at the start, which makes this a prefix
    // test.
    EXPECT_EQ(client->CurrentRoom()->name.rfind("Room", 0), 0u);
  }
  EXPECT_EQ(lobby->roomTries, 0) << "reset once in";
  EXPECT_TRUE(lobby->_quickCancelButton->ActiveSelf());
  // The lobby holds a raw pointer to the client, so it goes first. The client goes next, while the
  // hub it was created with still exists.
  en::Object::DestroyImmediate(go);
  client.reset();
  core::EventController::RemoveAll();
}

}  // namespace
