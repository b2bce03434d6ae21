/*
 * Gives a server service with fixed answers that counts disconnect popups, and makes the shared
 * fake character service available under this namespace.
 */
#pragma once

// Small stand-ins of the services' neighbours, recording what they are asked.

#include <optional>
#include <string>

#include "services/i_server_service.h"
#include "support/fake_character_service.h"

namespace services::testing {

class FakeServerService : public IServerService {
 public:
  std::int64_t UnixEpoch() const override { return 0; }
  bool IsReconnect() const override { return false; }
  void SetIsReconnect(bool) override {}
  std::optional<std::string> ConnectionID() const override { return connectionId; }
  void ShowDisconnectPopup() override { ++popups; }
  void Dispose() override {}

  // Starts without a value, so ConnectionID reports none until a test assigns one.
  std::optional<std::string> connectionId;
  int popups = 0;
};

using FakeCharacterService = test_support::FakeCharacterService;

}  // namespace services::testing
