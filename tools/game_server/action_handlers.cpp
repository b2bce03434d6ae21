// The game actions ("action.run"): the profile, chests, car parts and
// upgrades, the shop, energy, and the test-mode debug actions. Every handler
// runs inside its request's transaction after the account's timers have
// settled; a refusal changes nothing.

#include <algorithm>
#include <cmath>

#include "action_handlers.h"
#include "request_fields.h"
#include "server_api/trelk_request_types.h"

namespace game_server {

using server_client::TrelkList;
using server_client::TrelkObjectPtr;

namespace {

// Dividing r.now by this numbers the days for CountToday, so a daily ad counter starts afresh when
// the quotient steps, not 24 hours after the first ad.
constexpr std::int64_t kDay = 86400;

// Rounds up for a non-negative a: CeilDiv(250, 100) is 349 / 100 = 3, and CeilDiv(200, 100) stays
// 2. A divisor of zero or less gives 0 instead of dividing.
std::int64_t CeilDiv(std::int64_t a, std::int64_t b) { return b <= 0 ? 0 : (a + b - 1) / b; }

// Hard currency of a boost: one per TimeBoostHard seconds, at least one.
std::int64_t BoostPrice(std::int64_t secondsLeft, std::int32_t timeBoostHard) {
  // The division rounds down: with timeBoostHard 60, 150 seconds cost 2 and 59 seconds cost 1. The
  // inner max keeps a zero or negative setting from becoming the divisor.
  return std::max<std::int64_t>(1, secondsLeft / std::max(1, timeBoostHard));
}

// The hard-currency form of a soft price (the shop's exchange is about a
// hundred soft for one hard).
std::int64_t HardPrice(std::int64_t softPrice) { return std::max<std::int64_t>(1, CeilDiv(softPrice, 100)); }

std::string Trim(const std::string& s) {
  const char* ws = " \t\r\n";
  const auto b = s.find_first_not_of(ws);
  // Text of nothing but whitespace has to leave here, since substr throws when its start is npos.
  // SetName then refuses the empty result.
  if (b == std::string::npos) return {};
  return s.substr(b, s.find_last_not_of(ws) - b + 1);
}

// UTF-16 length of valid UTF-8, or -1 for invalid text or control characters.
int NameUnits(const std::string& s) {
  int units = 0;
  for (std::size_t i = 0; i < s.size();) {
    const auto c = static_cast<unsigned char>(s[i]);
    // The lead byte's top bits give the sequence length: 110 means 2 bytes, 1110 means 3, 11110
    // means 4. A stray continuation byte or any other pattern gives 0.
    std::size_t n = c < 0x80 ? 1 : (c >> 5) == 6 ? 2 : (c >> 4) == 14 ? 3 : (c >> 3) == 30 ? 4 : 0;
    // The bounds check comes before the inner loop, so a sequence cut off at the end of the text
    // is refused and never read past.
    if (n == 0 || i + n > s.size()) return -1;
    std::uint32_t cp = n == 1 ? c : n == 2 ? (c & 0x1f) : n == 3 ? (c & 0x0f) : (c & 0x07);
    for (std::size_t k = 1; k < n; ++k) {
      const auto cc = static_cast<unsigned char>(s[i + k]);
      if ((cc >> 6) != 2) return -1;
      // Each continuation byte adds six payload bits. For the bytes C3 A9 the lead leaves 3, and
      // (3 << 6) | 0x29 gives 0xE9.
      cp = (cp << 6) | (cc & 0x3f);
    }
    if (cp < 0x20 || (cp >= 0x7f && cp < 0xa0)) return -1;
    // Code points from 0x10000 up take a surrogate pair in UTF-16, so one such character uses two
    // of the units that SetName limits.
    units += cp >= 0x10000 ? 2 : 1;
    i += n;
  }
  return units;
}

}  // namespace

// Fills the inner table that ActionRun searches by actionID. Where two ids share a handler, the
// handler reads actionID again and treats everything but its Hard id as the ad variant, so a
// further id bound to it would take the ad path.
ActionHandlers::ActionHandlers(const ServerSettings& settings, const DesignTables& tables, AccountStore& store,
                               const GameVariables& vars, Economy& economy)
    : settings_(settings), tables_(tables), store_(store), vars_(vars), economy_(economy) {
  actions_.Add("user.setName", this, &ActionHandlers::SetName);
  actions_.Add("user.setAvatar", this, &ActionHandlers::SetAvatar);
  actions_.Add("tutorial.finish", this, &ActionHandlers::TutorialFinish);
  actions_.Add("car.get", this, &ActionHandlers::CarGet);
  actions_.Add("chest.get", this, &ActionHandlers::ChestGet);
  actions_.Add("chest.unlock", this, &ActionHandlers::ChestUnlock);
  actions_.Add("chest.boostHard", this, &ActionHandlers::ChestBoostHard);
  actions_.Add("chest.boostAds", this, &ActionHandlers::ChestBoostAds);
  actions_.Add("chest.open", this, &ActionHandlers::ChestOpen);
  actions_.Add("chest.openTemp", this, &ActionHandlers::ChestOpenTemp);
  actions_.Add("chest.openLose", this, &ActionHandlers::ChestOpenLose);
  actions_.Add("chest.buy", this, &ActionHandlers::ChestBuy);
  actions_.Add("car.insertMaterial", this, &ActionHandlers::CarInsertMaterial);
  actions_.Add("car.boostMaterialHard", this, &ActionHandlers::CarBoostMaterial);
  actions_.Add("car.boostMaterialAds", this, &ActionHandlers::CarBoostMaterial);
  actions_.Add("car.upgrade", this, &ActionHandlers::CarUpgrade);
  actions_.Add("car.boostUpgradeHard", this, &ActionHandlers::CarBoostUpgrade);
  actions_.Add("car.boostUpgradeAds", this, &ActionHandlers::CarBoostUpgrade);
  actions_.Add("car.buy", this, &ActionHandlers::CarBuy);
  actions_.Add("money.convert", this, &ActionHandlers::MoneyConvert);
  actions_.Add("vip.buy", this, &ActionHandlers::VipBuy);
  actions_.Add("energy.restoreAds", this, &ActionHandlers::EnergyRestore);
  actions_.Add("energy.restoreHard", this, &ActionHandlers::EnergyRestore);
  actions_.Add("debug.giveStuff", this, &ActionHandlers::DebugGiveStuff);
  actions_.Add("debug.giveChests", this, &ActionHandlers::DebugGiveChests);
  actions_.Add("debug.response", this, &ActionHandlers::DebugResponse);
}

// The outer dispatch gets the single name action.run; the action ids are resolved in a second
// step, by ActionRun against actions_.
void ActionHandlers::Register(Dispatch& d) { d.Add("action.run", this, &ActionHandlers::ActionRun); }

// Picks the handler by the request's actionID and passes its result string on: "ok" or the reason
// of the refusal. The id is set in r.out before the later checks, so it is there for refused
// actions too.
std::string ActionHandlers::ActionRun(Request& r) {
  const std::string* action = r.in["actionID"].AsString();
  // Handlers that serve two ids dereference actionID without a check of their own and depend on
  // this one.
  if (!action) return kBadRequest;
  r.out.Set("actionID", *action);
  // Acknowledged without a handler: nothing is stored for it.
  if (*action == "fb.loginPost") return "ok";
  // Tested before the lookup, so outside test mode every debug id gets the same answer, whether or
  // not it is registered.
  if (action->starts_with("debug.") && !settings_.testMode) return "notAllowed";
  const Dispatch::Handler* handler = actions_.Find(*action);
  if (!handler) return "unknownAction";
  return (*handler)(r);
}

// ---- profile ----

std::string ActionHandlers::SetName(Request& r) {
  Fields f{r.in};
  const std::string* name = f.Text("name");
  // The pattern of all handlers with fields: read them first, test f.bad once, and dereference
  // only after that.
  if (f.bad) return kBadRequest;
  // The client keeps names of at most 20 UTF-16 units; an empty one keeps
  // the old name.
  const std::string trimmed = Trim(*name);
  const int units = NameUnits(trimmed);
  // The lower bound covers two cases: 0 units for an empty name and -1 for malformed text or
  // control characters.
  if (units < 1 || units > 20) return "wrongName";
  store_.SetName(r.state.account, trimmed);
  return "ok";
}

std::string ActionHandlers::SetAvatar(Request& r) {
  Fields f{r.in};
  const auto avatar = f.Int("avatarID");
  if (f.bad) return kBadRequest;
  // Built-in avatars are small numbers; 100 means the social photo.
  if (*avatar < 0 || (*avatar > 99 && *avatar != 100)) return "wrongValue";
  store_.SetAttribute(r.state.account, "avatarID", *avatar);
  return "ok";
}

std::string ActionHandlers::TutorialFinish(Request& r) {
  Fields f{r.in};
  const auto exp = f.Int("exp");
  if (f.bad) return kBadRequest;
  auto account = store_.FindById(r.state.account);
  // Once per account: a dying room's score also arrives as a tutorial finish
  // and must not become a source of experience.
  if (account->tutorialDone) return "alreadyFinished";
  store_.SetTutorialDone(r.state.account);
  const std::int64_t current = store_.IntAttribute(r.state.account, "exp");
  // Experience never drops here and rises by at most the cap. With 50 held and a cap of 100, a
  // reported 30 stays 50, 120 is taken as it is, and 500 becomes 150. The cap must not be
  // negative, because std::clamp needs its lower bound to be no greater than the upper.
  const std::int64_t next = std::clamp<std::int64_t>(*exp, current, current + settings_.tutorialExpCap);
  store_.SetAttribute(r.state.account, "exp", next);
  // The call passes no experience figure, so the new value has to be in the store before it.
  economy_.RaiseLevel(r.state.account, r.fx);
  return "ok";
}

// Sends the whole garage: cars with their parts, then the blueprint and material holdings. End
// times are turned into seconds left, so the client needs no clock in step with the server.
std::string ActionHandlers::CarGet(Request& r) {
  auto cars = std::make_shared<TrelkList>();
  for (const auto& car : store_.Cars(r.state.account)) {
    const CarGradeRow* g = tables_.CarGrade(car.itemID, car.grade);
    // A car whose grade has no table row is still listed, with the default stats of an empty row.
    CarGradeRow stats = g ? *g : CarGradeRow{};
    auto parts = std::make_shared<TrelkList>();
    for (const auto& p : car.parts) {
      // Part states are 0 for empty, 1 for installing and 2 for installed. Only state 1 has a
      // running timer, so the others report 0.
      const std::int64_t left = p.state == 1 ? std::max<std::int64_t>(0, p.installEndTs - r.now) : 0;
      parts->push_back(std::make_shared<TrelkObject>(TrelkObject{{"slotID", p.slotID},
                                                                 {"itemID", p.itemID},
                                                                 {"materialState", p.state},
                                                                 {"materialTimeLeft", static_cast<std::int32_t>(left)}}));
    }
    // An upgradeEndTs of 0 means no upgrade; the subtraction is then negative and the max turns it
    // into 0.
    const std::int64_t upgradeLeft = std::max<std::int64_t>(0, car.upgradeEndTs - r.now);
    cars->push_back(std::make_shared<TrelkObject>(TrelkObject{
        {"id", static_cast<std::int32_t>(car.id)},
        {"itemID", car.itemID},
        {"grade", car.grade},
        {"rating", stats.visualAccel + stats.visualSpeed + stats.visualHandling},
        {"visualAccel", stats.visualAccel},
        {"visualSpeed", stats.visualSpeed},
        {"visualHandling", stats.visualHandling},
        {"physicsAccel", static_cast<float>(stats.physicsAccel)},
        {"physicsSpeed", static_cast<float>(stats.physicsSpeed)},
        {"physicsHandling", static_cast<float>(stats.physicsHandling)},
        {"upgradeTimeLeft", static_cast<std::int32_t>(upgradeLeft)},
        {"parts", parts}}));
  }
  // Both kinds of holding have the same shape, so one loop serves them, with the reply key paired
  // to the kind. Amounts are 64-bit in the store and are capped at INT32_MAX to fit the 32-bit
  // reply field.
  for (auto [key, kind] : {std::pair{"blueprints", ItemKind::Blueprint}, std::pair{"materials", ItemKind::Material}}) {
    auto list = std::make_shared<TrelkList>();
    for (const auto& h : store_.Items(r.state.account, kind))
      list->push_back(std::make_shared<TrelkObject>(
          TrelkObject{{"id", static_cast<std::int32_t>(h.id)},
                      {"itemID", h.itemID},
                      {"amount", static_cast<std::int32_t>(std::min<std::int64_t>(h.amount, INT32_MAX))}}));
    r.out.Set(key, list);
  }
  r.out.Set("cars", cars);
  return "ok";
}

std::string ActionHandlers::ChestGet(Request& r) {
  // VIP time is stored as a start and a number of days, and the end is derived: a start of 1000
  // with 3 days ends at 1000 + 259200 = 260200.
  const std::int64_t vipEnd =
      store_.IntAttribute(r.state.account, "vipTS") + store_.IntAttribute(r.state.account, "vipDays") * 86400;
  auto list = std::make_shared<TrelkList>();
  for (const auto& c : store_.Chests(r.state.account)) {
    // A chest not yet started and an open one both report 0 seconds; the isOpen field tells them
    // apart.
    const std::int64_t left = c.IsUnlocking(r.now) ? c.unlockEndTs - r.now : 0;
    list->push_back(std::make_shared<TrelkObject>(TrelkObject{{"id", static_cast<std::int32_t>(c.id)},
                                                              {"itemID", c.itemID},
                                                              {"isOpen", c.IsOpen(r.now)},
                                                              {"timeLeft", static_cast<std::int32_t>(left)}}));
  }
  r.out.Set("list", list);
  // Clamped before the cast: a lapsed VIP reads 0 and a very distant end cannot overflow the
  // 32-bit field.
  r.out.Set("vipTime", static_cast<std::int32_t>(std::clamp<std::int64_t>(vipEnd - r.now, 0, INT32_MAX)));
  return "ok";
}

// ---- chests ----

namespace {
// The result points into the caller's vector, which must outlive it. As the callers pass only
// their own account's chests, a null result also covers the id of another player's chest.
const ChestState* FindChest(const std::vector<ChestState>& chests, std::int64_t id) {
  for (const auto& c : chests)
    if (c.id == id) return &c;
  return nullptr;
}
// A chest whose time has run out no longer counts, so the next unlock can start before the
// finished one is emptied.
bool AnyUnlocking(const std::vector<ChestState>& chests, std::int64_t now) {
  return std::any_of(chests.begin(), chests.end(), [&](const ChestState& c) { return c.IsUnlocking(now); });
}
}  // namespace

std::string ActionHandlers::ChestUnlock(Request& r) {
  Fields f{r.in};
  const auto id = f.Int("chestID");
  if (f.bad) return kBadRequest;
  const auto chests = store_.Chests(r.state.account);
  const ChestState* chest = FindChest(chests, *id);
  // One chest unlocks at a time, and only a locked one starts.
  if (!chest || chest->open || chest->unlockEndTs != 0 || AnyUnlocking(chests, r.now)) return "wrongState";
  const ChestRow* row = tables_.Chest(chest->itemID);
  // Table unlock times are in minutes. The minimum of one minute, also used when the row is
  // missing, keeps the end in the future, in line with the isOpen false sent below.
  const std::int64_t seconds = std::max(1, row ? row->unlockTime : 0) * std::int64_t{60};
  store_.SetChestUnlock(chest->id, r.now + seconds);
  r.out.Set("chest", std::make_shared<TrelkObject>(TrelkObject{
                         {"id", *id}, {"isOpen", false}, {"timeLeft", static_cast<std::int32_t>(seconds)}}));
  return "ok";
}

// Opens a locked or an unlocking chest at once. It does not ask whether another chest is
// unlocking, because the chest goes straight to open without occupying the timer.
std::string ActionHandlers::ChestBoostHard(Request& r) {
  Fields f{r.in};
  const auto id = f.Int("chestID");
  if (f.bad) return kBadRequest;
  const auto chests = store_.Chests(r.state.account);
  const ChestState* chest = FindChest(chests, *id);
  if (!chest || chest->IsOpen(r.now)) return "wrongState";
  // The row is needed only for a chest that has not started, where minutes are divided by 60; a
  // running one divides its seconds left by 3600. At 10 per hour, 5400 seconds left cost 15 and an
  // unstarted 180 minutes cost 30.
  const ChestRow* row = tables_.Chest(chest->itemID);
  // The price the chest popup shows: the hours left, or the whole unlock,
  // at the hourly price, rounded up.
  const std::int64_t price = chest->IsUnlocking(r.now)
                                 ? CeilDiv((chest->unlockEndTs - r.now) * vars_.chestUnlockPrice, 3600)
                                 : CeilDiv(std::int64_t{row ? row->unlockTime : 0} * vars_.chestUnlockPrice, 60);
  if (!economy_.Spend(r.state.account, "hardMoney", price)) return "notEnoughHardMoney";
  store_.SetChestOpen(chest->id);
  return "ok";
}

std::string ActionHandlers::ChestBoostAds(Request& r) {
  // The request names no chest: it is the one that unlocks.
  const auto chests = store_.Chests(r.state.account);
  for (const auto& c : chests)
    if (c.IsUnlocking(r.now)) {
      // CountToday increments first, so a limit of 5 lets counts 1 to 5 through and refuses the
      // sixth. The counter has been written by then, which is why this refusal is thrown, while
      // those that come before a write are returned.
      if (store_.CountToday(r.state.account, "chestAds", r.now / kDay) > settings_.maxAdsPerDay)
        throw RequestRefused("limitReached");
      store_.SetChestOpen(c.id);
      return "ok";
    }
  return "wrongState";
}

namespace {
// Spreads a granted reward over the top level of the reply, the form shared by the three open
// actions. ChestBuy nests the whole reward under one key instead.
void SetOpened(TrelkObject& out, const TrelkObject& reward) {
  out.Set("hardMoney", reward["hardMoney"]);
  out.Set("softMoney", reward["softMoney"]);
  out.Set("rewards", reward["rewards"]);
}
}  // namespace

std::string ActionHandlers::ChestOpen(Request& r) {
  Fields f{r.in};
  const auto id = f.Int("chestID");
  if (f.bad) return kBadRequest;
  const auto chests = store_.Chests(r.state.account);
  const ChestState* chest = FindChest(chests, *id);
  if (!chest || !chest->IsOpen(r.now)) return "wrongState";
  // The chest leaves the store before its reward is granted, so it pays once. The pointer still
  // refers to the local vector, so itemID can be read after the removal.
  store_.RemoveChest(chest->id);
  SetOpened(r.out, *economy_.GrantChest(r.state.account, chest->itemID));
  return "ok";
}

std::string ActionHandlers::ChestOpenTemp(Request& r) {
  // Pending rewards are read and written back as a whole, so clearing the chest keeps an unclaimed
  // consolation, and the other way round in ChestOpenLose.
  PendingRewards pending = store_.Pending(r.state.account);
  // No pending chest is stored as 0, and this lookup is the only test for it: it relies on the
  // tables having no chest with id 0.
  const ChestRow* row = tables_.Chest(pending.tempChest);
  if (!row) return "wrongState";
  // A pending chest has no timer, so the price is for the full unlock: 90 minutes at 7 per hour is
  // 630 / 60, rounded up to 11.
  const std::int64_t price = CeilDiv(std::int64_t{row->unlockTime} * vars_.chestUnlockPrice, 60);
  if (!economy_.Spend(r.state.account, "hardMoney", price)) return "notEnoughMoney";
  pending.tempChest = 0;
  store_.SetPending(r.state.account, pending);
  SetOpened(r.out, *economy_.GrantChest(r.state.account, row->id));
  return "ok";
}

std::string ActionHandlers::ChestOpenLose(Request& r) {
  PendingRewards pending = store_.Pending(r.state.account);
  // The consolation chest costs nothing, so this flag is the only limit on it; it is cleared
  // before the grant so that one flag gives one chest.
  if (!pending.consolation) return "wrongState";
  pending.consolation = false;
  store_.SetPending(r.state.account, pending);
  // The chest follows the player's level at the time of the claim, not the level during the race.
  const auto level = static_cast<std::int32_t>(store_.IntAttribute(r.state.account, "level"));
  SetOpened(r.out, *economy_.GrantChest(r.state.account, tables_.ExperienceOf(level).chestAdID));
  return "ok";
}

std::string ActionHandlers::ChestBuy(Request& r) {
  Fields f{r.in};
  const auto id = f.Int("id");
  if (f.bad) return kBadRequest;
  const auto level = static_cast<std::int32_t>(store_.IntAttribute(r.state.account, "level"));
  const ExperienceRow& row = tables_.ExperienceOf(level);
  // Only what the shop offers at the player's level is sold.
  if (*id == 0 || std::find(std::begin(row.chestShop), std::end(row.chestShop), *id) == std::end(row.chestShop))
    return "wrongValue";
  // Being in the shop list does not prove that the chest has a row, so the lookup is checked
  // before the price is read.
  const ChestRow* chest = tables_.Chest(*id);
  if (!chest) return "wrongValue";
  if (!economy_.Spend(r.state.account, "hardMoney", chest->buyPrice)) return "notEnoughMoney";
  r.out.Set("chestRewards", economy_.GrantChest(r.state.account, *id));
  return "ok";
}

// ---- cars ----

std::string ActionHandlers::CarInsertMaterial(Request& r) {
  Fields f{r.in};
  const auto carID = f.Int("carID");
  const auto slot = f.Int("slotID");
  const auto isHard = f.Bool("isHard", false);
  if (f.bad) return kBadRequest;
  if (*slot < 1 || *slot > 3) return "wrongValue";
  auto car = store_.Car(r.state.account, *carID);
  // Parts are locked while an upgrade runs, since finishing it replaces them with the next grade's
  // set.
  if (!car || car->upgradeEndTs != 0) return "wrongState";
  const CarPartState* part = nullptr;
  for (const auto& p : car->parts)
    if (p.slotID == *slot) part = &p;
  const PartRow* row = tables_.Part(car->itemID, car->grade, *slot);
  if (!part || !row || part->state != 0) return "wrongState";
  // Checked before any payment, so a player short of materials loses no money.
  if (store_.ItemAmount(r.state.account, ItemKind::Material, row->materialID) < row->materialCount) return "wrongState";
  const bool hard = isHard.value_or(false);
  // Only the chosen branch of the conditional runs, so one currency is charged. With a
  // materialTime of 600 and a timeBoostHard of 120 the hard price is 5.
  if (hard ? !economy_.Spend(r.state.account, "hardMoney", BoostPrice(row->materialTime, vars_.timeBoostHard))
           : !economy_.Spend(r.state.account, "softMoney", row->materialPrice))
    return "notEnoughMoney";
  store_.AddItem(r.state.account, ItemKind::Material, row->materialID, -row->materialCount);
  if (hard || row->materialTime <= 0) store_.SetPart(car->id, *slot, 2, 0);
  else store_.SetPart(car->id, *slot, 1, r.now + row->materialTime);
  return "ok";
}

std::string ActionHandlers::CarBoostMaterial(Request& r) {
  Fields f{r.in};
  const auto carID = f.Int("carID");
  const auto slot = f.Int("slotID");
  if (f.bad) return kBadRequest;
  if (*slot < 1 || *slot > 3) return "wrongValue";
  auto car = store_.Car(r.state.account, *carID);
  if (!car) return "wrongState";
  const CarPartState* part = nullptr;
  // Only a part that is still installing matches; an empty or finished slot leaves the pointer
  // null and is refused.
  for (const auto& p : car->parts)
    if (p.slotID == *slot && p.state == 1) part = &p;
  if (!part) return "wrongState";
  const std::int64_t left = std::max<std::int64_t>(0, part->installEndTs - r.now);
  const std::string action = *r.in["actionID"].AsString();
  if (action == "car.boostMaterialHard") {
    if (!economy_.Spend(r.state.account, "hardMoney", BoostPrice(left, vars_.timeBoostHard))) return "notEnoughMoney";
    store_.SetPart(car->id, *slot, 2, 0);
    return "ok";
  }
  // The carAds counter is shared with CarBoostUpgrade, so part and upgrade ads draw on one daily
  // limit.
  if (store_.CountToday(r.state.account, "carAds", r.now / kDay) > settings_.maxAdsPerDay)
    throw RequestRefused("limitReached");
  // An ad moves the end time earlier: with 1000 seconds left and a boost of 300, 700 remain. A
  // boost that covers the rest finishes the part, as does a setting of zero or less.
  if (vars_.timeBoostAd <= 0 || left <= vars_.timeBoostAd) store_.SetPart(car->id, *slot, 2, 0);
  else store_.SetPart(car->id, *slot, 1, part->installEndTs - vars_.timeBoostAd);
  return "ok";
}

// Needs all three parts installed and enough blueprints, then starts the timer to the next grade.
// Unlike in CarInsertMaterial, paying hard changes only the currency; the wait stays.
std::string ActionHandlers::CarUpgrade(Request& r) {
  Fields f{r.in};
  const auto carID = f.Int("carID");
  const auto isHard = f.Bool("isHard", false);
  if (f.bad) return kBadRequest;
  auto car = store_.Car(r.state.account, *carID);
  if (!car || car->upgradeEndTs != 0 || car->grade >= 5) return "wrongState";
  int installed = 0;
  for (const auto& p : car->parts) installed += p.state == 2 ? 1 : 0;
  // The row of the grade being reached holds the price, blueprint count and time of the step.
  const CarGradeRow* next = tables_.CarGrade(car->itemID, car->grade + 1);
  if (installed < 3 || !next) return "wrongState";
  if (store_.ItemAmount(r.state.account, ItemKind::Blueprint, car->itemID) < next->count) return "wrongState";
  // A soft price of 250 becomes 3 in hard currency.
  if (isHard.value_or(false) ? !economy_.Spend(r.state.account, "hardMoney", HardPrice(next->price))
                             : !economy_.Spend(r.state.account, "softMoney", next->price))
    return "notEnoughMoney";
  store_.AddItem(r.state.account, ItemKind::Blueprint, car->itemID, -next->count);
  // A grade without a waiting time is applied at once; the car then starts over with the new
  // grade's empty parts.
  if (next->time <= 0) store_.SetCarGrade(car->id, car->grade + 1, economy_.PartItems(car->itemID, car->grade + 1));
  else {
    store_.SetCarUpgrade(car->id, r.now + next->time);
    // Each place that stores a new upgrade end also reports the same time to economy_; keep the
    // two calls together.
    economy_.UpgradeEndsAt(r.now + next->time, r.state.account);
  }
  return "ok";
}

std::string ActionHandlers::CarBoostUpgrade(Request& r) {
  Fields f{r.in};
  const auto carID = f.Int("carID");
  if (f.bad) return kBadRequest;
  auto car = store_.Car(r.state.account, *carID);
  if (!car || car->upgradeEndTs == 0) return "wrongState";
  const std::int64_t left = std::max<std::int64_t>(0, car->upgradeEndTs - r.now);
  const std::string action = *r.in["actionID"].AsString();
  // Stays true for hard currency, which always completes the upgrade; only the ad branch can turn
  // it into a shorter wait.
  bool finish = true;
  if (action == "car.boostUpgradeHard") {
    if (!economy_.Spend(r.state.account, "hardMoney", BoostPrice(left, vars_.timeBoostHard))) return "notEnoughMoney";
  } else {
    if (store_.CountToday(r.state.account, "carAds", r.now / kDay) > settings_.maxAdsPerDay)
      throw RequestRefused("limitReached");
    finish = vars_.timeBoostAd <= 0 || left <= vars_.timeBoostAd;
  }
  if (finish) store_.SetCarGrade(car->id, car->grade + 1, economy_.PartItems(car->itemID, car->grade + 1));
  else {
    store_.SetCarUpgrade(car->id, car->upgradeEndTs - vars_.timeBoostAd);
    // The car is a copy read before the write above, so upgradeEndTs still holds the old end and
    // the boost is subtracted once, not twice.
    economy_.UpgradeEndsAt(car->upgradeEndTs - vars_.timeBoostAd, r.state.account);
  }
  return "ok";
}

std::string ActionHandlers::CarBuy(Request& r) {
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
  // Buying is priced like an upgrade, with the grade 1 row giving the price and the blueprints
  // needed.
  const CarGradeRow* first = tables_.CarGrade(*carID, 1);
  if (!first) return "wrongValue";
  if (store_.ItemAmount(r.state.account, ItemKind::Blueprint, *carID) < first->count) return "wrongState";
  if (isHard.value_or(false) ? !economy_.Spend(r.state.account, "hardMoney", HardPrice(first->price))
                             : !economy_.Spend(r.state.account, "softMoney", first->price))
    return "notEnoughMoney";
  store_.AddItem(r.state.account, ItemKind::Blueprint, *carID, -first->count);
  store_.AddCar(r.state.account, *carID, 1, economy_.PartItems(*carID, 1));
  return "ok";
}

// ---- shop and energy ----

std::string ActionHandlers::MoneyConvert(Request& r) {
  Fields f{r.in};
  const auto hard = f.Int("hardMoney");
  if (f.bad) return kBadRequest;
  // Only an offer's own amount converts: a made-up one would mint currency.
  const auto soft = *hard > 0 ? tables_.ConvertOffer(*hard) : std::nullopt;
  // Catches both an amount of zero or less and one that matches no offer.
  if (!soft) return "wrongValue";
  if (!economy_.Spend(r.state.account, "hardMoney", *hard)) return "notEnoughMoney";
  economy_.Credit(r.state.account, "softMoney", *soft);
  // Both balances are read back from the store, so the reply shows them after the charge and the
  // credit.
  r.out.Set("hardMoney", static_cast<std::int32_t>(store_.IntAttribute(r.state.account, "hardMoney")));
  r.out.Set("softMoney", static_cast<std::int32_t>(store_.IntAttribute(r.state.account, "softMoney")));
  return "ok";
}

std::string ActionHandlers::VipBuy(Request& r) {
  Fields f{r.in};
  const auto days = f.Int("amount");
  if (f.bad) return kBadRequest;
  if (*days != 1 && *days != 3 && *days != 7) return "wrongValue";
  if (!economy_.Spend(r.state.account, "hardMoney", std::int64_t{*days} * vars_.vipPrice)) return "notEnoughHardMoney";
  // While VIP is active the days are added to the same start, so no paid time is lost: 3 days plus
  // 7 become 10. After it has lapsed the start moves to now and the old days are replaced;
  // otherwise the idle time would eat into the purchase.
  if (economy_.VipActive(r.state.account, r.now)) {
    economy_.Credit(r.state.account, "vipDays", *days);
  } else {
    store_.SetAttribute(r.state.account, "vipTS", r.now);
    store_.SetAttribute(r.state.account, "vipDays", *days);
  }
  // Computed from the stored values after either branch, so an extension and a fresh start report
  // the end in the same way.
  const std::int64_t end =
      store_.IntAttribute(r.state.account, "vipTS") + store_.IntAttribute(r.state.account, "vipDays") * kDay;
  r.out.Set("vipTime", static_cast<std::int32_t>(std::clamp<std::int64_t>(end - r.now, 0, INT32_MAX)));
  return "ok";
}

std::string ActionHandlers::EnergyRestore(Request& r) {
  const std::string action = *r.in["actionID"].AsString();
  if (action == "energy.restoreHard") {
    // The paid path goes on to the credit at the end and skips the maximum check that the ad path
    // makes.
    if (!economy_.Spend(r.state.account, "hardMoney", vars_.energyPrice)) return "notEnoughHardMoney";
  } else {
    if (store_.CountToday(r.state.account, "energyAds", r.now / kDay) > settings_.maxAdsPerDay)
      throw RequestRefused("limitReached");
    // An ad fills a point up to the maximum, never beyond it.
    const std::int64_t energy = store_.IntAttribute(r.state.account, "energy");
    const std::int64_t max = economy_.EnergyMax(r.state.account, r.now);
    // At the maximum nothing is added, but the ad has been counted and the answer is still ok.
    if (energy < max) store_.SetAttribute(r.state.account, "energy", energy + 1);
    return "ok";
  }
  economy_.Credit(r.state.account, "energy", 1);
  return "ok";
}

// ---- test mode ----

std::string ActionHandlers::DebugGiveStuff(Request& r) {
  Fields f{r.in};
  const auto isShort = f.Bool("isShort", false);
  if (f.bad) return kBadRequest;
  // The full gift is 100000 soft, 1000 hard and 100 of each material and blueprint; the short one
  // is 5000, 50 and 5.
  const std::int32_t n = isShort.value_or(false) ? 5 : 100;
  economy_.Credit(r.state.account, "softMoney", n * 1000);
  economy_.Credit(r.state.account, "hardMoney", n * 10);
  for (const auto& [id, grade] : tables_.MaterialGrades()) store_.AddItem(r.state.account, ItemKind::Material, id, n);
  for (std::int32_t car : tables_.CarIds()) store_.AddItem(r.state.account, ItemKind::Blueprint, car, n);
  return "ok";
}

std::string ActionHandlers::DebugGiveChests(Request& r) {
  const auto held = static_cast<int>(store_.Chests(r.state.account).size());
  const auto level = static_cast<std::int32_t>(store_.IntAttribute(r.state.account, "level"));
  const ExperienceRow& row = tables_.ExperienceOf(level);
  // Fills only the free slots and continues the race order from the number held: with 2 chests and
  // 4 slots it adds entries 2 and 3. The modulo wraps past the sixth entry, and full slots skip
  // the loop.
  for (int i = held; i < economy_.ChestSlots(r.state.account, r.now); ++i)
    store_.AddChest(r.state.account, row.chestRace[i % 6]);
  return "ok";
}

std::string ActionHandlers::DebugResponse(Request& r) {
  Fields f{r.in};
  const std::string* type = f.Text("type");
  const std::string* data = f.Text("data");
  if (f.bad) return kBadRequest;
  // A pushed request type would answer a pending request of the client.
  if (type->empty() || server_api::request_types::IsRequestType(*type)) return "notAllowed";
  TrelkObjectPtr body;
  try {
    // Malformed JSON may show up as an exception or as a null body; both end in wrongValue, so
    // nothing is pushed without a body.
    body = TrelkObject::FromJSONString(*data);
  } catch (const std::exception&) {
    return "wrongValue";
  }
  if (!body) return "wrongValue";
  // The message goes out as a push to the caller's own account, separate from this action's reply
  // in r.out.
  r.fx.pushes.push_back({r.state.account, *type, body});
  return "ok";
}

}  // namespace game_server
