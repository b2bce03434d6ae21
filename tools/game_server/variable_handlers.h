#pragma once

// The game variables ("vars.getAll"), as the settings file gives them.

#include <string>

#include "game_variables.h"
#include "request.h"

namespace game_server {

class VariableHandlers {
 public:
  explicit VariableHandlers(const GameVariables& vars) : vars_(vars) {}
  void Register(Dispatch& dispatch) { dispatch.Add("vars.getAll", this, &VariableHandlers::VarsGetAll); }

 private:
  std::string VarsGetAll(Request& r) {
    r.out.Set("data", vars_.List());
    return "ok";
  }

  const GameVariables& vars_;
};

}  // namespace game_server
