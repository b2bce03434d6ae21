#include "services/velkor_player.h"

#include "core/player_prefs_helper.h"
#include "server_client/trelk_communicator.h"

namespace services::Velkor {

namespace {
constexpr const char* kKey = "playerName";
}

std::string Player::Name() { return core::PlayerPrefsHelper::GetString(kKey, ""); }

void Player::SetName(const std::string& name) {
  if (Name() == name) return;
  core::PlayerPrefsHelper::SetString(kKey, name);
  auto data = std::make_shared<server_client::TrelkObject>();
  data->Set("name", name);
  if (auto* communicator = server_client::TrelkCommunicator::Instance())
    communicator->RequestActionRun("user.setName", data);
}

}  // namespace services::Velkor
