#pragma once

#include <array>
#include <memory>
#include <string_view>
#include <vector>

#include "interfaces/core/i_disposable.h"
#include "core/i_service_provider.h"
#include "interfaces/core/inject.h"
#include "interfaces/services/i_character_service.h"
#include "interfaces/services/leaderboard_period.h"
#include "interfaces/services/records_fwd.h"
#include "interfaces/ui/popups/popup_model.h"

namespace core {

// The player's profile data, levels, leaderboards and the main-scene popup
// queue for scene components. Each call resolves its service anew and
// forwards to it; a service the container cannot give is logged and the
// call answers empty.
class MainController : public IDisposable {
 public:
  using Dependencies = Inject<IServiceProvider>;
  explicit MainController(std::shared_ptr<IServiceProvider> serviceProvider);
  ~MainController() override;

  // The live facade; nullptr before start-up and after shut-down.
  static MainController* Instance();

  std::vector<int> ChestsTime();
  // Never null: an empty object until the first answer (or without the
  // service). A template so that only callers, which know the record,
  // need its definition.
  template <class Attrs = server_api::UserAttributes>
  std::shared_ptr<Attrs> AllAttrs() {
    if (auto character = CharacterService("AllAttrs"))
      if (auto attrs = character->AllAttrs()) return attrs;
    // A stand-in: what is set on it stays here and never reaches the server.
    auto standIn = std::make_shared<Attrs>();
    if constexpr (requires { standIn->MarkStandIn(); }) standIn->MarkStandIn();
    return standIn;
  }
  // False until the character service holds the player's attributes.
  bool HasAllAttrs();
  std::vector<std::shared_ptr<server_api::CarItem>> UserCars();
  std::vector<std::shared_ptr<server_api::ChestItem>> Chests();
  std::vector<std::shared_ptr<server_api::BlueprintItem>> UserBlueprints();
  std::vector<std::shared_ptr<server_api::MaterialItem>> UserMaterials();
  // Never null, like AllAttrs.
  template <class Module = server_api::TrelkApiModuleVars>
  std::shared_ptr<Module> Vars() {
    if (auto character = CharacterService("Vars"))
      if (auto vars = character->Vars()) return vars;
    return std::make_shared<Module>();
  }
  std::vector<int> ExpTable();
  int VipTimeLeft();
  int ExperienceForLevel();
  bool IsChestPopupOpened();
  bool MainSceneCanBeLoaded();
  std::shared_ptr<server_client::SocialUserProfile> FacebookProfile();
  void BuildExpTable();
  void GetAllUserAttrs(bool updateUi = false);
  // {level, threshold of the next level}.
  std::array<int, 2> CalculateLevel(int exp);
  float GetProgressToLevel(int level, int exp);
  void LockPopupQueue();
  void UnlockPopupQueue();
  void AddPopupToQueue(ui::popups::PopupModel popup);
  void LoadTable(services::LeaderboardPeriod period);
  void LoadPreviousTable(services::LeaderboardPeriod period);
  std::shared_ptr<services::Leaderdoard> GetLeaderboard(services::LeaderboardPeriod period);
  std::shared_ptr<services::Leaderdoard> GetPreviousLeaderboard(services::LeaderboardPeriod period);

  void Dispose() override;

 private:
  std::shared_ptr<services::ICharacterService> CharacterService(std::string_view operation);

  std::shared_ptr<IServiceProvider> _serviceProvider;
};

}  // namespace core
