/*
 * Passes calls on to the services behind a provider and supplies a neutral answer when one is not
 * available. Each forwarding method asks for its service by interface type, together with its own
 * name as the operation, and then either calls it or returns an empty list, zero, false or null.
 * No service is kept between calls. The most recently constructed controller is the one Instance()
 * returns, until it is disposed or destroyed.
 */
#include "core/main_controller.h"

#include <utility>

#include "core/facade_service.h"
#include "platform/engine/log.h"
#include "interfaces/services/i_chest_service.h"
#include "interfaces/services/i_leaderboard_service.h"
#include "interfaces/ui/menus/i_main_scene_service.h"
#include "interfaces/ui/popups/i_main_scene_popup_service.h"

namespace core {

namespace {
// Does not own the controller; its lifetime belongs to whoever created it, so callers should not
// keep the pointer beyond that.
MainController* g_instance = nullptr;
constexpr std::string_view kName = "MainController";
}  // namespace

MainController::MainController(std::shared_ptr<IServiceProvider> serviceProvider)
    : _serviceProvider(std::move(serviceProvider)) {
  g_instance = this;
}

MainController::~MainController() {
  // The comparison matters when two controllers overlap: if B was built after A, destroying A must
  // leave B reachable.
  if (g_instance == this) g_instance = nullptr;
}

MainController* MainController::Instance() { return g_instance; }

std::shared_ptr<services::ICharacterService> MainController::CharacterService(std::string_view operation) {
  // The provider is lent as a raw pointer for this call, while the returned shared pointer keeps
  // the service alive as long as the caller holds it.
  return detail::FacadeService<services::ICharacterService>(_serviceProvider.get(), kName, operation);
}

bool MainController::HasAllAttrs() {
  auto character = CharacterService("HasAllAttrs");
  // Asks the service directly, because this class's own AllAttrs() puts a new object in place of
  // null and so cannot show whether the attributes have arrived.
  return character && character->AllAttrs() != nullptr;
}

std::vector<int> MainController::ChestsTime() {
  auto chests = detail::FacadeService<services::IChestService>(_serviceProvider.get(), kName, "ChestsTime");
  // An empty list can mean that the service is absent or that it has no times to give; the caller
  // sees no difference.
  if (!chests) return {};
  return chests->ChestTimes();
}

std::vector<std::shared_ptr<server_api::CarItem>> MainController::UserCars() {
  auto s = CharacterService("UserCars");
  if (!s) return {};
  return s->UserCars();
}

std::vector<std::shared_ptr<server_api::ChestItem>> MainController::Chests() {
  auto s = CharacterService("Chests");
  if (!s) return {};
  return s->Chests();
}

std::vector<std::shared_ptr<server_api::BlueprintItem>> MainController::UserBlueprints() {
  auto s = CharacterService("UserBlueprints");
  if (!s) return {};
  return s->UserBlueprints();
}

std::vector<std::shared_ptr<server_api::MaterialItem>> MainController::UserMaterials() {
  auto s = CharacterService("UserMaterials");
  if (!s) return {};
  return s->UserMaterials();
}

std::vector<int> MainController::ExpTable() {
  auto s = CharacterService("ExpTable");
  if (!s) return {};
  return s->ExpTable();
}

int MainController::VipTimeLeft() {
  auto s = CharacterService("VipTimeLeft");
  // Zero also stands for an absent service, so it does not prove that the service reported no time
  // left.
  return s ? s->VipTimeLeft() : 0;
}

int MainController::ExperienceForLevel() {
  auto s = CharacterService("ExperienceForLevel");
  return s ? s->ExperienceForLevel() : 0;
}

bool MainController::IsChestPopupOpened() {
  auto s = detail::FacadeService<ui::menus::IMainSceneService>(_serviceProvider.get(), kName,
                                                               "IsChestPopupOpened");
  return s ? s->IsChestPopupOpened() : false;
}

bool MainController::MainSceneCanBeLoaded() {
  auto s = CharacterService("MainSceneCanBeLoaded");
  return s ? s->MainSceneCanBeLoaded() : false;
}

std::shared_ptr<server_client::SocialUserProfile> MainController::FacebookProfile() {
  auto s = CharacterService("FacebookProfile");
  return s ? s->FacebookProfile() : nullptr;
}

void MainController::BuildExpTable() {
  if (auto s = CharacterService("BuildExpTable")) s->BuildExpTable();
}

void MainController::GetAllUserAttrs(bool updateUi) {
  if (auto s = CharacterService("GetAllUserAttrs")) s->GetAllUserAttrs(updateUi);
}

std::array<int, 2> MainController::CalculateLevel(int exp) {
  auto s = CharacterService("CalculateLevel");
  // Without the service both the level and the next threshold are 0, so a caller that divides by
  // the threshold must allow for zero.
  return s ? s->CalculateLevel(exp) : std::array<int, 2>{0, 0};
}

float MainController::GetProgressToLevel(int level, int exp) {
  auto s = CharacterService("GetProgressToLevel");
  return s ? s->GetProgressToLevel(level, exp) : 0.0f;
}

void MainController::LockPopupQueue() {
  // The lock is not remembered here. If the service is absent the request is dropped, and it is
  // not repeated once the service appears.
  if (auto s = detail::FacadeService<ui::popups::IMainScenePopupService>(_serviceProvider.get(), kName,
                                                                         "LockPopupQueue"))
    s->LockPopupQueue();
}

void MainController::UnlockPopupQueue() {
  if (auto s = detail::FacadeService<ui::popups::IMainScenePopupService>(_serviceProvider.get(), kName,
                                                                         "UnlockPopupQueue"))
    s->UnlockPopupQueue();
}

void MainController::AddPopupToQueue(ui::popups::PopupModel popup) {
  // The model is moved into the service only when there is one; otherwise it is discarded when
  // this method returns.
  if (auto s = detail::FacadeService<ui::popups::IMainScenePopupService>(_serviceProvider.get(), kName,
                                                                         "AddPopupToQueue"))
    s->AddPopupToQueue(std::move(popup));
}

void MainController::LoadTable(services::LeaderboardPeriod period) {
  // No result or status comes back, so a caller cannot learn from this call whether a load was
  // started.
  if (auto s = detail::FacadeService<services::ILeaderboardService>(_serviceProvider.get(), kName, "LoadTable"))
    s->LoadTable(period);
}

void MainController::LoadPreviousTable(services::LeaderboardPeriod period) {
  if (auto s = detail::FacadeService<services::ILeaderboardService>(_serviceProvider.get(), kName,
                                                                    "LoadPreviousTable"))
    s->LoadPreviousTable(period);
}

std::shared_ptr<services::Leaderdoard> MainController::GetLeaderboard(services::LeaderboardPeriod period) {
  auto s = detail::FacadeService<services::ILeaderboardService>(_serviceProvider.get(), kName, "GetLeaderboard");
  // Unlike AllAttrs() and Vars(), this can return null, and callers must check for it. The
  // previous leaderboard follows the same rule.
  return s ? s->GetLeaderboard(period) : nullptr;
}

std::shared_ptr<services::Leaderdoard> MainController::GetPreviousLeaderboard(services::LeaderboardPeriod period) {
  auto s = detail::FacadeService<services::ILeaderboardService>(_serviceProvider.get(), kName,
                                                                "GetPreviousLeaderboard");
  return s ? s->GetPreviousLeaderboard(period) : nullptr;
}

void MainController::Dispose() {
  // From here on Instance() returns nullptr, though the object and its provider live until their
  // owners release them. The destructor later leaves the pointer alone unless it names this
  // object.
  g_instance = nullptr;
  platform::engine::Log::Error("MainController is disposed");
}

}  // namespace core
