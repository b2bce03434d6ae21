/*
 * Replaces the services behind the popups with objects that a test sets up through public fields
 * and reads back afterwards. Server requests pass through one function, which logs them, picks the
 * answer code and either answers before returning or stores the answer for later. Rewarded ads
 * likewise store their callback until the test pays it out. Nothing here runs on a thread or
 * timer, so a test decides the order of events by when it calls the release methods.
 */
#pragma once

// Scripted stand-ins of what the popups call: the game server, the
// character, ad and garage services.

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "server_api/base_reward.h"
#include "server_api/chest_item.h"
#include "server_api/chest_reward.h"
#include "server_api/chest_unlock_item.h"
#include "server_api/user_attributes.h"
#include "interfaces/services/i_ad_service.h"
#include "interfaces/services/i_chest_service.h"
#include "interfaces/services/i_garage_service.h"
#include "services/i_shop_service.h"
#include "support/fake_character_service.h"
#include "services/car_data.h"
#include "ui/popups/popup_game_server.h"

namespace popup_test {

using server_api::BaseReward;

// Answers every request at once with the code set for it ("ok" unless set),
// or keeps its answer back while the action is held.
class ScriptedGameServer : public ui::popups::IPopupGameServer {
 public:
  // Holds refused and held requests too, in the order sent, but not those turned away while
  // canSend is false.
  std::vector<std::string> sent;  // "ChestOpen 7", "EnergyRestoreAds", ...
  // Keyed by the action alone, without arguments. It is read when a request is sent, so a later
  // change does not touch a held answer.
  std::map<std::string, std::string> codes;
  std::map<std::string, bool> held;
  std::vector<std::function<void()>> pending;
  // When false, requests return false, are not logged and never call back.
  bool canSend = true;
  // What open, buy and the temporary and lost-race opens give.
  std::int32_t hard = 0, soft = 0;
  std::vector<BaseReward> rewards;
  std::map<std::int32_t, server_api::TrelkTableChestsItem> chests;
  std::map<std::int32_t, server_api::TrelkTableMaterialsItem> materials;
  std::int32_t chestUnlockPrice = 0, energyPrice = 0, vipPrice = 0, vipEnergy = 0, userEnergyRestore = 0;
  std::int64_t userId = 0;

  // Counts an action whatever its arguments. The character after the match must be a space or the
  // end, so "ChestOpen" counts "ChestOpen 7" but not "ChestOpenTemp".
  int Count(const std::string& action) const {
    int n = 0;
    for (const auto& s : sent) n += s.rfind(action, 0) == 0 && (s.size() == action.size() || s[action.size()] == ' ');
    return n;
  }
  // The list is moved out first because an answer may send another held request, which would
  // otherwise grow the list during the loop. Such a request waits for the next release, and the
  // held flags stay set.
  void ReleaseHeld() {
    auto calls = std::move(pending);
    pending.clear();
    for (auto& c : calls) c();
  }

  bool ChestUnlock(std::int32_t id, Action::ChestUnlockCallback cb) override {
    return Run("ChestUnlock", std::to_string(id), [cb](const std::string& code) { if (cb) cb(code, {}); });
  }
  bool ChestBoostHard(std::int32_t id, Action::ChestBoostHardCallback cb) override {
    return Run("ChestBoostHard", std::to_string(id), Code(cb));
  }
  bool ChestBoostAds(Action::ChestBoostAdsCallback cb) override { return Run("ChestBoostAds", "", Code(cb)); }
  bool ChestOpen(std::int32_t id, Action::ChestOpenCallback cb) override {
    return Run("ChestOpen", std::to_string(id), Open(cb));
  }
  bool ChestOpenTemp(Action::ChestOpenTempCallback cb) override { return Run("ChestOpenTemp", "", Open(cb)); }
  bool ChestOpenLose(Action::ChestOpenLoseCallback cb) override { return Run("ChestOpenLose", "", Open(cb)); }
  bool ChestBuy(std::int32_t id, Action::ChestBuyCallback cb) override {
    // The reward is filled from the fields when the answer is given, whatever the code, so a test
    // can still change it while the request is held.
    return Run("ChestBuy", std::to_string(id), [this, cb](const std::string& code) {
      server_api::ChestReward r;
      r.rewards = rewards;
      r.softMoney = soft;
      r.hardMoney = hard;
      if (cb) cb(code, r);
    });
  }
  bool EnergyRestoreAds(Action::EnergyRestoreAdsCallback cb) override { return Run("EnergyRestoreAds", "", Code(cb)); }
  bool EnergyRestoreHard(Action::EnergyRestoreHardCallback cb) override {
    return Run("EnergyRestoreHard", "", Code(cb));
  }
  bool VipBuy(std::int32_t amount, Action::VipBuyCallback cb) override {
    return Run("VipBuy", std::to_string(amount), [cb](const std::string& code) { if (cb) cb(code, 0); });
  }
  bool CarBoostMaterialAds(std::int32_t car, std::int32_t slot, Action::CarBoostMaterialAdsCallback cb) override {
    return Run("CarBoostMaterialAds", std::to_string(car) + " " + std::to_string(slot), Code(cb));
  }

  // Hands out a copy, so later edits of the map do not reach rows already given. An unknown id
  // gives null.
  std::shared_ptr<const server_api::TrelkTableChestsItem> ChestRow(std::int32_t id) const override {
    auto it = chests.find(id);
    return it == chests.end() ? nullptr : std::make_shared<const server_api::TrelkTableChestsItem>(it->second);
  }
  std::shared_ptr<const server_api::TrelkTableMaterialsItem> MaterialRow(std::int32_t id) const override {
    auto it = materials.find(id);
    return it == materials.end() ? nullptr : std::make_shared<const server_api::TrelkTableMaterialsItem>(it->second);
  }
  std::int32_t ChestUnlockPrice() const override { return chestUnlockPrice; }
  std::int32_t EnergyPrice() const override { return energyPrice; }
  std::int32_t VipPrice() const override { return vipPrice; }
  std::int32_t VipEnergy() const override { return vipEnergy; }
  std::int32_t UserEnergyRestore() const override { return userEnergyRestore; }
  std::int64_t UserId() const override { return userId; }

 private:
  template <class F>
  static std::function<void(const std::string&)> Code(F cb) {
    return [cb](const std::string& code) { if (cb) cb(code); };
  }
  // Serves three kinds of open request. The money and rewards are read at answer time, while the
  // code was fixed at sending.
  std::function<void(const std::string&)> Open(Action::ChestOpenCallback cb) {
    return [this, cb](const std::string& code) { if (cb) cb(code, hard, soft, rewards); };
  }
  // The request is logged before it is answered, so requests sent from inside the callback come
  // after it in the log. Without arguments the entry is the bare action, with no trailing space.
  bool Run(const std::string& action, const std::string& args, std::function<void(const std::string&)> answer) {
    if (!canSend) return false;
    sent.push_back(args.empty() ? action : action + " " + args);
    std::string code = codes.count(action) ? codes[action] : "ok";
    auto call = [answer, code] { answer(code); };
    if (held[action]) pending.push_back(call);
    else call();
    return true;
  }
};

// With a profile from the start.
class FakeCharacterService : public test_support::FakeCharacterService {
 public:
  FakeCharacterService() { attrs = std::make_shared<server_api::UserAttributes>(); }
};

// Holds the reward callback of each ad until the test lets it reward.
class FakeAdService : public services::IAdService {
 public:
  bool available = true;
  std::vector<std::function<void()>> waiting;
  int shown = 0;

  bool InterstitialAvailability() const override { return false; }
  bool RewardedAvailability() const override { return available; }
  // With no ad available the callback is dropped and shown stays as it was.
  void ShowRewarded(std::function<void()> callback) override {
    if (!available) return;
    ++shown;
    waiting.push_back(std::move(callback));
  }
  void ShowInterstitial() override {}
  void Dispose() override {}
  // Pays out each waiting ad once: the list is emptied first, so a second call finds only ads
  // shown since.
  void Reward() {
    auto calls = std::move(waiting);
    waiting.clear();
    for (auto& c : calls)
      if (c) c();
  }
};

class FakeShopService : public services::IShopService {
 public:
  std::vector<int> exchanges;
  int vipShown = 0;
  void ShowVip() override { ++vipShown; }
  void ExchangeCurrency(int hardMoney) override { exchanges.push_back(hardMoney); }
  void Dispose() override {}
};

class FakeChestService : public services::IChestService {
 public:
  // One entry per slot, four in all. Tests overwrite entries before opening a popup.
  std::vector<int> times = {-100, -100, -100, -100};
  std::vector<int> ChestTimes() const override { return times; }
  void Dispose() override {}
};

class FakeGarageService : public services::IGarageService {
 public:
  std::vector<std::shared_ptr<ui::menus::CarData>> cars;
  // The first car counts as the selected one, and an empty garage gives null.
  std::shared_ptr<ui::menus::CarData> GetSelectedCarData() override { return cars.empty() ? nullptr : cars[0]; }
  std::string GetRandomCarName() override { return ""; }
  // Returns the first car with the id, or null. Entries in cars must not be null, as each is
  // dereferenced.
  std::shared_ptr<ui::menus::CarData> GetCarDataById(int id) override {
    for (auto& c : cars)
      if (c->id == id) return c;
    return nullptr;
  }
  std::vector<std::shared_ptr<ui::menus::CarData>> CarData() const override { return cars; }
  void Dispose() override {}
};

}  // namespace popup_test
