/*
 * Forwards calls from scene code to services that are looked up in the container at the time of
 * each call, so no service is held between calls. Each method passes the lookup its own name, and
 * when no service comes back it does nothing or answers false or null. The constructor publishes
 * the object through a plain static pointer, which the destructor and Dispose clear, so callers of
 * Instance() must check for null.
 */
#include "core/common_controller.h"

#include <exception>
#include <string>
#include <utility>

#include "core/facade_service.h"
#include "platform/engine/log.h"
#include "interfaces/services/i_ad_service.h"
#include "interfaces/services/i_character_service.h"
#include "interfaces/services/i_notifications_service.h"
#include "interfaces/ui/popups/i_popup_service.h"

namespace core {

namespace {
CommonController* g_instance = nullptr;
constexpr std::string_view kName = "CommonController";
}  // namespace

CommonController::CommonController(std::shared_ptr<IServiceProvider> serviceProvider)
    : _serviceProvider(std::move(serviceProvider)) {
  // The newest controller takes over the pointer, even while an older one still lives.
  g_instance = this;
}

CommonController::~CommonController() {
  // If A is built and then B, the pointer holds B, and destroying A afterwards must not clear it.
  if (g_instance == this) g_instance = nullptr;
}

CommonController* CommonController::Instance() { return g_instance; }

bool CommonController::IsRewardAdAvailable() {
  auto ads = detail::FacadeService<services::IAdService>(_serviceProvider.get(), kName, "IsRewardAdAvailable");
  return ads ? ads->RewardedAvailability() : false;
}

void CommonController::InitNotifications() {
  if (auto s = detail::FacadeService<services::INotificationsService>(_serviceProvider.get(), kName,
                                                                      "InitNotifications"))
    s->InitNotifications();
}

void CommonController::ShowRewardedAd(std::function<void()> callback) {
  // Without an ad service the callback is dropped uncalled, so a caller must not rely on it to
  // continue.
  if (auto ads = detail::FacadeService<services::IAdService>(_serviceProvider.get(), kName, "ShowRewardedAd"))
    ads->ShowRewarded(std::move(callback));
}

void CommonController::ShowInterstitial() {
  if (auto ads = detail::FacadeService<services::IAdService>(_serviceProvider.get(), kName, "ShowInterstitial"))
    ads->ShowInterstitial();
}

void CommonController::FacebookLogin() {
  if (auto s = detail::FacadeService<services::ICharacterService>(_serviceProvider.get(), kName, "FacebookLogin"))
    s->FacebookInit();
}

void CommonController::FacebookLogout() {
  if (auto s = detail::FacadeService<services::ICharacterService>(_serviceProvider.get(), kName, "FacebookLogout"))
    s->FacebookLogout();
}

void CommonController::ShowPopup(TypeToken type, const ui::popups::PopupArgs& args) {
  if (auto s = detail::FacadeService<ui::popups::IPopupService>(_serviceProvider.get(), kName, "ShowPopup"))
    s->ShowPopup(type, args);
}

void CommonController::Dispose() {
  g_instance = nullptr;
  platform::engine::Log::Error("CommonController is disposed");
}

std::shared_ptr<ui::popups::IPopup> CommonController::GetPopup(TypeToken type) {
  auto s = detail::FacadeService<ui::popups::IPopupService>(_serviceProvider.get(), kName, "GetPopup");
  if (!s) return nullptr;
  // An exception from the popup service becomes a log line and null, so callers have one kind of
  // miss to handle.
  try {
    return s->GetPopup(type);
  } catch (const std::exception& error) {
    platform::engine::Log::Error(std::string(kName) + ".GetPopup: " + error.what());
    return nullptr;
  }
}

}  // namespace core
