/*
 * Runs SQL over one SQLite connection and turns SQLite failures into DbError, except during a
 * transaction's rollback on destruction. Prepare hands out a cached statement by its SQL text, the
 * caller binds and steps it, and column reads apply to the row the last Step reached. Asking for
 * the same text again rewinds that same statement, so two reads of one query cannot overlap. A
 * Transaction goes through this cache too and rewinds all statements when it ends, so rows must be
 * copied out before then.
 */
#include "sqlite_db.h"

#include <memory>

#include <sqlite3.h>

namespace game_server {

void Statement::Check(int rc) const {
  if (rc != SQLITE_OK) throw DbError(sqlite3_errmsg(db_));
}

Statement& Statement::Bind(int index, std::int64_t value) {
  Check(sqlite3_bind_int64(stmt_, index, value));
  return *this;
}
Statement& Statement::Bind(int index, std::string_view value) {
  // SQLITE_TRANSIENT makes SQLite take its own copy, so the viewed text may go away before Step.
  Check(sqlite3_bind_text64(stmt_, index, value.data(), value.size(), SQLITE_TRANSIENT, SQLITE_UTF8));
  return *this;
}
Statement& Statement::Bind(int index, std::span<const std::uint8_t> value) {
  // A zero-length blob still binds as a blob, not as null.
  static const std::uint8_t kEmpty = 0;
  Check(sqlite3_bind_blob64(stmt_, index, value.empty() ? &kEmpty : value.data(), value.size(), SQLITE_TRANSIENT));
  return *this;
}
Statement& Statement::BindNull(int index) {
  Check(sqlite3_bind_null(stmt_, index));
  return *this;
}
bool Statement::Step() {
  const int rc = sqlite3_step(stmt_);
  if (rc == SQLITE_ROW) return true;
  if (rc == SQLITE_DONE) return false;
  throw DbError(sqlite3_errmsg(db_));
}
void Statement::Run() {
  while (Step()) {
  }
}
std::int64_t Statement::Int(int column) const { return sqlite3_column_int64(stmt_, column); }
std::string Statement::Text(int column) const {
  // The text is fetched first because that call may convert the value to UTF-8, which changes the
  // byte count. NULL reads as an empty string; IsNull tells the two apart.
  const auto* p = sqlite3_column_text(stmt_, column);
  const int n = sqlite3_column_bytes(stmt_, column);
  return p ? std::string(reinterpret_cast<const char*>(p), static_cast<std::size_t>(n)) : std::string();
}
std::vector<std::uint8_t> Statement::Blob(int column) const {
  const auto* p = static_cast<const std::uint8_t*>(sqlite3_column_blob(stmt_, column));
  const int n = sqlite3_column_bytes(stmt_, column);
  return p ? std::vector<std::uint8_t>(p, p + n) : std::vector<std::uint8_t>();
}
bool Statement::IsNull(int column) const { return sqlite3_column_type(stmt_, column) == SQLITE_NULL; }
void Statement::Reset() {
  sqlite3_reset(stmt_);
  // sqlite3_reset alone keeps the old bindings, so a parameter left unbound would carry over the
  // previous use's value.
  sqlite3_clear_bindings(stmt_);
}

Database::Database(const std::string& path, bool full_sync) {
  const int flags = SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX;
  if (sqlite3_open_v2(path.c_str(), &db_, flags, nullptr) != SQLITE_OK) {
    std::string message = db_ ? sqlite3_errmsg(db_) : "out of memory";
    // A failed open can still leave a handle, and the destructor does not run when the constructor
    // throws. The message is copied first because it belongs to the handle.
    sqlite3_close(db_);
    db_ = nullptr;
    throw DbError("cannot open " + path + ": " + message);
  }
  ExecScript("PRAGMA foreign_keys = ON;");
  if (path != ":memory:") {
    ExecScript("PRAGMA journal_mode = WAL;");
    ExecScript(full_sync ? "PRAGMA synchronous = FULL;" : "PRAGMA synchronous = NORMAL;");
    Statement& check = Prepare("PRAGMA quick_check");
    if (!check.Step() || check.Text(0) != "ok") throw DbError("integrity check failed for " + path);
    check.Reset();
  }
}

Database::~Database() {
  cache_.clear();
  // Statement does not finalize its handle; sqlite3_close refuses while any prepared statement
  // remains.
  for (sqlite3_stmt* s : raw_) sqlite3_finalize(s);
  sqlite3_close(db_);
}

Statement& Database::Prepare(std::string_view sql) {
  auto it = cache_.find(std::string(sql));
  if (it != cache_.end()) {
    it->second->Reset();
    return *it->second;
  }
  sqlite3_stmt* stmt = nullptr;
  if (sqlite3_prepare_v2(db_, sql.data(), static_cast<int>(sql.size()), &stmt, nullptr) != SQLITE_OK)
    throw DbError(std::string("prepare failed: ") + sqlite3_errmsg(db_));
  raw_.push_back(stmt);
  auto& slot = cache_[std::string(sql)];
  slot = std::make_unique<Statement>(db_, stmt);
  return *slot;
}

void Database::ExecScript(const char* sql) {
  char* error = nullptr;
  if (sqlite3_exec(db_, sql, nullptr, nullptr, &error) != SQLITE_OK) {
    std::string message = error ? error : "unknown error";
    sqlite3_free(error);
    throw DbError(message);
  }
}

void Database::ResetAll() {
  for (sqlite3_stmt* s : raw_)
    if (sqlite3_stmt_busy(s)) sqlite3_reset(s);
}

std::int64_t Database::LastInsertId() const { return sqlite3_last_insert_rowid(db_); }
int Database::Changes() const { return sqlite3_changes(db_); }
bool Database::InTransaction() const { return sqlite3_get_autocommit(db_) == 0; }

// Prepared once like every other statement: a request's transaction costs no
// SQL parsing.
Transaction::Transaction(Database& db) : db_(db) { db_.Prepare("BEGIN IMMEDIATE").Run(); }
// Every statement of the request is done with by its end.
Transaction::~Transaction() {
  // SQLite ends the transaction itself on some errors, such as a full disk, and a ROLLBACK would
  // then fail.
  if (!done_ && db_.InTransaction()) {
    db_.ResetAll();
    try {
      db_.Prepare("ROLLBACK").Run();
    } catch (...) {
    }
  }
  db_.ResetAll();
}
void Transaction::Commit() {
  db_.ResetAll();
  db_.Prepare("COMMIT").Run();
  // Reached only when COMMIT succeeded; if it throws, the destructor still rolls back.
  done_ = true;
}

}  // namespace game_server
