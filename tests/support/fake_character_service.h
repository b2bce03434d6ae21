/*
 * Stands in for the character service in tests that need only its answers: public fields feed some
 * getters, two requests are recorded, and the rest return empty values or do nothing.
 */
#pragma once

// A character service answering from what the test sets, recording what it is asked.

#include <array>
#include <memory>
#include <vector>

#include "interfaces/services/i_character_service.h"

namespace test_support {

class FakeCharacterService : public services::ICharacterService {
 public:
  // While null, AllAttrs() returns null as well, so code that reads attributes needs this set
  // first.
  std::shared_ptr<server_api::UserAttributes> attrs;  // null until the test sets it
  std::vector<std::shared_ptr<server_api::ChestItem>> chests;
  int vipTimeLeft = 0;
  std::shared_ptr<server_client::SocialUserProfile> profile;  // none unless the test sets one
  // One entry per call in call order, so the size is the number of requests.
  std::vector<bool> getAllUserAttrs;  // the updateUi flag of each request
  int getVars = 0;

  std::shared_ptr<server_api::TrelkApiModuleVars> Vars() const override { return nullptr; }
  std::shared_ptr<server_api::UserAttributes> AllAttrs() const override { return attrs; }
  std::vector<std::shared_ptr<server_api::ChestItem>> Chests() const override { return chests; }
  std::vector<std::shared_ptr<server_api::CarItem>> UserCars() const override { return {}; }
  std::vector<std::shared_ptr<server_api::BlueprintItem>> UserBlueprints() const override { return {}; }
  std::vector<std::shared_ptr<server_api::MaterialItem>> UserMaterials() const override { return {}; }
  std::shared_ptr<server_client::SocialUserProfile> FacebookProfile() const override { return profile; }
  void BuildExpTable() override {}
  int VipTimeLeft() const override { return vipTimeLeft; }
  int ExperienceForLevel() const override { return 0; }
  void SetExperienceForLevel(int) override {}
  std::vector<int> ExpTable() const override { return {}; }
  // A fixed {0, 0} whatever the experience, so level arithmetic cannot be tested through this
  // fake.
  std::array<int, 2> CalculateLevel(int) override { return {0, 0}; }
  float GetProgressToLevel(int, int) override { return 0; }
  // Only records the call: `attrs` stays as it was and no update follows.
  void GetAllUserAttrs(bool updateUi) override { getAllUserAttrs.push_back(updateUi); }
  void GetVars() override { ++getVars; }
  void GetLogic() override {}
  bool MainSceneCanBeLoaded() const override { return false; }
  void FacebookInit() override {}
  void FacebookLogout() override {}
  void Dispose() override {}
};

}  // namespace test_support
