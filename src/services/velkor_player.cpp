#include "services/velkor_player.h"

#include "core/player_prefs_helper.h"
#include "server_api/trelk_api.h"

namespace services::Velkor {

namespace {
constexpr const char* kKey = "playerName";
}

std::string Player::Name() { return core::PlayerPrefsHelper::GetString(kKey, ""); }

void Player::SetName(const std::string& name) {
  if (Name() == name) return;
  core::PlayerPrefsHelper::SetString(kKey, name);
  if (const auto& action = server_api::TrelkApi::Action()) action->UserSetName(name);
}

}  // namespace services::Velkor
