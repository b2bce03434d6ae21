/*
 * Answers the menu's calls from public fields that a test fills in, and keeps the calls worth
 * checking in lists and counters. Showing or queueing a popup stores its type and arguments and
 * opens nothing; Count then finds the entries by comparing type tokens. Calls that these tests do
 * not depend on do nothing or return null, empty or fixed values. The lists are not emptied here,
 * so a test that needs a fresh count clears them itself.
 */
#pragma once

// Scripted stand-ins of what the menu calls: the character, garage and popup
// services, the popup queue and the connection-lost popup.

#include <any>
#include <array>
#include <memory>
#include <string>
#include <vector>

#include "interfaces/core/type_token.h"
#include "interfaces/services/i_character_service.h"
#include "interfaces/services/i_garage_service.h"
#include "interfaces/services/i_leaderboard_service.h"
#include "services/leaderdoard.h"
#include "interfaces/ui/popups/disconnect_popup_data.h"
#include "interfaces/ui/popups/i_main_scene_popup_service.h"
#include "interfaces/ui/popups/i_popup.h"
#include "interfaces/ui/popups/i_popup_service.h"
#include "server_api/trelk_api_module_vars.h"
#include "server_api/user_attributes.h"
#include "services/car_data.h"

namespace menu_test {

class FakeCharacterService : public services::ICharacterService {
 public:
  std::shared_ptr<server_api::UserAttributes> attrs;  // null until the test sets it
  int vipTimeLeft = 0;
  // One entry for each call, holding its updateUi argument, so a test can check both how often and
  // how the refresh was requested.
  std::vector<bool> getAllUserAttrs;
  int logouts = 0;

  std::shared_ptr<server_api::TrelkApiModuleVars> Vars() const override { return nullptr; }
  std::shared_ptr<server_api::UserAttributes> AllAttrs() const override { return attrs; }
  std::vector<std::shared_ptr<server_api::ChestItem>> Chests() const override { return {}; }
  std::vector<std::shared_ptr<server_api::CarItem>> UserCars() const override { return {}; }
  std::vector<std::shared_ptr<server_api::BlueprintItem>> UserBlueprints() const override { return {}; }
  std::vector<std::shared_ptr<server_api::MaterialItem>> UserMaterials() const override { return {}; }
  std::shared_ptr<server_client::SocialUserProfile> FacebookProfile() const override { return nullptr; }
  void BuildExpTable() override {}
  int VipTimeLeft() const override { return vipTimeLeft; }
  int ExperienceForLevel() const override { return 0; }
  void SetExperienceForLevel(int) override {}
  std::vector<int> expTable;  // entry i: the experience of level i + 1
  std::vector<int> ExpTable() const override { return expTable; }
  // Returns the level and the experience at which the next one starts. With expTable {0, 100, 300}
  // and exp 150, entry 1 (100) is reached and entry 2 (300) is not, which gives {2, 300}. At 400
  // the table ends and the result is {3, 0}; an empty table gives {1, 0}.
  std::array<int, 2> CalculateLevel(int exp) override {
    int level = 1;
    while (level < static_cast<int>(expTable.size()) && expTable[level] <= exp) ++level;
    return {level, level < static_cast<int>(expTable.size()) ? expTable[level] : 0};
  }
  float GetProgressToLevel(int, int) override { return 0; }
  void GetAllUserAttrs(bool updateUi) override { getAllUserAttrs.push_back(updateUi); }
  void GetVars() override {}
  void GetLogic() override {}
  bool MainSceneCanBeLoaded() const override { return true; }
  void FacebookInit() override {}
  void FacebookLogout() override { ++logouts; }
  void Dispose() override {}

  // Creates the attributes on first use. From then on AllAttrs stops returning null, so even a
  // bare call changes what the menu sees.
  server_api::UserAttributes& Attrs() {
    if (!attrs) attrs = std::make_shared<server_api::UserAttributes>();
    return *attrs;
  }
};

class FakeGarageService : public services::IGarageService {
 public:
  std::vector<std::shared_ptr<ui::menus::CarData>> cars;
  int selected = 0;  // index into cars
  std::shared_ptr<ui::menus::CarData> GetSelectedCarData() override {
    // An index outside the list gives null, which is how a test plays a garage without a selected
    // car.
    return selected >= 0 && selected < static_cast<int>(cars.size()) ? cars[selected] : nullptr;
  }
  // Takes the first car instead of a random one, so that results can be repeated.
  std::string GetRandomCarName() override { return cars.empty() ? "" : cars[0]->stringId; }
  std::shared_ptr<ui::menus::CarData> GetCarDataById(int id) override {
    for (auto& c : cars)
      if (c->id == id) return c;
    return nullptr;
  }
  std::vector<std::shared_ptr<ui::menus::CarData>> CarData() const override { return cars; }
  void Dispose() override {}
};

class FakeLeaderboardService : public services::ILeaderboardService {
 public:
  // Indexed by the numeric value of the period, which must be 0 to 2. Entries start as null,
  // meaning that no table is loaded.
  std::array<std::shared_ptr<services::Leaderdoard>, 3> boards{};
  std::vector<int> loads;
  void LoadTable(services::LeaderboardPeriod period) override { loads.push_back(static_cast<int>(period)); }
  void LoadPreviousTable(services::LeaderboardPeriod) override {}
  std::shared_ptr<services::Leaderdoard> GetLeaderboard(services::LeaderboardPeriod period) override {
    return boards[static_cast<int>(period)];
  }
  std::shared_ptr<services::Leaderdoard> GetPreviousLeaderboard(services::LeaderboardPeriod) override {
    return nullptr;
  }
  void Dispose() override {}
};

// A popup that reads as open while `open` is set.
class FakePopup : public ui::popups::IPopup {
 public:
  // Not owned: it points to an object of the running scene and must not be used after that object
  // is gone.
  platform::engine::GameObject* open = nullptr;
  platform::engine::GameObject* Popup() const override { return open; }
  void HidePopup() override { open = nullptr; }
  void ShowPopup(const ui::popups::PopupArgs&) override {}
  void Dispose() override {}
};

struct ShownPopup {
  core::TypeToken type;
  ui::popups::PopupArgs args;
};

class FakePopupService : public ui::popups::IPopupService {
 public:
  // A history and not the current state: HidePopup does nothing, so an entry stays after the popup
  // would have closed.
  std::vector<ShownPopup> shown;
  std::vector<std::pair<core::TypeToken, std::shared_ptr<FakePopup>>> popups;

  // Overriding one overload hides the base's others of that name, here and for GetPopup. The using
  // lines further down make them callable again.
  void ShowPopup(core::TypeToken type, const ui::popups::PopupArgs& args) override { shown.push_back({type, args}); }
  void HidePopup(core::TypeToken) override {}
  // Returns the first entry of that type, or null, which a caller sees as no such popup.
  std::shared_ptr<ui::popups::IPopup> GetPopup(core::TypeToken type) override {
    for (auto& [t, p] : popups)
      if (t == type) return p;
    return nullptr;
  }
  // Key is the popup's interface, and its token must equal the one the caller passed; a derived
  // type would not match.
  template <class Key>
  int Count() const {
    int n = 0;
    for (const auto& s : shown) n += s.type == core::TypeToken::Of<Key>();
    return n;
  }
  using ui::popups::IPopupService::GetPopup;
  using ui::popups::IPopupService::ShowPopup;
  void Dispose() override {}
};

class FakePopupQueue : public ui::popups::IMainScenePopupService {
 public:
  std::vector<ui::popups::PopupModel> queued;
  // Counted separately and with no effect on the list: popups are still added while the queue is
  // locked.
  int locks = 0, unlocks = 0;
  void LockPopupQueue() override { ++locks; }
  void UnlockPopupQueue() override { ++unlocks; }
  void AddPopupToQueue(ui::popups::PopupModel popup) override { queued.push_back(std::move(popup)); }
  // Goes to the front, so of two high-priority popups the later one comes first. The last entry is
  // therefore the newest only if it was added the normal way.
  void AddPopupToQueueHighPriority(ui::popups::PopupModel popup) override {
    queued.insert(queued.begin(), std::move(popup));
  }
  template <class Key>
  int Count() const {
    int n = 0;
    for (const auto& q : queued) n += q.popupType == core::TypeToken::Of<Key>();
    return n;
  }
  void Dispose() override {}
};

// Keeps every cast; the test presses the popup's button by running its action.
class FakeDisconnectCaster : public ui::popups::IDisconnectPopupCaster {
 public:
  // Stored as copies, so the button's callback can still be run long after the cast has returned.
  std::vector<ui::popups::DisconnectPopupData> casts;
  // Reports success each time and ignores the float argument, so the caller never takes a failure
  // path here.
  ui::popups::ErrorType CastDisconnectPopup(const ui::popups::DisconnectPopupData& data, float) override {
    casts.push_back(data);
    return ui::popups::ErrorType::OK;
  }
};

}  // namespace menu_test
