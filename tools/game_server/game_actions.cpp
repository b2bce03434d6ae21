// The economy's actions: chests, car parts and upgrades, the shop, energy,
// and the test-mode debug actions. Every handler runs inside its request's
// transaction after the account's timers have settled; a refusal changes
// nothing.

#include <algorithm>
#include <cmath>

#include "game_logic.h"
#include "request_fields.h"
#include "server_api/trelk_request_types.h"

namespace game_server {

using server_client::TrelkList;
using server_client::TrelkObjectPtr;

namespace {

constexpr std::int64_t kDay = 86400;

TrelkObjectPtr Reward(const char* type, std::int32_t id, std::int64_t amount) {
  return std::make_shared<TrelkObject>(
      TrelkObject{{"type", type}, {"id", id}, {"amount", static_cast<std::int32_t>(amount)}});
}

// The first number in a chest item id ("matGrade2" is grade 2).
std::int32_t FirstNumber(const std::string& s) {
  // Stays 0 when the text has no digit. The loop ends with the first run of digits, so
  // "matGrade12x3" gives 12, and it returns early once the value passes 1000, long before n could
  // overflow.
  std::int32_t n = 0;
  bool in = false;
  for (char c : s) {
    if (c >= '0' && c <= '9') {
      n = n * 10 + (c - '0');
      in = true;
      if (n > 1000) return n;
    } else if (in) {
      break;
    }
  }
  return n;
}

// Rounds up for an `a` of zero or more: 250 over 100 gives 349 / 100 = 3, while 200 gives 299 /
// 100 = 2. A divisor of zero or less yields 0 instead of a division by zero.
std::int64_t CeilDiv(std::int64_t a, std::int64_t b) { return b <= 0 ? 0 : (a + b - 1) / b; }

// Hard currency of a boost: one per TimeBoostHard seconds, at least one.
std::int64_t BoostPrice(std::int64_t secondsLeft, std::int32_t timeBoostHard) {
  // The division rounds down: with a timeBoostHard of 60, 150 seconds cost 2 and 30 seconds cost
  // the minimum of 1. The inner max keeps a setting of 0 from dividing by zero.
  return std::max<std::int64_t>(1, secondsLeft / std::max(1, timeBoostHard));
}

// The hard-currency form of a soft price (the shop's exchange is about a
// hundred soft for one hard).
std::int64_t HardPrice(std::int64_t softPrice) { return std::max<std::int64_t>(1, CeilDiv(softPrice, 100)); }

}  // namespace

// ---- shared rules ----

bool GameLogic::VipActive(std::int64_t account, std::int64_t now) {
  // VIP lasts whole days from vipTS, and the end second itself is no longer active.
  return now < store_.IntAttribute(account, "vipTS") + store_.IntAttribute(account, "vipDays") * kDay;
}

std::int32_t GameLogic::EnergyMax(std::int64_t account, std::int64_t now) {
  // The maximum falls when VIP runs out. Energy above the lower maximum is kept, since Settle
  // changes energy only while it is below the maximum.
  return vars_.energyMax + (VipActive(account, now) ? vars_.vipEnergy : 0);
}

int GameLogic::ChestSlots(std::int64_t account, std::int64_t now) {
  return vars_.chestBaseSlots + (VipActive(account, now) ? 1 : 0);
}

void GameLogic::Settle(std::int64_t account, std::int64_t now) {
  // Energy: the client counts the next point from energyTS, so energyTS
  // moves only by whole periods, and to now once energy is full.
  const std::int64_t max = EnergyMax(account, now);
  const std::int64_t energy = store_.IntAttribute(account, "energy");
  const std::int64_t since = store_.IntAttribute(account, "energyTS");
  const std::int64_t period = std::max(1, vars_.energyRestore);
  if (energy < max && now > since) {
    // Whole periods passed. With energy 7 of 10, energyTS 1000, a period of 300 and now 1700, k is
    // 2: energy becomes 9 and energyTS 1600, so the 100 seconds already waited still count towards
    // the next point. Moving energyTS to now would lose them.
    const std::int64_t k = (now - since) / period;
    if (k > 0) {
      const std::int64_t next = std::min(max, energy + k);
      store_.SetAttribute(account, "energy", next);
      store_.SetAttribute(account, "energyTS", next >= max ? now : since + k * period);
    }
  }
  for (const auto& car : store_.Cars(account)) {
    for (const auto& p : car.parts)
      // The client asks for its refresh with one second left.
      if (p.state == 1 && p.installEndTs - now <= 1) store_.SetPart(car.id, p.slotID, 2, 0);
    // Upgrades wait for their exact end, unlike part installs. Each grade has its own part items,
    // so the car is handed the three ids of grade + 1 together with the new grade.
    if (car.upgradeEndTs != 0 && now >= car.upgradeEndTs)
      store_.SetCarGrade(car.id, car.grade + 1, PartItems(car.itemID, car.grade + 1));
  }
}

bool GameLogic::SpendEnergy(std::int64_t account, std::int64_t now) {
  const std::int64_t energy = store_.IntAttribute(account, "energy");
  if (energy < 1) return false;
  // While energy is full Settle leaves energyTS alone, so it may be hours old. A spend from full
  // starts the first period here; without this the next Settle would count all that time and give
  // the point straight back.
  if (energy >= EnergyMax(account, now)) store_.SetAttribute(account, "energyTS", now);
  store_.SetAttribute(account, "energy", energy - 1);
  return true;
}

bool GameLogic::Spend(std::int64_t account, const char* key, std::int64_t amount) {
  const std::int64_t have = store_.IntAttribute(account, key);
  // A negative amount would add currency, so it is refused like a shortfall; an amount of 0
  // passes. Handlers make this call their last check and change other things only after it, which
  // is how a refusal leaves the account as it was.
  if (amount < 0 || have < amount) return false;
  store_.SetAttribute(account, key, have - amount);
  return true;
}

void GameLogic::Credit(std::int64_t account, const char* key, std::int64_t amount) {
  // The sum is taken in 64 bits and then held to 0 to INT32_MAX, so the balance fits the 32-bit
  // fields of the replies. Credit past the cap is lost: at INT32_MAX - 10, a credit of 100 adds
  // 10.
  const std::int64_t next = std::clamp<std::int64_t>(store_.IntAttribute(account, key) + amount, 0, INT32_MAX);
  store_.SetAttribute(account, key, next);
}

std::vector<std::int32_t> GameLogic::PartItems(std::int32_t car, std::int32_t grade) const {
  std::vector<std::int32_t> parts;
  for (int slot = 1; slot <= 3; ++slot) {
    const PartRow* part = tables_.Part(car, grade, slot);
    // A missing row still pushes a 0, so indexes 0 to 2 keep matching slots 1 to 3.
    parts.push_back(part ? part->id : 0);
  }
  return parts;
}

std::int32_t GameLogic::Roll(std::int32_t lo, std::int32_t hi) {
  // The distribution requires lo <= hi, so equal or reversed bounds skip the draw and yield lo:
  // Roll(10, 0) is 10. Otherwise both bounds can come up, and a negative result becomes 0.
  if (hi <= lo) return std::max(lo, 0);
  return std::max(0, std::uniform_int_distribution<std::int32_t>(lo, hi)(random_));
}

// Picks a row with a chance in proportion to its weight. For weights 10, 30 and 60, a pick of 35
// misses the first row, drops to 25 and falls in the second. A total of 0, which an empty list
// also has, gives 0, and GrantChest takes that as no car.
std::int32_t GameLogic::DrawCar(const std::vector<DirectorRow>& rows) {
  std::int64_t total = 0;
  for (const auto& r : rows) total += r.weight;
  if (total <= 0) return 0;
  std::int64_t pick = std::uniform_int_distribution<std::int64_t>(0, total - 1)(random_);
  for (const auto& r : rows) {
    if (pick < r.weight) return r.carID;
    pick -= r.weight;
  }
  return rows.back().carID;
}

// An item id without a Chests row pays nothing but still returns a complete object with zero money
// and an empty list. The draws share one generator, so adding or reordering a draw changes what
// the same seed yields.
TrelkObjectPtr GameLogic::GrantChest(std::int64_t account, std::int32_t chestItem) {
  auto rewards = std::make_shared<TrelkList>();
  std::int32_t soft = 0, hard = 0;
  if (const ChestRow* chest = tables_.Chest(chestItem)) {
    soft = Roll(chest->softMoneyMin, chest->softMoneyMax);
    hard = Roll(chest->hardMoneyMin, chest->hardMoneyMax);
    const auto level = static_cast<std::int32_t>(store_.IntAttribute(account, "level"));
    // Equal kinds and ids add up into one card.
    std::vector<std::pair<std::pair<ItemKind, std::int32_t>, std::int64_t>> won;
    // Id 0 arrives here when no car could be drawn, and is dropped rather than stored. `won` keeps
    // the order of the first wins; two lots of 5 of one material become one card of 10.
    auto add = [&](ItemKind kind, std::int32_t id, std::int64_t amount) {
      if (id == 0 || amount <= 0) return;
      for (auto& [k, a] : won)
        if (k == std::pair{kind, id}) {
          a += amount;
          return;
        }
      won.push_back({{kind, id}, amount});
    };
    for (const auto& item : chest->items) {
      // A prob of 30 wins on draws 0 to 29, and from 100 up nothing is drawn. Items are rolled
      // independently, so a chest may yield several or none.
      if (item.prob < 100 && std::uniform_int_distribution<int>(0, 99)(random_) >= item.prob) continue;
      if (item.id.find("matGrade") != std::string::npos) {
        const std::int32_t grade = FirstNumber(item.id);
        // A material some car of the player's level needs.
        std::int32_t material = 0;
        // Goes from a weighted car to a random slot and on to the material that car's part takes
        // at this grade. Without a car or a part row material stays 0, and the add below falls
        // back to the grade's own material.
        if (const std::int32_t car = DrawCar(tables_.MaterialDirector(level))) {
          const int slot = std::uniform_int_distribution<int>(1, 3)(random_);
          if (const PartRow* part = tables_.Part(car, grade, slot)) material = part->materialID;
        }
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

// ---- chests ----

namespace {
const ChestState* FindChest(const std::vector<ChestState>& chests, std::int64_t id) {
  // The result points into the caller's vector, so callers keep the list in a local variable for
  // as long as they use the chest.
  for (const auto& c : chests)
    if (c.id == id) return &c;
  return nullptr;
}
bool AnyUnlocking(const std::vector<ChestState>& chests, std::int64_t now) {
  return std::any_of(chests.begin(), chests.end(), [&](const ChestState& c) { return c.IsUnlocking(now); });
}
}  // namespace

std::string GameLogic::ChestUnlock(Request& r) {
  Fields f{r.in};
  const auto id = f.Int("chestID");
  if (f.bad) return kBadRequest;
  const auto chests = store_.Chests(r.state.account);
  const ChestState* chest = FindChest(chests, *id);
  // One chest unlocks at a time, and only a locked one starts.
  if (!chest || chest->open || chest->unlockEndTs != 0 || AnyUnlocking(chests, r.now)) return "wrongState";
  const ChestRow* row = tables_.Chest(chest->itemID);
  // unlockTime is in minutes: 180 gives 10800 seconds. A missing row or a time of 0 becomes one
  // minute, so the end lies later than now.
  const std::int64_t seconds = std::max(1, row ? row->unlockTime : 0) * std::int64_t{60};
  store_.SetChestUnlock(chest->id, r.now + seconds);
  r.out.Set("chest", std::make_shared<TrelkObject>(TrelkObject{
                         {"id", *id}, {"isOpen", false}, {"timeLeft", static_cast<std::int32_t>(seconds)}}));
  return "ok";
}

std::string GameLogic::ChestBoostHard(Request& r) {
  Fields f{r.in};
  const auto id = f.Int("chestID");
  if (f.bad) return kBadRequest;
  const auto chests = store_.Chests(r.state.account);
  const ChestState* chest = FindChest(chests, *id);
  // A locked chest may be opened this way too, even while another one unlocks. With an hourly
  // price of 10, 5400 seconds left cost 15, and a locked chest of 61 minutes costs 610 / 60
  // rounded up, which is 11.
  if (!chest || chest->IsOpen(r.now)) return "wrongState";
  const ChestRow* row = tables_.Chest(chest->itemID);
  // The price the chest popup shows: the hours left, or the whole unlock,
  // at the hourly price, rounded up.
  const std::int64_t price = chest->IsUnlocking(r.now)
                                 ? CeilDiv((chest->unlockEndTs - r.now) * vars_.chestUnlockPrice, 3600)
                                 : CeilDiv(std::int64_t{row ? row->unlockTime : 0} * vars_.chestUnlockPrice, 60);
  if (!Spend(r.state.account, "hardMoney", price)) return "notEnoughHardMoney";
  store_.SetChestOpen(chest->id);
  return "ok";
}

std::string GameLogic::ChestBoostAds(Request& r) {
  // The request names no chest: it is the one that unlocks.
  const auto chests = store_.Chests(r.state.account);
  for (const auto& c : chests)
    if (c.IsUnlocking(r.now)) {
      // The count is touched only once an unlocking chest has been found. r.now / kDay numbers the
      // day; with a maxAdsPerDay of 10, the request whose count comes back as 11 is refused.
      if (store_.CountToday(r.state.account, "chestAds", r.now / kDay) > settings_.maxAdsPerDay)
        throw RequestRefused("limitReached");
      store_.SetChestOpen(c.id);
      return "ok";
    }
  return "wrongState";
}

namespace {
// The open handlers put the contents straight into the reply, without the type and id of the chest
// object; ChestBuy nests the whole object instead.
void SetOpened(TrelkObject& out, const TrelkObject& reward) {
  out.Set("hardMoney", reward["hardMoney"]);
  out.Set("softMoney", reward["softMoney"]);
  out.Set("rewards", reward["rewards"]);
}
}  // namespace

std::string GameLogic::ChestOpen(Request& r) {
  Fields f{r.in};
  const auto id = f.Int("chestID");
  if (f.bad) return kBadRequest;
  const auto chests = store_.Chests(r.state.account);
  const ChestState* chest = FindChest(chests, *id);
  if (!chest || !chest->IsOpen(r.now)) return "wrongState";
  // `chest` points into the local list, so its itemID can still be read after the store has
  // removed the chest. The removal is what makes a second open of the same id end in "wrongState".
  store_.RemoveChest(chest->id);
  SetOpened(r.out, *GrantChest(r.state.account, chest->itemID));
  return "ok";
}

std::string GameLogic::ChestOpenTemp(Request& r) {
  PendingRewards pending = store_.Pending(r.state.account);
  const ChestRow* row = tables_.Chest(pending.tempChest);
  if (!row) return "wrongState";
  // The whole unlock time is charged, as for a locked chest: 180 minutes at 10 an hour cost 30.
  const std::int64_t price = CeilDiv(std::int64_t{row->unlockTime} * vars_.chestUnlockPrice, 60);
  if (!Spend(r.state.account, "hardMoney", price)) return "notEnoughMoney";
  // Clearing tempChest makes the offer good for one opening. The whole record is written back, so
  // the consolation flag read with it is kept.
  pending.tempChest = 0;
  store_.SetPending(r.state.account, pending);
  SetOpened(r.out, *GrantChest(r.state.account, row->id));
  return "ok";
}

std::string GameLogic::ChestOpenLose(Request& r) {
  PendingRewards pending = store_.Pending(r.state.account);
  // The flag is a one-time claim, cleared before the grant. The chest it pays follows the player's
  // level at the time of this request.
  if (!pending.consolation) return "wrongState";
  pending.consolation = false;
  store_.SetPending(r.state.account, pending);
  const auto level = static_cast<std::int32_t>(store_.IntAttribute(r.state.account, "level"));
  SetOpened(r.out, *GrantChest(r.state.account, tables_.ExperienceOf(level).chestAdID));
  return "ok";
}

std::string GameLogic::ChestBuy(Request& r) {
  Fields f{r.in};
  const auto id = f.Int("id");
  if (f.bad) return kBadRequest;
  const auto level = static_cast<std::int32_t>(store_.IntAttribute(r.state.account, "level"));
  const ExperienceRow& row = tables_.ExperienceOf(level);
  // Only what the shop offers at the player's level is sold.
  if (*id == 0 || std::find(std::begin(row.chestShop), std::end(row.chestShop), *id) == std::end(row.chestShop))
    return "wrongValue";
  const ChestRow* chest = tables_.Chest(*id);
  // A shop entry without a Chests row is refused before any payment, since GrantChest would give
  // nothing for it.
  if (!chest) return "wrongValue";
  if (!Spend(r.state.account, "hardMoney", chest->buyPrice)) return "notEnoughMoney";
  r.out.Set("chestRewards", GrantChest(r.state.account, *id));
  return "ok";
}

// ---- cars ----

std::string GameLogic::CarInsertMaterial(Request& r) {
  Fields f{r.in};
  const auto carID = f.Int("carID");
  const auto slot = f.Int("slotID");
  const auto isHard = f.Bool("isHard", false);
  if (f.bad) return kBadRequest;
  if (*slot < 1 || *slot > 3) return "wrongValue";
  auto car = store_.Car(r.state.account, *carID);
  // An upgrade ends by replacing the car's part items with those of the next grade, so no material
  // goes in while one runs.
  if (!car || car->upgradeEndTs != 0) return "wrongState";
  const CarPartState* part = nullptr;
  for (const auto& p : car->parts)
    if (p.slotID == *slot) part = &p;
  const PartRow* row = tables_.Part(car->itemID, car->grade, *slot);
  // Part states are 0 for empty, 1 for installing until installEndTs and 2 for installed. Only an
  // empty slot takes material.
  if (!part || !row || part->state != 0) return "wrongState";
  if (store_.ItemAmount(r.state.account, ItemKind::Material, row->materialID) < row->materialCount) return "wrongState";
  const bool hard = isHard.value_or(false);
  // Hard currency buys a finished install at the boost price of the full materialTime: 600 seconds
  // at a timeBoostHard of 60 cost 10. Soft currency pays materialPrice and then waits. The
  // material is used up either way.
  if (hard ? !Spend(r.state.account, "hardMoney", BoostPrice(row->materialTime, vars_.timeBoostHard))
           : !Spend(r.state.account, "softMoney", row->materialPrice))
    return "notEnoughMoney";
  store_.AddItem(r.state.account, ItemKind::Material, row->materialID, -row->materialCount);
  if (hard || row->materialTime <= 0) store_.SetPart(car->id, *slot, 2, 0);
  else store_.SetPart(car->id, *slot, 1, r.now + row->materialTime);
  return "ok";
}

std::string GameLogic::CarBoostMaterial(Request& r) {
  Fields f{r.in};
  const auto carID = f.Int("carID");
  const auto slot = f.Int("slotID");
  if (f.bad) return kBadRequest;
  if (*slot < 1 || *slot > 3) return "wrongValue";
  auto car = store_.Car(r.state.account, *carID);
  if (!car) return "wrongState";
  const CarPartState* part = nullptr;
  for (const auto& p : car->parts)
    if (p.slotID == *slot && p.state == 1) part = &p;
  // Settle has already finished installs with a second or less to go, so boosting one of those
  // ends here and costs nothing.
  if (!part) return "wrongState";
  const std::int64_t left = std::max<std::int64_t>(0, part->installEndTs - r.now);
  const std::string action = *r.in["actionID"].AsString();
  if (action == "car.boostMaterialHard") {
    if (!Spend(r.state.account, "hardMoney", BoostPrice(left, vars_.timeBoostHard))) return "notEnoughMoney";
    store_.SetPart(car->id, *slot, 2, 0);
    return "ok";
  }
  if (store_.CountToday(r.state.account, "carAds", r.now / kDay) > settings_.maxAdsPerDay)
    throw RequestRefused("limitReached");
  // An ad takes timeBoostAd seconds off. At 1800, an install with 1200 seconds left is finished
  // and one with 5000 left goes down to 3200. A setting of 0 or less finishes the install at once.
  if (vars_.timeBoostAd <= 0 || left <= vars_.timeBoostAd) store_.SetPart(car->id, *slot, 2, 0);
  else store_.SetPart(car->id, *slot, 1, part->installEndTs - vars_.timeBoostAd);
  return "ok";
}

std::string GameLogic::CarUpgrade(Request& r) {
  Fields f{r.in};
  const auto carID = f.Int("carID");
  const auto isHard = f.Bool("isHard", false);
  if (f.bad) return kBadRequest;
  auto car = store_.Car(r.state.account, *carID);
  if (!car || car->upgradeEndTs != 0 || car->grade >= 5) return "wrongState";
  int installed = 0;
  for (const auto& p : car->parts) installed += p.state == 2 ? 1 : 0;
  const CarGradeRow* next = tables_.CarGrade(car->itemID, car->grade + 1);
  // All three parts must be in state 2; one still installing does not count. The row of the next
  // grade holds the blueprints, price and time of this upgrade.
  if (installed < 3 || !next) return "wrongState";
  if (store_.ItemAmount(r.state.account, ItemKind::Blueprint, car->itemID) < next->count) return "wrongState";
  // isHard only chooses the currency here: unlike a part install, an upgrade paid in hard currency
  // still takes its full time. A soft price of 2550 becomes 26 hard.
  if (isHard.value_or(false) ? !Spend(r.state.account, "hardMoney", HardPrice(next->price))
                             : !Spend(r.state.account, "softMoney", next->price))
    return "notEnoughMoney";
  store_.AddItem(r.state.account, ItemKind::Blueprint, car->itemID, -next->count);
  if (next->time <= 0) store_.SetCarGrade(car->id, car->grade + 1, PartItems(car->itemID, car->grade + 1));
  else {
    // The stored end is what Settle acts on, while the upgradeEnds_ entry is for telling the
    // client to refresh. Both must hold the same time.
    store_.SetCarUpgrade(car->id, r.now + next->time);
    upgradeEnds_.emplace(r.now + next->time, r.state.account);
  }
  return "ok";
}

std::string GameLogic::CarBoostUpgrade(Request& r) {
  Fields f{r.in};
  const auto carID = f.Int("carID");
  if (f.bad) return kBadRequest;
  auto car = store_.Car(r.state.account, *carID);
  if (!car || car->upgradeEndTs == 0) return "wrongState";
  const std::int64_t left = std::max<std::int64_t>(0, car->upgradeEndTs - r.now);
  const std::string action = *r.in["actionID"].AsString();
  // Stays true on the hard path, which pays for all the time left; only an ad can leave some of it
  // to run.
  bool finish = true;
  if (action == "car.boostUpgradeHard") {
    if (!Spend(r.state.account, "hardMoney", BoostPrice(left, vars_.timeBoostHard))) return "notEnoughMoney";
  } else {
    if (store_.CountToday(r.state.account, "carAds", r.now / kDay) > settings_.maxAdsPerDay)
      throw RequestRefused("limitReached");
    finish = vars_.timeBoostAd <= 0 || left <= vars_.timeBoostAd;
  }
  if (finish) store_.SetCarGrade(car->id, car->grade + 1, PartItems(car->itemID, car->grade + 1));
  else {
    store_.SetCarUpgrade(car->id, car->upgradeEndTs - vars_.timeBoostAd);
    // The shortened end needs its own entry, or the refresh would follow the former, later end.
    // That older entry is not taken out here.
    upgradeEnds_.emplace(car->upgradeEndTs - vars_.timeBoostAd, r.state.account);
  }
  return "ok";
}

std::string GameLogic::CarBuy(Request& r) {
  Fields f{r.in};
  const auto carID = f.Int("carID");
  const auto isHard = f.Bool("isHard", false);
  if (f.bad) return kBadRequest;
  // The field holds a server car id for an owned car and a Cars id
  // otherwise; the two ranges never meet.
  const auto cars = store_.Cars(r.state.account);
  for (const auto& c : cars)
    if (c.id == *carID || c.itemID == *carID) return "wrongState";
  if (!tables_.HasCar(*carID)) return "wrongValue";
  // The grade 1 row holds the terms of the purchase: the blueprints used up and the price. A car
  // without that row is not sold.
  const CarGradeRow* first = tables_.CarGrade(*carID, 1);
  if (!first) return "wrongValue";
  if (store_.ItemAmount(r.state.account, ItemKind::Blueprint, *carID) < first->count) return "wrongState";
  if (isHard.value_or(false) ? !Spend(r.state.account, "hardMoney", HardPrice(first->price))
                             : !Spend(r.state.account, "softMoney", first->price))
    return "notEnoughMoney";
  store_.AddItem(r.state.account, ItemKind::Blueprint, *carID, -first->count);
  // The new car starts at grade 1 with that grade's part items. Blueprints beyond the required
  // count stay with the account for later upgrades.
  store_.AddCar(r.state.account, *carID, 1, PartItems(*carID, 1));
  return "ok";
}

// ---- shop and energy ----

std::string GameLogic::MoneyConvert(Request& r) {
  Fields f{r.in};
  const auto hard = f.Int("hardMoney");
  if (f.bad) return kBadRequest;
  // Only an offer's own amount converts: a made-up one would mint currency.
  const auto soft = *hard > 0 ? tables_.ConvertOffer(*hard) : std::nullopt;
  // Covers an amount of zero or less as well as one that no offer has.
  if (!soft) return "wrongValue";
  if (!Spend(r.state.account, "hardMoney", *hard)) return "notEnoughMoney";
  Credit(r.state.account, "softMoney", *soft);
  // The reply carries the new balances, not the amounts moved. They are read back from the store
  // because Credit may have capped the sum.
  r.out.Set("hardMoney", static_cast<std::int32_t>(store_.IntAttribute(r.state.account, "hardMoney")));
  r.out.Set("softMoney", static_cast<std::int32_t>(store_.IntAttribute(r.state.account, "softMoney")));
  return "ok";
}

std::string GameLogic::VipBuy(Request& r) {
  Fields f{r.in};
  const auto days = f.Int("amount");
  if (f.bad) return kBadRequest;
  if (*days != 1 && *days != 3 && *days != 7) return "wrongValue";
  if (!Spend(r.state.account, "hardMoney", std::int64_t{*days} * vars_.vipPrice)) return "notEnoughHardMoney";
  // A running VIP keeps its vipTS and gains days: 3 bought, 1 used and 7 more make vipDays 10,
  // with 9 days left. An expired one restarts from now, since added days would count from the old
  // vipTS and could be over already.
  if (VipActive(r.state.account, r.now)) {
    Credit(r.state.account, "vipDays", *days);
  } else {
    store_.SetAttribute(r.state.account, "vipTS", r.now);
    store_.SetAttribute(r.state.account, "vipDays", *days);
  }
  const std::int64_t end =
      store_.IntAttribute(r.state.account, "vipTS") + store_.IntAttribute(r.state.account, "vipDays") * kDay;
  r.out.Set("vipTime", static_cast<std::int32_t>(std::clamp<std::int64_t>(end - r.now, 0, INT32_MAX)));
  return "ok";
}

std::string GameLogic::EnergyRestore(Request& r) {
  const std::string action = *r.in["actionID"].AsString();
  if (action == "energy.restoreHard") {
    if (!Spend(r.state.account, "hardMoney", vars_.energyPrice)) return "notEnoughHardMoney";
  } else {
    if (store_.CountToday(r.state.account, "energyAds", r.now / kDay) > settings_.maxAdsPerDay)
      throw RequestRefused("limitReached");
    // An ad fills a point up to the maximum, never beyond it.
    const std::int64_t energy = store_.IntAttribute(r.state.account, "energy");
    const std::int64_t max = EnergyMax(r.state.account, r.now);
    // The ad is counted above even when energy is full and nothing is added. energyTS stays as it
    // is, so the period already running goes on.
    if (energy < max) store_.SetAttribute(r.state.account, "energy", energy + 1);
    return "ok";
  }
  // Only the hard path gets here. A bought point may lift energy above the maximum, and Settle
  // then adds nothing until energy is below it again.
  Credit(r.state.account, "energy", 1);
  return "ok";
}

// ---- test mode ----

std::string GameLogic::DebugGiveStuff(Request& r) {
  Fields f{r.in};
  const auto isShort = f.Bool("isShort", false);
  if (f.bad) return kBadRequest;
  // The short gift is 5000 soft, 50 hard and 5 of each material and blueprint; the full one is
  // 100000 soft, 1000 hard and 100 of each.
  const std::int32_t n = isShort.value_or(false) ? 5 : 100;
  Credit(r.state.account, "softMoney", n * 1000);
  Credit(r.state.account, "hardMoney", n * 10);
  for (const auto& [id, grade] : tables_.MaterialGrades()) store_.AddItem(r.state.account, ItemKind::Material, id, n);
  for (std::int32_t car : tables_.CarIds()) store_.AddItem(r.state.account, ItemKind::Blueprint, car, n);
  return "ok";
}

std::string GameLogic::DebugGiveChests(Request& r) {
  const auto held = static_cast<int>(store_.Chests(r.state.account).size());
  const auto level = static_cast<std::int32_t>(store_.IntAttribute(r.state.account, "level"));
  const ExperienceRow& row = tables_.ExperienceOf(level);
  // Starting at the number held fills just the free slots: with 2 held and 4 slots, entries 2 and
  // 3 of chestRace are added. The % 6 keeps the index within 0 to 5 when there are more slots.
  for (int i = held; i < ChestSlots(r.state.account, r.now); ++i) store_.AddChest(r.state.account, row.chestRace[i % 6]);
  return "ok";
}

std::string GameLogic::DebugResponse(Request& r) {
  Fields f{r.in};
  const std::string* type = f.Text("type");
  const std::string* data = f.Text("data");
  if (f.bad) return kBadRequest;
  // A pushed request type would answer a pending request of the client.
  if (type->empty() || server_api::request_types::IsRequestType(*type)) return "notAllowed";
  TrelkObjectPtr body;
  try {
    // The text comes from the client, so a parse error or a null result is answered with
    // "wrongValue" and nothing is pushed.
    body = TrelkObject::FromJSONString(*data);
  } catch (const std::exception&) {
    return "wrongValue";
  }
  if (!body) return "wrongValue";
  // The push goes to the account that sent the request, in addition to the "ok" reply.
  r.fx.pushes.push_back({r.state.account, *type, body});
  return "ok";
}

}  // namespace game_server
