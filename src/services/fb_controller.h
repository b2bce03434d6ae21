#pragma once

#include "platform/engine/component.h"

namespace services {

// A scene component over the social-login SDK: starts it and stays for the run.
class FBController : public platform::engine::Component {
 public:
  static constexpr const char* kReadPermissions[] = {"public_profile", "email"};

  // Asks the SDK to log in; the result is not used.
  void Login();
  void LogOut();

 protected:
  void Start() override;
  std::unique_ptr<platform::engine::Component> Clone() const override { return std::make_unique<FBController>(); }
};

}  // namespace services
