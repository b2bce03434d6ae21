#pragma once

#include <array>
#include <memory>
#include <vector>

#include "interfaces/core/i_disposable.h"
#include "interfaces/services/records_fwd.h"

namespace services {

// The player's server-side profile: attributes, variables, cars, chests,
// levels, VIP time and social login.
class ICharacterService : public core::IDisposable {
 public:

  // The game variables; null until "vars.getAll" is answered.
  virtual std::shared_ptr<server_api::TrelkApiModuleVars> Vars() const = 0;
  // The player's attributes; null until "attr.getAll" is answered.
  virtual std::shared_ptr<server_api::UserAttributes> AllAttrs() const = 0;
  virtual std::vector<std::shared_ptr<server_api::ChestItem>> Chests() const = 0;
  virtual std::vector<std::shared_ptr<server_api::CarItem>> UserCars() const = 0;
  virtual std::vector<std::shared_ptr<server_api::BlueprintItem>> UserBlueprints() const = 0;
  virtual std::vector<std::shared_ptr<server_api::MaterialItem>> UserMaterials() const = 0;
  // Null when the "facebook" attribute is empty and after FacebookLogout.
  virtual std::shared_ptr<server_client::SocialUserProfile> FacebookProfile() const = 0;

  virtual void BuildExpTable() = 0;
  virtual int VipTimeLeft() const = 0;
  virtual int ExperienceForLevel() const = 0;
  virtual void SetExperienceForLevel(int value) = 0;
  virtual std::vector<int> ExpTable() const = 0;
  // {level, threshold of the next level}.
  virtual std::array<int, 2> CalculateLevel(int exp) = 0;
  virtual float GetProgressToLevel(int level, int exp) = 0;
  virtual void GetAllUserAttrs(bool updateUi) = 0;
  // Starts the profile chain: variables, then logic trees and attributes,
  // then cars and chests.
  virtual void GetVars() = 0;
  virtual void GetLogic() = 0;
  virtual bool MainSceneCanBeLoaded() const = 0;
  virtual void FacebookInit() = 0;
  virtual void FacebookLogout() = 0;
};

}  // namespace services
