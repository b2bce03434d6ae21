/*
 * Declares the service that caches the server's answers about the player and derives levels, VIP
 * time and the start gate from them. Getters read the cache and send nothing; the Get methods that
 * return void send requests, and their answers replace the cached values later. Until the first
 * answer the pointers are null and the lists empty, so callers wait for the matching event. The
 * static level functions work on any table passed in, while the member overloads use the cached
 * one.
 */
#pragma once

#include <array>
#include <functional>
#include <map>
#include <optional>
#include <memory>
#include <string>
#include <vector>

#include "interfaces/ui/popups/i_popup_service.h"
#include "interfaces/core/inject.h"
#include "core/lazy_service.h"
#include "platform/engine/event.h"
#include "platform/engine/subscriptions.h"
#include "server_api/blueprint_item.h"
#include "server_api/car_item.h"
#include "server_api/chest_item.h"
#include "server_api/material_item.h"
#include "server_api/trelk_table_experience_item.h"
#include "server_api/user_attributes.h"
#include "server_api/user_logic_tree.h"
#include "interfaces/services/i_character_service.h"
#include "interfaces/services/i_notifications_service.h"
#include "services/server_module.h"

namespace server_client {
// A forward declaration is enough, since this header only names the type inside shared pointers.
class BindProvider;
}

namespace services {

// The player's server-side profile for the run: after each login the chain
// of variables, logic trees and attributes, cars and chests; each answer is
// stored, announced and counted towards the start gate, which raises
// "OnDataHasLoaded" and loads the menu once per visit of the start scene.
// Survives soft restarts. Main thread only.
class CharacterService : public ICharacterService, public ServerModule {
 public:
  using Dependencies = core::Inject<core::LazyService<INotificationsService>, ui::popups::IPopupService>;
  using ExperienceRows = std::map<std::int32_t, std::shared_ptr<const server_api::TrelkTableExperienceItem>>;

  // `tablesLoaded` tells whether the design tables are loaded; unset, the
  // game's own (TrelkApi's) are asked.
  CharacterService(std::shared_ptr<core::LazyService<INotificationsService>> notifications,
                   std::shared_ptr<ui::popups::IPopupService> popupService,
                   std::function<bool()> tablesLoaded = {});
  ~CharacterService() override;

  // The level arithmetic over a threshold table.
  static std::vector<int> ExpTableFrom(const ExperienceRows& rows);
  // Entry 0 is the level, counted from 1; entry 1 is the experience at which the next level
  // begins.
  static std::array<int, 2> CalculateLevel(const std::vector<int>& table, int exp);
  // Returns 0 for a negative level and from the table's last index upwards.
  static float GetProgressToLevel(const std::vector<int>& table, int level, int exp);

  std::shared_ptr<server_api::TrelkApiModuleVars> Vars() const override { return _vars; }
  std::shared_ptr<server_api::UserAttributes> AllAttrs() const override { return _allAttrs; }
  // This and the next three getters copy the list but share the items. A caller's copy does not
  // follow later refreshes.
  std::vector<std::shared_ptr<server_api::ChestItem>> Chests() const override { return _chests; }
  std::vector<std::shared_ptr<server_api::CarItem>> UserCars() const override { return _userCars; }
  std::vector<std::shared_ptr<server_api::BlueprintItem>> UserBlueprints() const override { return _userBlueprints; }
  std::vector<std::shared_ptr<server_api::MaterialItem>> UserMaterials() const override { return _userMaterials; }
  std::shared_ptr<server_client::SocialUserProfile> FacebookProfile() const override { return _facebookProfile; }
  // Refers to the member itself, so its contents change with the next successful GetLogic.
  const std::vector<server_api::UserLogicTree>& Logic() const { return _logic; }

  void BuildExpTable() override;
  // Seconds left when the attributes last arrived; it does not count down by itself. A start one
  // day ago with three VIP days gives 172800, and an expired VIP gives a negative number.
  int VipTimeLeft() const override { return _vipTimeLeft; }
  int ExperienceForLevel() const override { return _experienceForLevel; }
  // Holds only until the next attributes answer, which computes the value afresh.
  void SetExperienceForLevel(int value) override { _experienceForLevel = value; }
  std::vector<int> ExpTable() const override { return _expTable; }
  std::array<int, 2> CalculateLevel(int exp) override;
  float GetProgressToLevel(int level, int exp) override;
  // The argument has no effect in this implementation.
  void GetAllUserAttrs(bool updateUi) override;
  void GetVars() override;
  void GetLogic() override;
  void LogicIncVar(const std::string& incName, int treeID);
  // The three flags are never cleared, so after the first full load this stays true for the
  // object's life.
  bool MainSceneCanBeLoaded() const override { return _userDataLoaded && _carDataLoaded && _chestDataLoaded; }
  void FacebookInit() override;
  void FacebookLogout() override;
  // The stored social profile's full JSON text, or nullopt; empty text clears it.
  std::optional<std::string> FacebookProfileData() const;
  // Text that cannot be parsed is logged and leaves no profile instead of throwing.
  void SetFacebookProfileData(const std::string& text);
  // The raw setting of the one-time social-login reward.
  static constexpr const char* kFbRewardKey = "FbReward";
  void Dispose() override;

  void ProcessTrelkMessage(const std::string& messageType, const std::string& errorCode,
                           const server_client::TrelkObjectPtr& data, int requestID) override;

 private:
  void OnSceneLoaded(int index);
  void CheckFacebook();
  void RunFacebookCheck();
  void OnFacebookInitialized();
  void GetLoginFBReward();
  void OnAccountBindingCollision(const std::shared_ptr<server_client::BindProvider>& provider,
                                 const std::string& userName);
  // Called from the constructor and again from CheckFacebook.
  void HookBindingCollision();
  void OnSceneUnloaded(int) {}
  void OnGetAllVars();
  void OnGetAllAttributes(const std::shared_ptr<server_api::UserAttributes>& attrs);
  void GetCars();
  void GetChests();
  void TryRunMainScene();
  void SetDaysFromStart();
  void HandleMessage(const std::string& messageType, const std::string& errorCode,
                     const server_client::TrelkObject& data);
  // Defined in the source file, the only place that uses it.
  template <class F>
  auto Guarded(F f);

  std::shared_ptr<core::LazyService<INotificationsService>> _notifications;
  std::shared_ptr<ui::popups::IPopupService> _popupService;
  // Asked last in the start gate, after the cheaper conditions.
  std::function<bool()> _tablesLoaded;
  std::shared_ptr<server_api::TrelkApiModuleVars> _vars;
  std::shared_ptr<server_api::UserAttributes> _allAttrs;
  std::vector<std::shared_ptr<server_api::BlueprintItem>> _userBlueprints;
  std::vector<std::shared_ptr<server_api::MaterialItem>> _userMaterials;
  std::vector<std::shared_ptr<server_api::CarItem>> _userCars;
  std::vector<std::shared_ptr<server_api::ChestItem>> _chests;
  std::vector<server_api::UserLogicTree> _logic;
  std::shared_ptr<server_client::SocialUserProfile> _facebookProfile;
  int _vipTimeLeft = 0;
  int _experienceForLevel = 0;
  // Empty means not built yet; the level methods then build it on demand.
  std::vector<int> _expTable;
  bool _userDataLoaded = false, _carDataLoaded = false, _chestDataLoaded = false;
  // Set when the main scene starts loading and cleared when the scene with index 0 is loaded.
  bool _mainSceneLoadingStarted = false;
  bool _daysSetted = false;
  platform::engine::ScopedConnection _bindingCollision;
  // True while a reward request is in flight; the stored setting takes over once it is granted.
  bool _fbRewardPending = false;
  // Cell shared with the guarded callbacks, which hold it weakly. It contains `this` until the
  // destructor sets it to null.
  std::shared_ptr<CharacterService*> self_;
  // Holds the three event listeners, which use plain `this` and not the guard. Declared last, it
  // is destroyed before the members they work on.
  platform::engine::Subscriptions subscriptions_;
};

}  // namespace services
