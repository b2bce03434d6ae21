/*
 * Passes login and logout on to the social-login SDK, which Start initialises unless that was
 * already done; no login state is kept here.
 */
#include "services/fb_controller.h"

#include <string>
#include <vector>

#include "platform/engine/log.h"
#include "platform/sdk/social_login_sdk.h"

namespace services {

void FBController::Start() {
  auto& sdk = platform::sdk::SocialLoginSdk::Instance();
  if (!sdk.IsInitialized()) sdk.Init(nullptr);
  DontDestroyOnLoad(GetGameObject());
  // Checked right after Init without waiting, so an SDK that becomes ready later logs nothing.
  if (sdk.IsInitialized() && sdk.IsLoggedIn()) platform::engine::Log::Info("IS LOGGED IN FB 0");
}

void FBController::Login() {
  platform::sdk::SocialLoginSdk::Instance().LogInWithReadPermissions(
      std::vector<std::string>(std::begin(kReadPermissions), std::end(kReadPermissions)), [](const auto&) {});
}

void FBController::LogOut() { platform::sdk::SocialLoginSdk::Instance().LogOut(); }

}  // namespace services
