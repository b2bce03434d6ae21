/*
 * Forwards car, matchmaking and ad queries to the services behind them, and publishes the current
 * controller through a file-level pointer. Each query passes the provider and its own name to
 * FacadeService, which logs a failure under that name and returns null; the query then answers
 * with false, null or an empty value. Services are not cached here, so a call sees whatever the
 * provider gives at that moment.
 */
#include "core/game_controller.h"

#include <utility>

#include "core/facade_service.h"
#include "platform/engine/log.h"
#include "interfaces/services/i_ad_service.h"
#include "interfaces/services/i_garage_service.h"
#include "interfaces/services/i_matchmaking_service.h"

namespace core {

namespace {
// Non-owning: whoever holds the controller decides how long it lives. It is a plain pointer
// without a lock.
GameController* g_instance = nullptr;
constexpr std::string_view kName = "GameController";
}  // namespace

GameController::GameController(std::shared_ptr<IServiceProvider> serviceProvider)
    : _serviceProvider(std::move(serviceProvider)) {
  // The newest controller wins; constructing a second one replaces the first without disposing of
  // it.
  g_instance = this;
}

GameController::~GameController() {
  // Clears the pointer only if it still refers to this object. If B was built after A, destroying
  // A must leave B published.
  if (g_instance == this) g_instance = nullptr;
}

GameController* GameController::Instance() { return g_instance; }

bool GameController::IsRewardAdAvailable() {
  auto ads = detail::FacadeService<services::IAdService>(_serviceProvider.get(), kName, "IsRewardAdAvailable");
  // False means either that no ad is available or that the service could not be resolved; only the
  // log tells them apart.
  return ads ? ads->RewardedAvailability() : false;
}

std::vector<std::shared_ptr<ui::menus::CarData>> GameController::CarData() {
  auto garage = detail::FacadeService<services::IGarageService>(_serviceProvider.get(), kName, "CarData");
  if (!garage) return {};
  return garage->CarData();
}

std::shared_ptr<services::MatchmakingStartData> GameController::MatchmakingUsersData() {
  auto mm = detail::FacadeService<services::IMatchmakingService>(_serviceProvider.get(), kName,
                                                                 "MatchmakingUsersData");
  return mm ? mm->MatchmakingUsersData() : nullptr;
}

std::vector<services::RoomUserData> GameController::RoomUsers() {
  auto mm = detail::FacadeService<services::IMatchmakingService>(_serviceProvider.get(), kName, "RoomUsers");
  if (!mm) return {};
  return mm->RoomUsers();
}

std::vector<std::string> GameController::GetOpponentsIds() {
  auto mm = detail::FacadeService<services::IMatchmakingService>(_serviceProvider.get(), kName, "GetOpponentsIds");
  if (!mm) return {};
  return mm->GetOpponentsIds();
}

void GameController::OnMMCancelClick() {
  auto mm = detail::FacadeService<services::IMatchmakingService>(_serviceProvider.get(), kName, "OnMMCancelClick");
  if (mm) mm->OnMMCancelClick();
}

std::shared_ptr<ui::menus::CarData> GameController::GetSelectedCarData() {
  auto garage = detail::FacadeService<services::IGarageService>(_serviceProvider.get(), kName,
                                                                "GetSelectedCarData");
  return garage ? garage->GetSelectedCarData() : nullptr;
}

std::shared_ptr<ui::menus::CarData> GameController::GetCarDataById(int id) {
  auto garage = detail::FacadeService<services::IGarageService>(_serviceProvider.get(), kName, "GetCarDataById");
  return garage ? garage->GetCarDataById(id) : nullptr;
}

std::string GameController::GetRandomCarName() {
  auto garage = detail::FacadeService<services::IGarageService>(_serviceProvider.get(), kName,
                                                                "GetRandomCarName");
  return garage ? garage->GetRandomCarName() : std::string();
}

void GameController::Dispose() {
  // Ends access through Instance() but keeps _serviceProvider, so a caller that stored the pointer
  // earlier can still make calls until the object is destroyed.
  g_instance = nullptr;
  platform::engine::Log::Error("GameController is disposed");
}

}  // namespace core
