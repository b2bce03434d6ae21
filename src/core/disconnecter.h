#pragma once

#include <functional>
#include <string>
#include <vector>

#include "platform/engine/component.h"
#include "platform/engine/game_object.h"

namespace core {

// Test buttons: shown in test mode, left as placed otherwise. Their actions
// are bound in the scene.
class Disconnecter : public platform::engine::Component {
 public:
  // The server calls the buttons use; bound by the composition root to the
  // API's debug action and to the attribute refresh of MainController (both
  // live above this layer).
  struct Calls {
    // Sends "action.run" "debug.giveStuff" with "isShort"; false when no
    // request could be made, otherwise the callback gets the error code once.
    std::function<bool(bool isShort, std::function<void(const std::string& errorCode)> callback)> debugGiveStuff;
    std::function<void(bool)> getAllUserAttrs;
  };
  static void SetCalls(Calls calls);

  std::vector<platform::engine::WeakRef<platform::engine::GameObject>> _buttons;

  void TrelkDisconnect();
  // Asks the server for test goods, then for the attributes again.
  void NorvanDisconnect();
  // The local car finishes at once.
  void InstaFinish();

 protected:
  void Start() override;
};

}  // namespace core
