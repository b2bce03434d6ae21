/*
 * Applies the rules for energy, money, chests and levels to the accounts in the store. No timer
 * runs here: Settle catches up energy, parts and car upgrades from saved timestamps, so it has to
 * run before those values are taken as current. GrantChest turns a chest row into stored items and
 * money and returns the object that describes them; RaiseLevel calls it for each level gained and
 * queues a push. The draws share one generator seeded from the settings, so adding or reordering a
 * draw changes the results that follow.
 */
#include "economy.h"

#include <algorithm>

namespace game_server {

using server_client::TrelkList;
using server_client::TrelkObject;
using server_client::TrelkObjectPtr;

namespace {

constexpr std::int64_t kDay = 86400;

TrelkObjectPtr Reward(const char* type, std::int32_t id, std::int64_t amount) {
  return std::make_shared<TrelkObject>(
      TrelkObject{{"type", type}, {"id", id}, {"amount", static_cast<std::int32_t>(amount)}});
}

// The first number in a chest item id ("matGrade2" is grade 2).
std::int32_t FirstNumber(const std::string& s) {
  std::int32_t n = 0;
  bool in = false;
  for (char c : s) {
    if (c >= '0' && c <= '9') {
      n = n * 10 + (c - '0');
      in = true;
      // Stops a long run of digits before n can overflow: "99999" returns 9999. Text without
      // digits gives 0.
      if (n > 1000) return n;
    } else if (in) {
      break;
    }
  }
  return n;
}

}  // namespace

Economy::Economy(const ServerSettings& settings, const DesignTables& tables, AccountStore& store,
                 const GameVariables& vars)
    : tables_(tables), store_(store), vars_(vars), random_(settings.seed) {}

bool Economy::VipActive(std::int64_t account, std::int64_t now) {
  // The end itself no longer counts: with vipTS 1000 and one day, VIP lasts through 87399 and is
  // over at 87400.
  return now < store_.IntAttribute(account, "vipTS") + store_.IntAttribute(account, "vipDays") * kDay;
}

std::int32_t Economy::EnergyMax(std::int64_t account, std::int64_t now) {
  return vars_.energyMax + (VipActive(account, now) ? vars_.vipEnergy : 0);
}

int Economy::ChestSlots(std::int64_t account, std::int64_t now) {
  return vars_.chestBaseSlots + (VipActive(account, now) ? 1 : 0);
}

void Economy::Settle(std::int64_t account, std::int64_t now) {
  // Energy: the client counts the next point from energyTS, so energyTS
  // moves only by whole periods, and to now once energy is full.
  const std::int64_t max = EnergyMax(account, now);
  const std::int64_t energy = store_.IntAttribute(account, "energy");
  const std::int64_t since = store_.IntAttribute(account, "energyTS");
  // At least 1, since the elapsed time is divided by it.
  const std::int64_t period = std::max(1, vars_.energyRestore);
  if (energy < max && now > since) {
    const std::int64_t k = (now - since) / period;
    if (k > 0) {
      const std::int64_t next = std::min(max, energy + k);
      store_.SetAttribute(account, "energy", next);
      // With a period of 60, energy 5 of 10 and 130 seconds gone, k is 2: energy becomes 7 and
      // energyTS moves by 120, so the remaining 10 seconds still count toward the next point.
      store_.SetAttribute(account, "energyTS", next >= max ? now : since + k * period);
    }
  }
  for (const auto& car : store_.Cars(account)) {
    for (const auto& p : car.parts)
      // The client asks for its refresh with one second left.
      if (p.state == 1 && p.installEndTs - now <= 1) store_.SetPart(car.id, p.slotID, 2, 0);
    // An end of 0 means no upgrade is running; without that test each idle car would rise a grade
    // per call.
    if (car.upgradeEndTs != 0 && now >= car.upgradeEndTs)
      store_.SetCarGrade(car.id, car.grade + 1, PartItems(car.itemID, car.grade + 1));
  }
}

bool Economy::SpendEnergy(std::int64_t account, std::int64_t now) {
  const std::int64_t energy = store_.IntAttribute(account, "energy");
  if (energy < 1) return false;
  // Settle leaves energyTS alone while energy is full, so the clock restarts with this spend.
  // Otherwise the time spent full would be paid out as energy at the next Settle.
  if (energy >= EnergyMax(account, now)) store_.SetAttribute(account, "energyTS", now);
  store_.SetAttribute(account, "energy", energy - 1);
  return true;
}

bool Economy::Spend(std::int64_t account, const char* key, std::int64_t amount) {
  const std::int64_t have = store_.IntAttribute(account, key);
  // A negative amount would add money, so it is refused. Spending the exact balance is allowed and
  // leaves 0.
  if (amount < 0 || have < amount) return false;
  store_.SetAttribute(account, key, have - amount);
  return true;
}

void Economy::Credit(std::int64_t account, const char* key, std::int64_t amount) {
  // A negative amount lowers the balance, but not below 0; the top is the largest 32-bit value.
  const std::int64_t next = std::clamp<std::int64_t>(store_.IntAttribute(account, key) + amount, 0, INT32_MAX);
  store_.SetAttribute(account, key, next);
}

std::vector<std::int32_t> Economy::PartItems(std::int32_t car, std::int32_t grade) const {
  std::vector<std::int32_t> parts;
  for (int slot = 1; slot <= 3; ++slot) {
    const PartRow* part = tables_.Part(car, grade, slot);
    // A 0 holds the place of a missing part, so index i stays slot i + 1.
    parts.push_back(part ? part->id : 0);
  }
  return parts;
}

std::int32_t Economy::Roll(std::int32_t lo, std::int32_t hi) {
  // An equal or reversed range returns lo, or 0 if lo is negative, and uses no random number.
  if (hi <= lo) return std::max(lo, 0);
  return std::max(0, std::uniform_int_distribution<std::int32_t>(lo, hi)(random_));
}

std::int32_t Economy::DrawCar(const std::vector<DirectorRow>& rows) {
  std::int64_t total = 0;
  for (const auto& r : rows) total += r.weight;
  if (total <= 0) return 0;
  // Weights 3 and 1 give a pick of 0..3: 0 to 2 take the first row, while 3 is reduced to 0 and
  // takes the second.
  std::int64_t pick = std::uniform_int_distribution<std::int64_t>(0, total - 1)(random_);
  for (const auto& r : rows) {
    if (pick < r.weight) return r.carID;
    pick -= r.weight;
  }
  return rows.back().carID;
}

TrelkObjectPtr Economy::GrantChest(std::int64_t account, std::int32_t chestItem) {
  auto rewards = std::make_shared<TrelkList>();
  std::int32_t soft = 0, hard = 0;
  if (const ChestRow* chest = tables_.Chest(chestItem)) {
    soft = Roll(chest->softMoneyMin, chest->softMoneyMax);
    hard = Roll(chest->hardMoneyMin, chest->hardMoneyMax);
    const auto level = static_cast<std::int32_t>(store_.IntAttribute(account, "level"));
    // Equal kinds and ids add up into one card.
    std::vector<std::pair<std::pair<ItemKind, std::int32_t>, std::int64_t>> won;
    auto add = [&](ItemKind kind, std::int32_t id, std::int64_t amount) {
      // Callers may pass a failed draw straight in: id 0 means nothing was found and adds no card.
      if (id == 0 || amount <= 0) return;
      for (auto& [k, a] : won)
        if (k == std::pair{kind, id}) {
          a += amount;
          return;
        }
      won.push_back({{kind, id}, amount});
    };
    for (const auto& item : chest->items) {
      // With a prob of 30 the item is won on 0 to 29 out of 0..99; at 100 or more no number is
      // drawn.
      if (item.prob < 100 && std::uniform_int_distribution<int>(0, 99)(random_) >= item.prob) continue;
      if (item.id.find("matGrade") != std::string::npos) {
        const std::int32_t grade = FirstNumber(item.id);
        // A material some car of the player's level needs.
        std::int32_t material = 0;
        if (const std::int32_t car = DrawCar(tables_.MaterialDirector(level))) {
          const int slot = std::uniform_int_distribution<int>(1, 3)(random_);
          if (const PartRow* part = tables_.Part(car, grade, slot)) material = part->materialID;
        }
        // If no car is drawn or it has no such part, any material of the grade is given instead.
        add(ItemKind::Material, material ? material : tables_.MaterialOfGrade(grade), item.count);
      } else if (item.id.find("smartBlueprint") != std::string::npos) {
        add(ItemKind::Blueprint, DrawCar(tables_.BlueprintDirector(level)), item.count);
      }
    }
    for (const auto& [key, amount] : won) {
      store_.AddItem(account, key.first, key.second, amount);
      rewards->push_back(Reward(key.first == ItemKind::Material ? "material" : "blueprint", key.second, amount));
    }
  }
  Credit(account, "softMoney", soft);
  Credit(account, "hardMoney", hard);
  return std::make_shared<TrelkObject>(TrelkObject{
      {"type", "chest"}, {"id", chestItem}, {"rewards", rewards}, {"softMoney", soft}, {"hardMoney", hard}});
}

void Economy::RaiseLevel(std::int64_t account, Effects& fx) {
  const std::int64_t exp = store_.IntAttribute(account, "exp");
  const std::int32_t from = static_cast<std::int32_t>(store_.IntAttribute(account, "level"));
  const std::int32_t to = tables_.LevelFor(exp);
  // Several levels can be gained at once: going from 3 to 5 grants rows 4 and 5 and queues two
  // pushes.
  for (std::int32_t level = from + 1; level <= to; ++level) {
    const ExperienceRow& row = tables_.ExperienceOf(level);
    // Credited before the push: the level chest opens without a request.
    TrelkObjectPtr reward = GrantChest(account, row.chestLevelID);
    if (row.rewardType == "car" && tables_.HasCar(row.reward1ID)) {
      const CarGradeRow* g = tables_.CarGrade(row.reward1ID, 1);
      const std::int32_t count = g ? std::max(g->count, 1) : 1;
      store_.AddItem(account, ItemKind::Blueprint, row.reward1ID, count);
      // Appended to the chest's own reward list, so the blueprints travel in the same push.
      if (auto list = (*reward)["rewards"].AsList())
        list->push_back(std::make_shared<TrelkObject>(
            TrelkObject{{"type", "blueprint"}, {"id", row.reward1ID}, {"amount", count}}));
    }
    fx.pushes.push_back({account, "user.level",
                         std::make_shared<TrelkObject>(TrelkObject{{"level", level}, {"reward", reward}})});
  }
  // Written after the loop, so the chests above are drawn with the level held before the raise.
  if (to > from) store_.SetAttribute(account, "level", to);
}

void Economy::UpgradeEndsAt(std::int64_t end, std::int64_t account) { upgradeEnds_.emplace(end, account); }

void Economy::PushEndedUpgrades(std::int64_t now, std::vector<Push>& pushes) {
  // An upgrade that ended unseen: the refresh push makes the client ask.
  while (!upgradeEnds_.empty() && upgradeEnds_.begin()->first <= now) {
    // Built before the erase, which invalidates the entry it reads. The loop relies on
    // upgradeEnds_ being ordered by end time.
    pushes.push_back({upgradeEnds_.begin()->second, "user.pveKeys", std::make_shared<TrelkObject>()});
    upgradeEnds_.erase(upgradeEnds_.begin());
  }
}

}  // namespace game_server
