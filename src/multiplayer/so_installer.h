#pragma once

#include "platform/engine/injection.h"

namespace services {
class Settings;
}

namespace multiplayer {

// The project's own installer: binds the one `Settings` asset, so every
// `Settings` reference marked for injection gets that instance.
class SOInstaller final : public platform::engine::IInstaller {
 public:
  SOInstaller() = default;
  explicit SOInstaller(services::Settings* settings) : _settings(settings) {}

  // Set with the asset; it outlives every context that lists the installer.
  services::Settings* _settings = nullptr;

  void InstallBindings(platform::engine::DiContainer& container) override;
};

}  // namespace multiplayer
