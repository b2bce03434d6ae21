/*
 * Gives the popups one interface to the game server, with a default implementation that forwards
 * to the API facade and a slot through which another implementation can be installed. Each call
 * looks up the facade's actions, tables or variables afresh, so nothing is cached and the popups
 * can ask before the API is ready. Popups reach it through Current() at the moment of use, so a
 * replacement made with Set applies from the next call.
 */
#include "ui/popups/popup_game_server.h"

#include <utility>

#include "core/main_controller.h"
#include "server_api/trelk_api.h"
#include "server_api/trelk_api_module_vars.h"
#include "server_api/trelk_tables.h"
#include "server_client/trelk_auth_communicator.h"
#include "server_client/trelk_communicator.h"

namespace ui::popups {

namespace {

using server_api::TrelkApi;

// The game server as the API facade reaches it.
class TrelkPopupGameServer final : public IPopupGameServer {
 public:
  // This and the other actions return false at once when the API has no action module. The
  // callback is then not called from here, so a caller that waits for a reply must look at the
  // result.
  bool ChestUnlock(std::int32_t chestID, Action::ChestUnlockCallback cb) override {
    auto a = TrelkApi::Action();
    return a && a->ChestUnlock(chestID, std::move(cb));
  }
  bool ChestBoostHard(std::int32_t chestID, Action::ChestBoostHardCallback cb) override {
    auto a = TrelkApi::Action();
    return a && a->ChestBoostHard(chestID, std::move(cb));
  }
  bool ChestBoostAds(Action::ChestBoostAdsCallback cb) override {
    auto a = TrelkApi::Action();
    return a && a->ChestBoostAds(std::move(cb));
  }
  bool ChestOpen(std::int32_t chestID, Action::ChestOpenCallback cb) override {
    auto a = TrelkApi::Action();
    return a && a->ChestOpen(chestID, std::move(cb));
  }
  bool ChestOpenTemp(Action::ChestOpenTempCallback cb) override {
    auto a = TrelkApi::Action();
    return a && a->ChestOpenTemp(std::move(cb));
  }
  bool ChestOpenLose(Action::ChestOpenLoseCallback cb) override {
    auto a = TrelkApi::Action();
    return a && a->ChestOpenLose(std::move(cb));
  }
  bool ChestBuy(std::int32_t id, Action::ChestBuyCallback cb) override {
    auto a = TrelkApi::Action();
    return a && a->ChestBuy(id, std::move(cb));
  }
  bool EnergyRestoreAds(Action::EnergyRestoreAdsCallback cb) override {
    auto a = TrelkApi::Action();
    return a && a->EnergyRestoreAds(std::move(cb));
  }
  bool EnergyRestoreHard(Action::EnergyRestoreHardCallback cb) override {
    auto a = TrelkApi::Action();
    return a && a->EnergyRestoreHard(std::move(cb));
  }
  bool VipBuy(std::int32_t amount, Action::VipBuyCallback cb) override {
    auto a = TrelkApi::Action();
    return a && a->VipBuy(amount, std::move(cb));
  }
  bool CarBoostMaterialAds(std::int32_t carID, std::int32_t slotID, Action::CarBoostMaterialAdsCallback cb) override {
    auto a = TrelkApi::Action();
    return a && a->CarBoostMaterialAds(carID, slotID, std::move(cb));
  }

  // Null means either that the tables are not there yet or that the lookup gave no row; the caller
  // cannot tell which and has to handle null.
  std::shared_ptr<const server_api::TrelkTableChestsItem> ChestRow(std::int32_t id) const override {
    auto t = TrelkApi::Tables();
    return t ? t->Chests.Get(id) : nullptr;
  }
  std::shared_ptr<const server_api::TrelkTableMaterialsItem> MaterialRow(std::int32_t id) const override {
    auto t = TrelkApi::Tables();
    return t ? t->Materials.Get(id) : nullptr;
  }

  // Read on each call, so a price follows the current variables and is not fixed at the first
  // reading.
  std::int32_t ChestUnlockPrice() const override { return Vars()->chestUnlockPrice(); }
  std::int32_t EnergyPrice() const override { return Vars()->energyPrice(); }
  std::int32_t VipPrice() const override { return Vars()->vipPrice(); }
  std::int32_t VipEnergy() const override { return Vars()->vipEnergy(); }
  std::int32_t UserEnergyRestore() const override { return Vars()->userEnergyRestore(); }

  std::int64_t UserId() const override {
    // Asked before Instance() so that a mere query does not reach for a communicator that has not
    // been set up. The result is 0 until one exists.
    if (!server_client::TrelkCommunicator::InstanceInitialized()) return 0;
    auto* communicator = server_client::TrelkCommunicator::Instance();
    return communicator ? communicator->Auth().UserID() : 0;
  }

 private:
  // Without a MainController a newly built set with its default values is returned, so the getters
  // above can dereference the result at that stage too.
  static std::shared_ptr<server_api::TrelkApiModuleVars> Vars() {
    if (auto* main = core::MainController::Instance()) return main->Vars();
    return std::make_shared<server_api::TrelkApiModuleVars>();
  }
};

// A local static is built on first use, so the slot works even when it is reached during the
// start-up of other static objects.
std::shared_ptr<IPopupGameServer>& Slot() {
  static std::shared_ptr<IPopupGameServer> slot;
  return slot;
}

}  // namespace

// Prefers the installed server and falls back to the built-in one. The reference is not an owner:
// a later Set can destroy the object behind it, so fetch it for each use and do not store it.
IPopupGameServer& IPopupGameServer::Current() {
  static TrelkPopupGameServer game;
  return Slot() ? *Slot() : game;
}

// Takes shared ownership of the server. Passing null empties the slot, and Current() then returns
// the built-in one again.
void IPopupGameServer::Set(std::shared_ptr<IPopupGameServer> server) { Slot() = std::move(server); }

}  // namespace ui::popups
