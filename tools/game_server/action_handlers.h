/*
 * Declares a class whose private handlers share one shape: each takes the request by reference and
 * returns a string, so they can be entered in a dispatch table. The class keeps one such table of
 * its own, apart from the one handed in for registration. Its collaborators come in through the
 * constructor as references, with settings, tables and variables read-only and the store and
 * economy open to change.
 */
#pragma once

// The game actions: "action.run" and its own table of action ids.

#include <string>

#include "account_store.h"
#include "design_tables.h"
#include "economy.h"
#include "game_variables.h"
#include "request.h"
#include "server_settings.h"

namespace game_server {

class ActionHandlers {
 public:
  ActionHandlers(const ServerSettings& settings, const DesignTables& tables, AccountStore& store,
                 const GameVariables& vars, Economy& economy);
  // Its action table points into this instance.
  ActionHandlers(const ActionHandlers&) = delete;
  ActionHandlers& operator=(const ActionHandlers&) = delete;
  void Register(Dispatch& dispatch);

 private:
  std::string ActionRun(Request& r);
  std::string SetName(Request& r);
  std::string SetAvatar(Request& r);
  std::string TutorialFinish(Request& r);
  std::string CarGet(Request& r);
  std::string ChestGet(Request& r);
  std::string ChestUnlock(Request& r);
  std::string ChestBoostHard(Request& r);
  std::string ChestBoostAds(Request& r);
  std::string ChestOpen(Request& r);
  std::string ChestOpenTemp(Request& r);
  std::string ChestOpenLose(Request& r);
  std::string ChestBuy(Request& r);
  std::string CarInsertMaterial(Request& r);
  std::string CarBoostMaterial(Request& r);
  std::string CarUpgrade(Request& r);
  std::string CarBoostUpgrade(Request& r);
  std::string CarBuy(Request& r);
  std::string MoneyConvert(Request& r);
  std::string VipBuy(Request& r);
  std::string EnergyRestore(Request& r);
  std::string DebugGiveStuff(Request& r);
  std::string DebugGiveChests(Request& r);
  std::string DebugResponse(Request& r);

  // These references own nothing, so the objects they name must outlive this one. They are bound
  // in the order declared here.
  const ServerSettings& settings_;
  const DesignTables& tables_;
  AccountStore& store_;
  const GameVariables& vars_;
  Economy& economy_;
  Dispatch actions_;
};

}  // namespace game_server
