#pragma once

// Small stand-ins of the services' neighbours, recording what they are asked.

#include <optional>
#include <string>

#include "services/i_character_service.h"
#include "services/i_server_service.h"

namespace services::testing {

class FakeServerService : public IServerService {
 public:
  std::int64_t UnixEpoch() const override { return 0; }
  bool IsReconnect() const override { return false; }
  void SetIsReconnect(bool) override {}
  std::optional<std::string> ConnectionID() const override { return connectionId; }
  void ShowDisconnectPopup() override { ++popups; }
  void Dispose() override {}

  std::optional<std::string> connectionId;
  int popups = 0;
};

class FakeCharacterService : public ICharacterService {
 public:
  std::shared_ptr<server_api::TrelkApiModuleVars> Vars() const override { return nullptr; }
  std::shared_ptr<server_api::UserAttributes> AllAttrs() const override { return nullptr; }
  std::vector<std::shared_ptr<server_api::ChestItem>> Chests() const override { return {}; }
  std::vector<std::shared_ptr<server_api::CarItem>> UserCars() const override { return {}; }
  std::vector<std::shared_ptr<server_api::BlueprintItem>> UserBlueprints() const override { return {}; }
  std::vector<std::shared_ptr<server_api::MaterialItem>> UserMaterials() const override { return {}; }
  std::shared_ptr<server_client::SocialUserProfile> FacebookProfile() const override { return nullptr; }
  void BuildExpTable() override {}
  int VipTimeLeft() const override { return 0; }
  int ExperienceForLevel() const override { return 0; }
  void SetExperienceForLevel(int) override {}
  std::vector<int> ExpTable() const override { return {}; }
  std::array<int, 2> CalculateLevel(int) override { return {0, 0}; }
  float GetProgressToLevel(int, int) override { return 0; }
  void GetAllUserAttrs(bool) override {}
  void GetVars() override { ++getVars; }
  void GetLogic() override {}
  bool MainSceneCanBeLoaded() const override { return false; }
  void FacebookInit() override {}
  void FacebookLogout() override {}
  void Dispose() override {}

  int getVars = 0;
};

}  // namespace services::testing
