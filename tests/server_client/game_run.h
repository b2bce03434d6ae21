#pragma once

// Steps the account tests share: starting one run of the game over a
// persistent folder, storing an account's pair, logging in on loopback.

#include <memory>
#include <string>

#include <gtest/gtest.h>

#include "server_client/trelk_auth_communicator.h"
#include "server_client/trelk_communicator.h"
#include "server_client/trelk_config.h"
#include "server_client/trelk_prefs.h"
#include "support/engine_driver.h"
#include "support/game_server_peer.h"

namespace test_support {

// An engine whose persistent data lives in `folder`, the app info read and
// the communicator made; the communicator never reconnects on its own, so a
// test sees every connection it asks for and no other. Null: no communicator.
inline server_client::TrelkCommunicator* StartGameRun(const TempFolder& folder,
                                                      std::unique_ptr<EngineDriver>& driver) {
  platform::engine::EngineConfig config;
  config.persistentDataPath = folder.Path();
  driver = std::make_unique<EngineDriver>(config);
  server_client::TrelkConfig::InitAppInfo();
  server_client::TrelkCommunicator* communicator = server_client::TrelkCommunicator::Instance();
  if (communicator) communicator->RestoreConnectionAttempts = 0;
  return communicator;
}

// Stores an account's pair as a past login would have.
inline void StorePair(const std::string& uid, const std::string& key) {
  ASSERT_TRUE(server_client::TrelkPrefs::SetString(server_client::TrelkPrefs::AUTH_UID, uid));
  ASSERT_TRUE(server_client::TrelkPrefs::SetString(server_client::TrelkPrefs::AUTH_KEY, key));
}

// Starts the communicator with automatic login and waits for the login.
inline void StartAndLogIn(EngineDriver& driver, server_client::TrelkCommunicator& communicator,
                          server_client::TrelkAuthCommunicator& auth) {
  communicator.StartCommunicator(true);
  ASSERT_TRUE(PumpUntil(driver, [&] { return communicator.LoggedIn() && auth.UserID() != 0; }));
}

}  // namespace test_support
