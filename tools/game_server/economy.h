#pragma once

// The economy's shared rules, used by the actions, the race results and the
// settling before every request: timers, currencies, energy, chest slots,
// chest contents and level-ups.

#include <cstdint>
#include <map>
#include <random>
#include <vector>

#include "account_store.h"
#include "design_tables.h"
#include "game_variables.h"
#include "request.h"
#include "server_settings.h"

namespace game_server {

class Economy {
 public:
  Economy(const ServerSettings& settings, const DesignTables& tables, AccountStore& store, const GameVariables& vars);

  // Timers settle before anything of an account is read or changed: energy
  // regeneration, part installs and upgrades (chest unlocks read their end).
  void Settle(std::int64_t account, std::int64_t now);
  bool VipActive(std::int64_t account, std::int64_t now);
  std::int32_t EnergyMax(std::int64_t account, std::int64_t now);
  // Spends one energy point; false when there is none.
  bool SpendEnergy(std::int64_t account, std::int64_t now);
  int ChestSlots(std::int64_t account, std::int64_t now);
  // Takes `amount` of a currency key; false (nothing taken) when short.
  bool Spend(std::int64_t account, const char* key, std::int64_t amount);
  void Credit(std::int64_t account, const char* key, std::int64_t amount);
  // Rolls a Chests row's contents and credits them: {type "chest", id,
  // rewards, softMoney, hardMoney}.
  server_client::TrelkObjectPtr GrantChest(std::int64_t account, std::int32_t chestItem);
  // The part items of a car's grade, slots 1 to 3 (0 where a row is missing).
  std::vector<std::int32_t> PartItems(std::int32_t car, std::int32_t grade) const;
  std::int32_t Roll(std::int32_t lo, std::int32_t hi);
  // Level-ups from the account's stored exp, each credited and pushed.
  void RaiseLevel(std::int64_t account, Effects& fx);

  // An upgrade that ends at `end`: the client asks nothing when its
  // countdown ends, so the server tells it to refresh then.
  void UpgradeEndsAt(std::int64_t end, std::int64_t account);
  // The refresh pushes of the upgrades ended by `now`.
  void PushEndedUpgrades(std::int64_t now, std::vector<Push>& pushes);

 private:
  std::int32_t DrawCar(const std::vector<DirectorRow>& rows);

  const DesignTables& tables_;
  AccountStore& store_;
  const GameVariables& vars_;
  // Seeded by the settings, so reward rolls repeat in tests.
  std::mt19937_64 random_;
  std::multimap<std::int64_t, std::int64_t> upgradeEnds_;
};

}  // namespace game_server
