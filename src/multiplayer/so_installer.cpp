/*
 * Binds the one settings asset into the container, or logs an error and binds nothing when none is
 * set.
 */
#include "multiplayer/so_installer.h"

#include "platform/engine/log.h"
#include "services/settings.h"

namespace multiplayer {

void SOInstaller::InstallBindings(platform::engine::DiContainer& container) {
  if (!_settings) {
    platform::engine::Log::Error("[SOInstaller] no Settings asset set; nothing bound");
    return;
  }
  container.BindInstance(*_settings);
}

}  // namespace multiplayer
