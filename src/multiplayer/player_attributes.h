#pragma once

#include <memory>

#include "core/main_controller.h"
#include "server_api/user_attributes.h"

namespace multiplayer {

// The signed-in player's attributes; null before the game's controllers exist
// (tests and headless runs give their own values instead).
inline std::shared_ptr<server_api::UserAttributes> PlayerAttributes() {
  auto* main = core::MainController::Instance();
  return main ? main->AllAttrs() : nullptr;
}

}  // namespace multiplayer
