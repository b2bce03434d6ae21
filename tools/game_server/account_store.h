#pragma once

// The server's persistent state in SQLite: accounts, credentials, social
// bindings, attributes, cars and logic-tree positions. Every call runs inside
// the caller's transaction (one per request).

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "server_client/trelk_value.h"
#include "sqlite_db.h"

namespace game_server {

struct AccountRow {
  std::int64_t id = 0;
  std::string uid;
  std::string name;
  bool tutorialDone = false;
};

struct CredentialRow {
  std::vector<std::uint8_t> salt, hash;
};

struct CarPartState {
  std::int32_t slotID = 0, itemID = 0, state = 0;
  std::int64_t installEndTs = 0;
};
struct CarState {
  std::int64_t id = 0;
  std::int32_t itemID = 0, grade = 1;
  std::int64_t upgradeEndTs = 0;
  std::vector<CarPartState> parts;
};

// A blueprint (by Cars id) or material (by Materials id) holding.
struct ItemHolding {
  std::int64_t id = 0;
  std::int32_t itemID = 0;
  std::int64_t amount = 0;
};
enum class ItemKind { Blueprint, Material };

struct ChestState {
  std::int64_t id = 0;
  std::int32_t itemID = 0;
  // 0 while the unlock has not started.
  std::int64_t unlockEndTs = 0;
  // Opened early by a boost.
  bool open = false;
  bool IsOpen(std::int64_t now) const { return open || (unlockEndTs != 0 && now >= unlockEndTs); }
  bool IsUnlocking(std::int64_t now) const { return !open && unlockEndTs != 0 && now < unlockEndTs; }
};

// What a finished race left for the player to claim.
struct PendingRewards {
  // The full-slot chest (Chests id), 0 when none.
  std::int32_t tempChest = 0;
  bool consolation = false;
};

struct LogicState {
  std::int32_t treeID = 0, nodeID = 0;
  // Raw var values of the current node by name.
  std::map<std::string, std::int64_t> vars;
  std::int64_t enteredTs = 0;
};

class AccountStore {
 public:
  // The schema version this build writes.
  static constexpr int kSchemaVersion = 2;

  explicit AccountStore(Database& db);
  // Brings an older database up to kSchemaVersion; refuses a newer one.
  void Migrate();
  int SchemaVersion();

  std::int64_t CreateAccount(const std::string& uid, std::int64_t now);
  std::optional<AccountRow> FindByUid(const std::string& uid);
  std::optional<AccountRow> FindById(std::int64_t id);
  // Names need not be unique: the oldest account of that name.
  std::optional<AccountRow> FindByName(const std::string& name);
  void SetName(std::int64_t account, const std::string& name);
  void SetTutorialDone(std::int64_t account);
  void SetLastLogin(std::int64_t account, std::int64_t now);

  void AddCredential(std::int64_t account, const CredentialRow& credential, std::int64_t now);
  std::vector<CredentialRow> Credentials(std::int64_t account);

  std::optional<std::int64_t> BoundAccount(const std::string& provider, const std::string& login);
  bool HasBinding(std::int64_t account, const std::string& provider);
  void Bind(const std::string& provider, const std::string& login, std::int64_t account);

  // Attribute values by key: ints as Int32/Int64 values, texts as text, free
  // values as they were stored. A missing key reads as null.
  server_client::TrelkValue Attribute(std::int64_t account, const std::string& key);
  std::int64_t IntAttribute(std::int64_t account, const std::string& key);
  void SetAttribute(std::int64_t account, const std::string& key, const server_client::TrelkValue& value);

  std::int64_t AddCar(std::int64_t account, std::int32_t item, std::int32_t grade, const std::vector<std::int32_t>& part_items);
  std::vector<CarState> Cars(std::int64_t account);
  std::optional<CarState> Car(std::int64_t account, std::int64_t car);
  void SetCarUpgrade(std::int64_t car, std::int64_t endTs);
  // A new grade with its parts, all empty.
  void SetCarGrade(std::int64_t car, std::int32_t grade, const std::vector<std::int32_t>& part_items);
  void SetPart(std::int64_t car, std::int32_t slot, std::int32_t state, std::int64_t endTs);

  std::vector<ItemHolding> Items(std::int64_t account, ItemKind kind);
  std::int64_t ItemAmount(std::int64_t account, ItemKind kind, std::int32_t item);
  void AddItem(std::int64_t account, ItemKind kind, std::int32_t item, std::int64_t delta);

  // In slot order.
  std::vector<ChestState> Chests(std::int64_t account);
  std::int64_t AddChest(std::int64_t account, std::int32_t item);
  void SetChestUnlock(std::int64_t chest, std::int64_t endTs);
  void SetChestOpen(std::int64_t chest);
  void RemoveChest(std::int64_t chest);

  PendingRewards Pending(std::int64_t account);
  void SetPending(std::int64_t account, const PendingRewards& pending);

  // Leaderboard scores of one run.
  struct Score {
    std::int64_t account = 0;
    std::int64_t score = 0;
    std::int64_t reachedTs = 0;
  };
  void AddScore(const std::string& board, std::int64_t run, std::int64_t account, std::int64_t points, std::int64_t now);
  // Best first, ties to the earlier reach.
  std::vector<Score> Scores(const std::string& board, std::int64_t run);

  // A daily counter (ads watched); gives the count after the increment.
  std::int64_t CountToday(std::int64_t account, const std::string& kind, std::int64_t day);

  std::vector<LogicState> Logic(std::int64_t account);
  void SaveLogic(std::int64_t account, const LogicState& state);

 private:
  Database& db_;
};

}  // namespace game_server
