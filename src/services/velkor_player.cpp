/*
 * Holds one name and one photo for the whole process, in function-level statics that are created
 * on first use. SetName stores a changed name locally first and contacts the server only when a
 * communicator exists and is logged in.
 */
#include "services/velkor_player.h"

#include "core/localization_controller.h"
#include "server_api/trelk_api.h"
#include "server_api/trelk_api_module_action.h"
#include "server_client/trelk_auth_communicator.h"
#include "server_client/trelk_communicator.h"

namespace services::Velkor {

namespace {
std::string& Stored() {
  static std::string name;
  return name;
}
platform::engine::SpritePtr& StoredSprite() {
  static platform::engine::SpritePtr sprite;
  return sprite;
}
}  // namespace

std::string Player::Name() { return Stored(); }

platform::engine::SpritePtr Player::AvatarSprite() { return StoredSprite(); }
void Player::SetAvatarSprite(platform::engine::SpritePtr sprite) { StoredSprite() = std::move(sprite); }

void Player::ResetProcessState() {
  Stored().clear();
  StoredSprite() = nullptr;
}

void Player::SetName(const std::string& name) {
  // An unchanged name stops here, so repeated calls do not send it to the server again.
  if (Stored() == name) return;
  Stored() = name;
  auto* communicator =
      server_client::TrelkCommunicator::InstanceInitialized() ? server_client::TrelkCommunicator::Instance() : nullptr;
  // Not logged in: the name stays on this device.
  if (!communicator || !communicator->LoggedIn()) return;
  // A name cleared while logged in is shown as the localised anonymous name followed by the user
  // id: a text of "Guest" and id 42 give "Guest42".
  if (Stored().empty())
    Stored() = core::LocalizationController::GetString("ANONYM_NAME") + std::to_string(communicator->Auth().UserID());
  if (const auto& action = server_api::TrelkApi::Action()) action->UserSetName(name);
}

}  // namespace services::Velkor
