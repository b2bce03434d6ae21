#pragma once

// Records of other subsystems that the service interfaces hand over. They are
// passed by shared pointer, so the interfaces need only their names.

namespace server_api {
class UserAttributes;
class TrelkApiModuleVars;
class CarItem;
class ChestItem;
class BlueprintItem;
class MaterialItem;
}  // namespace server_api

namespace server_client {
class SocialUserProfile;
}  // namespace server_client

namespace ui::menus {
class CarData;
}  // namespace ui::menus
