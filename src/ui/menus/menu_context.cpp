/*
 * Connects the menu to the running game and shares that connection among its components.
 * MenuSources::Game fills in callbacks that look up the game's singletons at each call, so a
 * context may be created before the tables or the login are ready. MenuContext's accessors forward
 * to them, and HandInMenuContext gives a whole object tree one shared context in place of the
 * private ones made on first use.
 */
#include "ui/menus/menu_context.h"

#include "core/main_controller.h"
#include "platform/engine/game_object.h"
#include "platform/engine/random.h"
#include "platform/sdk/social_login_sdk.h"
#include "race/track_visual_controller.h"
#include "server_api/trelk_api.h"
#include "server_api/trelk_tables.h"
#include "server_api/user_attributes.h"
#include "server_client/trelk_auth_communicator.h"
#include "server_client/trelk_communicator.h"

namespace ui::menus {

namespace pe = platform::engine;

MenuSources MenuSources::Game() {
  MenuSources s;
  s.experienceRows = [] {
    std::vector<ExperienceRow> rows;
    const auto& tables = server_api::TrelkApi::Tables();
    if (!tables) return rows;
    // Ids are probed upwards from 1 and the first missing one ends the list: with rows 1, 2 and 4
    // the result holds 1 and 2. The table must be numbered without gaps.
    for (std::int32_t k = 1;; ++k) {
      auto row = tables->Experience.Get(k);
      if (!row) break;
      rows.push_back({k, row->rewardType, row->reward1ID, row->reward2ID});
    }
    return rows;
  };
  s.carRows = [] {
    std::vector<CarRow> rows;
    const auto& tables = server_api::TrelkApi::Tables();
    if (!tables) return rows;
    // Walks the items as stored, so gaps in the car ids do not matter here.
    for (const auto& [id, row] : tables->Cars.Items())
      if (row) rows.push_back({id, row->color, row->sortID, row->groupID, row->name, row->stringID});
    return rows;
  };
  s.tablesLoaded = &server_api::TrelkApi::TablesLoaded;
  s.hasAttrs = [] {
    auto* main = core::MainController::Instance();
    return main && main->HasAllAttrs();
  };
  s.playerLevel = [] {
    auto* main = core::MainController::Instance();
    return main ? main->AllAttrs()->level() : 0;
  };
  // An empty range gives 0 without reaching Range, so a caller must check for an empty list before
  // using the result as an index.
  s.random = [](int n) { return n <= 0 ? 0 : pe::Random::Range(0, n); };
  s.selfId = []() -> std::int32_t {
    if (!server_client::TrelkCommunicator::InstanceInitialized()) return 0;
    return server_client::TrelkCommunicator::Instance()->Auth().UserID();
  };
  s.connected = [] {
    return server_client::TrelkCommunicator::InstanceInitialized() &&
           server_client::TrelkCommunicator::Instance()->Connected();
  };
  // The return type is spelled out because nullopt and bool would not deduce to one type.
  s.socialLoggedIn = []() -> std::optional<bool> {
    auto& sdk = platform::sdk::SocialLoginSdk::Instance();
    if (!sdk.IsInitialized()) return std::nullopt;
    return sdk.IsLoggedIn();
  };
  s.trackSkins = [] { return race::TrackVisualController::Current(); };
  return s;
}

std::vector<ExperienceRow> MenuContext::ExperienceRows() const {
  // Calling an empty std::function throws, hence the test here and in the accessors below.
  return sources.experienceRows ? sources.experienceRows() : std::vector<ExperienceRow>{};
}

bool MenuContext::TablesLoaded() const { return sources.tablesLoaded && sources.tablesLoaded(); }

bool MenuContext::Connected() const { return sources.connected && sources.connected(); }

std::optional<bool> MenuContext::SocialLoggedIn() const {
  return sources.socialLoggedIn ? sources.socialLoggedIn() : std::nullopt;
}

std::vector<CarRow> MenuContext::CarRows() const { return sources.carRows ? sources.carRows() : std::vector<CarRow>{}; }

bool MenuContext::HasAttrs() const { return sources.hasAttrs && sources.hasAttrs(); }

int MenuContext::PlayerLevel() const { return sources.playerLevel ? sources.playerLevel() : 0; }

int MenuContext::Random(int n) const { return sources.random ? sources.random(n) : 0; }

std::optional<std::int32_t> MenuContext::SelfId() const {
  return sources.selfId ? std::optional<std::int32_t>(sources.selfId()) : std::nullopt;
}

race::TrackVisualController* MenuContext::TrackSkins() const { return sources.trackSkins ? sources.trackSkins() : nullptr; }

const std::shared_ptr<MenuContext>& WithMenuContext::MenuContextPtr() {
  if (!context_) context_ = std::make_shared<MenuContext>();
  return context_;
}

void HandInMenuContext(pe::GameObject* root, const std::shared_ptr<MenuContext>& context) {
  if (!root) return;
  for (WithMenuContext* user : root->GetComponentsInChildren<WithMenuContext>(true)) user->SetMenuContext(context);
}

}  // namespace ui::menus
