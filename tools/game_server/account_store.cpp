/*
 * Keeps the lasting state of the accounts in SQL tables, from names and credentials to cars,
 * chests, scores and daily counts. Migrate must run first, because it creates the tables that the
 * other methods name in their statements. Each of those methods prepares a statement, binds
 * numbered parameters and either runs it or copies the rows into plain structs. Only Migrate opens
 * a transaction here, so a caller whose writes must succeed or fail together has to provide its
 * own.
 */
#include "account_store.h"

#include <nlohmann/json.hpp>

#include "attribute_keys.h"
#include "server_client/message_pack_deserializer.h"
#include "server_client/message_pack_serializer.h"

namespace game_server {

using server_client::TrelkValue;

namespace {

// Migration i brings the schema from version i to i + 1. Released steps are
// never edited; a change is a new step.
const char* const kMigrations[] = {
    R"sql(
CREATE TABLE accounts (
  id INTEGER PRIMARY KEY,
  uid TEXT NOT NULL UNIQUE,
  name TEXT NOT NULL,
  created_ts INTEGER NOT NULL,
  last_login_ts INTEGER NOT NULL DEFAULT 0,
  tutorial_done INTEGER NOT NULL DEFAULT 0);
CREATE TABLE credentials (
  id INTEGER PRIMARY KEY,
  account_id INTEGER NOT NULL REFERENCES accounts(id),
  salt BLOB NOT NULL,
  hash BLOB NOT NULL,
  created_ts INTEGER NOT NULL);
CREATE INDEX credentials_account ON credentials(account_id);
CREATE TABLE social_bindings (
  provider TEXT NOT NULL,
  login TEXT NOT NULL,
  account_id INTEGER NOT NULL REFERENCES accounts(id),
  PRIMARY KEY (provider, login),
  UNIQUE (account_id, provider));
CREATE TABLE attributes (
  account_id INTEGER NOT NULL REFERENCES accounts(id),
  key TEXT NOT NULL,
  ival INTEGER,
  tval TEXT,
  fval BLOB,
  PRIMARY KEY (account_id, key));
CREATE TABLE cars (
  id INTEGER PRIMARY KEY,
  account_id INTEGER NOT NULL REFERENCES accounts(id),
  item_id INTEGER NOT NULL,
  grade INTEGER NOT NULL,
  upgrade_end_ts INTEGER NOT NULL DEFAULT 0,
  UNIQUE (account_id, item_id));
CREATE TABLE car_parts (
  car_id INTEGER NOT NULL REFERENCES cars(id),
  slot_id INTEGER NOT NULL,
  item_id INTEGER NOT NULL,
  state INTEGER NOT NULL DEFAULT 0,
  install_end_ts INTEGER NOT NULL DEFAULT 0,
  PRIMARY KEY (car_id, slot_id));
CREATE TABLE logic_state (
  account_id INTEGER NOT NULL REFERENCES accounts(id),
  tree_id INTEGER NOT NULL,
  node_id INTEGER NOT NULL,
  vars TEXT NOT NULL,
  entered_ts INTEGER NOT NULL,
  PRIMARY KEY (account_id, tree_id));
)sql",
    R"sql(
ALTER TABLE accounts ADD COLUMN temp_chest_item INTEGER NOT NULL DEFAULT 0;
ALTER TABLE accounts ADD COLUMN consolation_pending INTEGER NOT NULL DEFAULT 0;
CREATE TABLE items (
  id INTEGER PRIMARY KEY,
  account_id INTEGER NOT NULL REFERENCES accounts(id),
  kind INTEGER NOT NULL,
  item_id INTEGER NOT NULL,
  amount INTEGER NOT NULL,
  UNIQUE (account_id, kind, item_id));
CREATE TABLE chests (
  id INTEGER PRIMARY KEY,
  account_id INTEGER NOT NULL REFERENCES accounts(id),
  item_id INTEGER NOT NULL,
  ord INTEGER NOT NULL,
  unlock_end_ts INTEGER NOT NULL DEFAULT 0,
  open INTEGER NOT NULL DEFAULT 0);
CREATE INDEX chests_account ON chests(account_id, ord);
CREATE TABLE lb_scores (
  board TEXT NOT NULL,
  run INTEGER NOT NULL,
  account_id INTEGER NOT NULL REFERENCES accounts(id),
  score INTEGER NOT NULL,
  reached_ts INTEGER NOT NULL,
  PRIMARY KEY (board, run, account_id));
CREATE TABLE caps (
  account_id INTEGER NOT NULL REFERENCES accounts(id),
  kind TEXT NOT NULL,
  day INTEGER NOT NULL,
  count INTEGER NOT NULL,
  PRIMARY KEY (account_id, kind, day));
)sql",
};
// Migrate indexes the array by version, so the two numbers must agree. Adding a step without
// raising kSchemaVersion, or the reverse, stops the build.
static_assert(std::size(kMigrations) == AccountStore::kSchemaVersion);

// Account ids start here; server car ids start far above any table car id,
// so one "carID" field can never mean both.
constexpr std::int64_t kFirstAccountId = 1000;
// Used only while the cars table is empty; after that a new car gets the highest id plus one.
constexpr std::int64_t kFirstCarId = 100000;

}  // namespace

AccountStore::AccountStore(Database& db) : db_(db) {}

// Gives 0 both when the meta table is absent and when it has no version row, so Migrate starts
// from the first step in either case. The table is looked up in sqlite_master first, since SQLite
// refuses to prepare a SELECT on a table that does not exist.
int AccountStore::SchemaVersion() {
  Statement& has = db_.Prepare("SELECT count(*) FROM sqlite_master WHERE type = 'table' AND name = 'meta'");
  has.Step();
  if (has.Int(0) == 0) return 0;
  Statement& v = db_.Prepare("SELECT value FROM meta WHERE key = 'schema_version'");
  return v.Step() ? static_cast<int>(v.Int(0)) : 0;
}

// The schema steps and the version row share one transaction, so the stored number cannot get
// ahead of the tables or fall behind them.
void AccountStore::Migrate() {
  Transaction tx(db_);
  db_.ExecScript("CREATE TABLE IF NOT EXISTS meta (key TEXT PRIMARY KEY, value INTEGER NOT NULL);");
  int version = SchemaVersion();
  // A newer database may hold tables and columns that this code knows nothing about, so it is
  // refused before any step runs.
  if (version > kSchemaVersion)
    throw DbError("the database has schema version " + std::to_string(version) + ", newer than this server's " +
                  std::to_string(kSchemaVersion));
  // An empty database begins at 0 and runs both steps; one at version 1 runs only kMigrations[1];
  // one at version 2 runs none.
  for (; version < kSchemaVersion; ++version) db_.ExecScript(kMigrations[version]);
  db_.Prepare("INSERT OR REPLACE INTO meta (key, value) VALUES ('schema_version', ?1)").Bind(1, version).Run();
  tx.Commit();
}

// The id is the highest one plus one. On an empty table max(id) is NULL, and coalesce turns that
// into kFirstAccountId, so the first accounts get 1000 and 1001. The name starts empty and is set
// separately with SetName. A uid already in use breaks the UNIQUE rule and the insert fails.
std::int64_t AccountStore::CreateAccount(const std::string& uid, std::int64_t now) {
  db_.Prepare(
         "INSERT INTO accounts (id, uid, name, created_ts) "
         "VALUES ((SELECT coalesce(max(id) + 1, ?1) FROM accounts), ?2, '', ?3)")
      .Bind(1, kFirstAccountId)
      .Bind(2, uid)
      .Bind(3, now)
      .Run();
  // An INTEGER PRIMARY KEY is SQLite's row id, so the last inserted row id is the account id
  // chosen in the statement.
  return db_.LastInsertId();
}

namespace {
// Reads the columns by position, so the queries passed in must select id, uid, name and
// tutorial_done in this order. No row gives an empty optional.
std::optional<AccountRow> ReadAccount(Statement& s) {
  if (!s.Step()) return std::nullopt;
  return AccountRow{s.Int(0), s.Text(1), s.Text(2), s.Int(3) != 0};
}
}  // namespace

std::optional<AccountRow> AccountStore::FindByUid(const std::string& uid) {
  return ReadAccount(db_.Prepare("SELECT id, uid, name, tutorial_done FROM accounts WHERE uid = ?1").Bind(1, uid));
}

std::optional<AccountRow> AccountStore::FindById(std::int64_t id) {
  return ReadAccount(db_.Prepare("SELECT id, uid, name, tutorial_done FROM accounts WHERE id = ?1").Bind(1, id));
}

// The schema makes uid unique but not name. When several accounts share a name, the one with the
// lowest id is returned, so repeated lookups agree.
std::optional<AccountRow> AccountStore::FindByName(const std::string& name) {
  return ReadAccount(
      db_.Prepare("SELECT id, uid, name, tutorial_done FROM accounts WHERE name = ?1 ORDER BY id LIMIT 1").Bind(1, name));
}

// An id that matches no account changes no row and is not reported; the other UPDATE methods here
// behave the same way.
void AccountStore::SetName(std::int64_t account, const std::string& name) {
  db_.Prepare("UPDATE accounts SET name = ?2 WHERE id = ?1").Bind(1, account).Bind(2, name).Run();
}

void AccountStore::SetTutorialDone(std::int64_t account) {
  db_.Prepare("UPDATE accounts SET tutorial_done = 1 WHERE id = ?1").Bind(1, account).Run();
}

void AccountStore::SetLastLogin(std::int64_t account, std::int64_t now) {
  db_.Prepare("UPDATE accounts SET last_login_ts = ?2 WHERE id = ?1").Bind(1, account).Bind(2, now).Run();
}

// Adds a row and leaves the earlier ones in place, so an account can have several valid passwords
// at once, each hashed with its own salt.
void AccountStore::AddCredential(std::int64_t account, const CredentialRow& c, std::int64_t now) {
  db_.Prepare("INSERT INTO credentials (account_id, salt, hash, created_ts) VALUES (?1, ?2, ?3, ?4)")
      .Bind(1, account)
      .Bind(2, std::span<const std::uint8_t>(c.salt))
      .Bind(3, std::span<const std::uint8_t>(c.hash))
      .Bind(4, now)
      .Run();
}

// Returns all credentials of the account in no fixed order. A password has to be hashed again with
// each salt before it can be compared.
std::vector<CredentialRow> AccountStore::Credentials(std::int64_t account) {
  Statement& s = db_.Prepare("SELECT salt, hash FROM credentials WHERE account_id = ?1").Bind(1, account);
  std::vector<CredentialRow> out;
  while (s.Step()) out.push_back({s.Blob(0), s.Blob(1)});
  return out;
}

// Provider and login form the primary key, so at most one account can match.
std::optional<std::int64_t> AccountStore::BoundAccount(const std::string& provider, const std::string& login) {
  Statement& s = db_.Prepare("SELECT account_id FROM social_bindings WHERE provider = ?1 AND login = ?2")
                     .Bind(1, provider)
                     .Bind(2, login);
  if (!s.Step()) return std::nullopt;
  return s.Int(0);
}

// Looks from the other side than BoundAccount: whether this account already has some login at the
// provider, whichever it is.
bool AccountStore::HasBinding(std::int64_t account, const std::string& provider) {
  Statement& s = db_.Prepare("SELECT 1 FROM social_bindings WHERE account_id = ?1 AND provider = ?2")
                     .Bind(1, account)
                     .Bind(2, provider);
  return s.Step();
}

// A plain INSERT, so a login that is already bound, or a second login of one account at the same
// provider, breaks a table constraint. Check BoundAccount and HasBinding first to give a proper
// answer instead of a database error.
void AccountStore::Bind(const std::string& provider, const std::string& login, std::int64_t account) {
  db_.Prepare("INSERT INTO social_bindings (provider, login, account_id) VALUES (?1, ?2, ?3)")
      .Bind(1, provider)
      .Bind(2, login)
      .Bind(3, account)
      .Run();
}

// Reads back what SetAttribute stored: the first column that is not NULL holds the value, tried as
// integer, text and then packed bytes. A missing row gives an empty value.
TrelkValue AccountStore::Attribute(std::int64_t account, const std::string& key) {
  Statement& s = db_.Prepare("SELECT ival, tval, fval FROM attributes WHERE account_id = ?1 AND key = ?2")
                     .Bind(1, account)
                     .Bind(2, key);
  if (!s.Step()) return {};
  if (!s.IsNull(0)) {
    const std::int64_t v = s.Int(0);
    // The type of the result depends on the size of the number: 2147483647 comes back as a 32-bit
    // value, 2147483648 as a 64-bit one.
    if (v >= INT32_MIN && v <= INT32_MAX) return static_cast<std::int32_t>(v);
    return v;
  }
  if (!s.IsNull(1)) return s.Text(1);
  if (!s.IsNull(2)) {
    auto bytes = s.Blob(2);
    try {
      return server_client::MessagePackDeserializer::Parse(bytes);
    } catch (...) {
      // Bytes that cannot be unpacked count as an empty value, so one damaged attribute does not
      // stop the caller from reading the rest.
      return {};
    }
  }
  return {};
}

// Looks at the integer column alone. A missing row gives 0, so the caller cannot tell an attribute
// never set from one set to zero.
std::int64_t AccountStore::IntAttribute(std::int64_t account, const std::string& key) {
  Statement& s =
      db_.Prepare("SELECT ival FROM attributes WHERE account_id = ?1 AND key = ?2").Bind(1, account).Bind(2, key);
  return s.Step() ? s.Int(0) : 0;
}

// The kind declared for the key picks the column, and a key without a declaration is treated as
// Free. A value that does not fit its declared kind is not refused: it goes into fval as
// MessagePack, which keeps its own type.
void AccountStore::SetAttribute(std::int64_t account, const std::string& key, const TrelkValue& value) {
  Statement& s = db_.Prepare(
      "INSERT OR REPLACE INTO attributes (account_id, key, ival, tval, fval) VALUES (?1, ?2, ?3, ?4, ?5)");
  s.Bind(1, account).Bind(2, key);
  const AttrKey* def = FindAttributeKey(key);
  const AttrKind kind = def ? def->kind : AttrKind::Free;
  std::int64_t i = 0;
  if (kind == AttrKind::Int && value.TryConvert(i)) {
    // Every branch sets the two columns it does not use to NULL. Attribute stops at the first
    // filled column, so a second filled one could hide the real value.
    s.Bind(3, i).BindNull(4).BindNull(5);
  } else if (kind == AttrKind::Text && value.AsString()) {
    s.BindNull(3).Bind(4, *value.AsString()).BindNull(5);
  } else {
    std::vector<std::uint8_t> bytes;
    server_client::MessagePackSerializer::SerializeValue(value, bytes);
    s.BindNull(3).BindNull(4).Bind(5, std::span<const std::uint8_t>(bytes));
  }
  s.Run();
}

// Creates the car and its parts with several inserts, so run it inside a transaction if a car
// without all its parts must not remain. An account can own a given item only once; a second car
// of the same item breaks the UNIQUE rule.
std::int64_t AccountStore::AddCar(std::int64_t account, std::int32_t item, std::int32_t grade,
                                  const std::vector<std::int32_t>& part_items) {
  db_.Prepare(
         "INSERT INTO cars (id, account_id, item_id, grade) "
         "VALUES ((SELECT coalesce(max(id) + 1, ?1) FROM cars), ?2, ?3, ?4)")
      .Bind(1, kFirstCarId)
      .Bind(2, account)
      .Bind(3, item)
      .Bind(4, grade)
      .Run();
  // Taken before the parts are inserted, because each of those inserts changes the last inserted
  // id.
  const std::int64_t car = db_.LastInsertId();
  // Slots count from 1 while the list counts from 0: a list of 7 and 9 puts item 7 in slot 1 and
  // item 9 in slot 2. State and install time take their defaults of 0.
  for (std::size_t i = 0; i < part_items.size(); ++i)
    db_.Prepare("INSERT INTO car_parts (car_id, slot_id, item_id) VALUES (?1, ?2, ?3)")
        .Bind(1, car)
        .Bind(2, static_cast<std::int64_t>(i + 1))
        .Bind(3, part_items[i])
        .Run();
  return car;
}

std::vector<CarState> AccountStore::Cars(std::int64_t account) {
  std::vector<CarState> cars;
  {
    // The car rows are read to the end before the first parts query starts, so the two statements
    // are never stepped in turns. The parts list of each car stays empty until the loop below
    // fills it.
    Statement& s =
        db_.Prepare("SELECT id, item_id, grade, upgrade_end_ts FROM cars WHERE account_id = ?1 ORDER BY id")
            .Bind(1, account);
    while (s.Step())
      cars.push_back({s.Int(0), static_cast<std::int32_t>(s.Int(1)), static_cast<std::int32_t>(s.Int(2)), s.Int(3), {}});
  }
  for (auto& car : cars) {
    Statement& p = db_.Prepare(
                          "SELECT slot_id, item_id, state, install_end_ts FROM car_parts WHERE car_id = ?1 "
                          "ORDER BY slot_id")
                       .Bind(1, car.id);
    while (p.Step())
      car.parts.push_back({static_cast<std::int32_t>(p.Int(0)), static_cast<std::int32_t>(p.Int(1)),
                           static_cast<std::int32_t>(p.Int(2)), p.Int(3)});
  }
  return cars;
}

// Searches only the cars of this account, so the id of another player's car gives an empty result.
// This makes it the ownership check to use before the setters below, which take a car id alone. It
// loads every car of the account with its parts to find one.
std::optional<CarState> AccountStore::Car(std::int64_t account, std::int64_t car) {
  for (auto& c : Cars(account))
    if (c.id == car) return c;
  return std::nullopt;
}

void AccountStore::SetCarUpgrade(std::int64_t car, std::int64_t endTs) {
  db_.Prepare("UPDATE cars SET upgrade_end_ts = ?2 WHERE id = ?1").Bind(1, car).Bind(2, endTs).Run();
}

// Setting a grade also ends a running upgrade by clearing its end time. The listed slots get new
// items with state and install time back at 0, whatever they held before. Slots past the end of
// the list keep their old parts, so pass one item for each slot that should change.
void AccountStore::SetCarGrade(std::int64_t car, std::int32_t grade, const std::vector<std::int32_t>& part_items) {
  db_.Prepare("UPDATE cars SET grade = ?2, upgrade_end_ts = 0 WHERE id = ?1").Bind(1, car).Bind(2, grade).Run();
  for (std::size_t i = 0; i < part_items.size(); ++i)
    db_.Prepare(
           "INSERT OR REPLACE INTO car_parts (car_id, slot_id, item_id, state, install_end_ts) VALUES (?1, ?2, ?3, 0, 0)")
        .Bind(1, car)
        .Bind(2, static_cast<std::int64_t>(i + 1))
        .Bind(3, part_items[i])
        .Run();
}

// Changes the state and end time of an existing slot and keeps its item. A slot without a row is
// not created.
void AccountStore::SetPart(std::int64_t car, std::int32_t slot, std::int32_t state, std::int64_t endTs) {
  db_.Prepare("UPDATE car_parts SET state = ?3, install_end_ts = ?4 WHERE car_id = ?1 AND slot_id = ?2")
      .Bind(1, car)
      .Bind(2, slot)
      .Bind(3, state)
      .Bind(4, endTs)
      .Run();
}

// Rows whose amount has dropped to 0 stay in the table, since AddItem only changes the number, so
// they are filtered out here.
std::vector<ItemHolding> AccountStore::Items(std::int64_t account, ItemKind kind) {
  Statement& s = db_.Prepare(
                        "SELECT id, item_id, amount FROM items WHERE account_id = ?1 AND kind = ?2 AND amount > 0 "
                        "ORDER BY item_id")
                     .Bind(1, account)
                     .Bind(2, static_cast<std::int64_t>(kind));
  std::vector<ItemHolding> out;
  while (s.Step()) out.push_back({s.Int(0), static_cast<std::int32_t>(s.Int(1)), s.Int(2)});
  return out;
}

std::int64_t AccountStore::ItemAmount(std::int64_t account, ItemKind kind, std::int32_t item) {
  Statement& s = db_.Prepare("SELECT amount FROM items WHERE account_id = ?1 AND kind = ?2 AND item_id = ?3")
                     .Bind(1, account)
                     .Bind(2, static_cast<std::int64_t>(kind))
                     .Bind(3, item);
  return s.Step() ? s.Int(0) : 0;
}

// Adds to the holding, or creates it with delta as its amount. In the conflict branch
// excluded.amount is that same delta: a holding of 5 with a delta of -2 becomes 3. Nothing here
// stops the amount from going below zero, so check ItemAmount before taking items away.
void AccountStore::AddItem(std::int64_t account, ItemKind kind, std::int32_t item, std::int64_t delta) {
  db_.Prepare(
         "INSERT INTO items (account_id, kind, item_id, amount) VALUES (?1, ?2, ?3, ?4) "
         "ON CONFLICT (account_id, kind, item_id) DO UPDATE SET amount = amount + excluded.amount")
      .Bind(1, account)
      .Bind(2, static_cast<std::int64_t>(kind))
      .Bind(3, item)
      .Bind(4, delta)
      .Run();
}

// The order is the one in which AddChest numbered the chests, with the id to settle equal numbers.
std::vector<ChestState> AccountStore::Chests(std::int64_t account) {
  Statement& s = db_.Prepare("SELECT id, item_id, unlock_end_ts, open FROM chests WHERE account_id = ?1 ORDER BY ord, id")
                     .Bind(1, account);
  std::vector<ChestState> out;
  while (s.Step()) out.push_back({s.Int(0), static_cast<std::int32_t>(s.Int(1)), s.Int(2), s.Int(3) != 0});
  return out;
}

// The new chest goes last: its ord is the account's highest plus one, or 0 for the first chest.
// Removing a chest does not renumber the others, so after 0, 1 and 2 lose the middle one, the next
// chest gets 3.
std::int64_t AccountStore::AddChest(std::int64_t account, std::int32_t item) {
  db_.Prepare(
         "INSERT INTO chests (account_id, item_id, ord) "
         "VALUES (?1, ?2, (SELECT coalesce(max(ord) + 1, 0) FROM chests WHERE account_id = ?1))")
      .Bind(1, account)
      .Bind(2, item)
      .Run();
  return db_.LastInsertId();
}

// Stores only the time at which the unlock ends. The open flag is separate and is set by
// SetChestOpen, not by time running out.
void AccountStore::SetChestUnlock(std::int64_t chest, std::int64_t endTs) {
  db_.Prepare("UPDATE chests SET unlock_end_ts = ?2 WHERE id = ?1").Bind(1, chest).Bind(2, endTs).Run();
}

void AccountStore::SetChestOpen(std::int64_t chest) {
  db_.Prepare("UPDATE chests SET open = 1 WHERE id = ?1").Bind(1, chest).Run();
}

void AccountStore::RemoveChest(std::int64_t chest) {
  db_.Prepare("DELETE FROM chests WHERE id = ?1").Bind(1, chest).Run();
}

// The pending rewards are two columns of the account row rather than a table of their own. An
// unknown account reads as having none.
PendingRewards AccountStore::Pending(std::int64_t account) {
  Statement& s =
      db_.Prepare("SELECT temp_chest_item, consolation_pending FROM accounts WHERE id = ?1").Bind(1, account);
  if (!s.Step()) return {};
  return {static_cast<std::int32_t>(s.Int(0)), s.Int(1) != 0};
}

// Writes both fields, so to change one, read Pending first and pass the other back as it was.
void AccountStore::SetPending(std::int64_t account, const PendingRewards& p) {
  db_.Prepare("UPDATE accounts SET temp_chest_item = ?2, consolation_pending = ?3 WHERE id = ?1")
      .Bind(1, account)
      .Bind(2, p.tempChest)
      .Bind(3, p.consolation ? 1 : 0)
      .Run();
}

// Points are added to the score of this board and run, and the time moves forward to the latest
// addition. With 30 points at time 100 and 20 more at time 160, the row holds 50 reached at 160.
void AccountStore::AddScore(const std::string& board, std::int64_t run, std::int64_t account, std::int64_t points,
                            std::int64_t now) {
  db_.Prepare(
         "INSERT INTO lb_scores (board, run, account_id, score, reached_ts) VALUES (?1, ?2, ?3, ?4, ?5) "
         "ON CONFLICT (board, run, account_id) DO UPDATE SET score = score + excluded.score, "
         "reached_ts = excluded.reached_ts")
      .Bind(1, board)
      .Bind(2, run)
      .Bind(3, account)
      .Bind(4, points)
      .Bind(5, now)
      .Run();
}

// Best score first. On a tie the account that reached its score earlier is ahead, and the lower id
// settles equal times, so the ranking is the same on every read.
std::vector<AccountStore::Score> AccountStore::Scores(const std::string& board, std::int64_t run) {
  Statement& s = db_.Prepare(
                        "SELECT account_id, score, reached_ts FROM lb_scores WHERE board = ?1 AND run = ?2 "
                        "ORDER BY score DESC, reached_ts, account_id")
                     .Bind(1, board)
                     .Bind(2, run);
  std::vector<Score> out;
  while (s.Step()) out.push_back({s.Int(0), s.Int(1), s.Int(2)});
  return out;
}

// Counts this use and returns the total including it, so the first call of a day gives 1 and a
// limit of 3 is passed when the result is 4. Asking is itself a use; there is no way here to look
// without counting. The caller chooses the day number, and a new one starts a new row.
std::int64_t AccountStore::CountToday(std::int64_t account, const std::string& kind, std::int64_t day) {
  db_.Prepare(
         "INSERT INTO caps (account_id, kind, day, count) VALUES (?1, ?2, ?3, 1) "
         "ON CONFLICT (account_id, kind, day) DO UPDATE SET count = count + 1")
      .Bind(1, account)
      .Bind(2, kind)
      .Bind(3, day)
      .Run();
  Statement& s = db_.Prepare("SELECT count FROM caps WHERE account_id = ?1 AND kind = ?2 AND day = ?3")
                     .Bind(1, account)
                     .Bind(2, kind)
                     .Bind(3, day);
  return s.Step() ? s.Int(0) : 0;
}

std::vector<LogicState> AccountStore::Logic(std::int64_t account) {
  Statement& s = db_.Prepare(
                        "SELECT tree_id, node_id, vars, entered_ts FROM logic_state WHERE account_id = ?1 "
                        "ORDER BY tree_id")
                     .Bind(1, account);
  std::vector<LogicState> out;
  while (s.Step()) {
    LogicState st{static_cast<std::int32_t>(s.Int(0)), static_cast<std::int32_t>(s.Int(1)), {}, s.Int(3)};
    // With exceptions turned off, text that is not valid JSON gives a discarded value, which is
    // not an object. The state is then still returned, with its tree, node and time but no
    // variables. Members that are not integers are skipped: from a = 3 and b = "x" only a is kept.
    auto vars = nlohmann::json::parse(s.Text(2), nullptr, false);
    if (vars.is_object())
      for (auto it = vars.begin(); it != vars.end(); ++it)
        if (it->is_number_integer()) st.vars[it.key()] = it->get<std::int64_t>();
    out.push_back(std::move(st));
  }
  return out;
}

// An account has one row per tree, and saving replaces it whole. Variables missing from the given
// state are therefore dropped, not merged with the stored ones.
void AccountStore::SaveLogic(std::int64_t account, const LogicState& state) {
  // Begins as an object because a default JSON value is null; a state without variables is then
  // stored as an empty object.
  nlohmann::json vars = nlohmann::json::object();
  for (const auto& [name, value] : state.vars) vars[name] = value;
  db_.Prepare(
         "INSERT OR REPLACE INTO logic_state (account_id, tree_id, node_id, vars, entered_ts) "
         "VALUES (?1, ?2, ?3, ?4, ?5)")
      .Bind(1, account)
      .Bind(2, state.treeID)
      .Bind(3, state.nodeID)
      .Bind(4, vars.dump())
      .Bind(5, state.enteredTs)
      .Run();
}

}  // namespace game_server
