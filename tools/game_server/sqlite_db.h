#pragma once

// A thin layer over SQLite: one connection, prepared statements with bound
// parameters (no SQL is ever built from message input), and a scoped
// immediate transaction.

#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <stdexcept>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

struct sqlite3;
struct sqlite3_stmt;

namespace game_server {

class DbError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

class Statement {
 public:
  Statement(sqlite3* db, sqlite3_stmt* stmt) : db_(db), stmt_(stmt) {}
  Statement(const Statement&) = delete;
  Statement& operator=(const Statement&) = delete;

  // Binding starts from a reset statement; indices are 1-based.
  Statement& Bind(int index, std::int64_t value);
  Statement& Bind(int index, std::string_view value);
  Statement& Bind(int index, std::span<const std::uint8_t> value);
  Statement& BindNull(int index);
  // One step; true while a row is available.
  bool Step();
  // Steps to the end (for writes).
  void Run();
  std::int64_t Int(int column) const;
  std::string Text(int column) const;
  std::vector<std::uint8_t> Blob(int column) const;
  bool IsNull(int column) const;
  // Clears bindings and rewinds; the cache calls it before handing the
  // statement out again.
  void Reset();

 private:
  void Check(int rc) const;
  sqlite3* db_;
  sqlite3_stmt* stmt_;
};

class Database {
 public:
  // ":memory:" for a private in-memory database. Files get WAL, NORMAL sync
  // (FULL with `full_sync`) and foreign keys.
  explicit Database(const std::string& path, bool full_sync = false);
  ~Database();
  Database(const Database&) = delete;
  Database& operator=(const Database&) = delete;

  // A cached prepared statement, reset and ready to bind.
  Statement& Prepare(std::string_view sql);
  // Runs fixed SQL text of the program itself (schema, pragmas).
  void ExecScript(const char* sql);
  // Rewinds every statement still holding a row: an unfinished read keeps
  // its snapshot, and with it the WAL, from being folded back.
  void ResetAll();
  std::int64_t LastInsertId() const;
  int Changes() const;
  bool InTransaction() const;

 private:
  sqlite3* db_ = nullptr;
  std::unordered_map<std::string, std::unique_ptr<Statement>> cache_;
  std::vector<sqlite3_stmt*> raw_;
};

// BEGIN IMMEDIATE ... COMMIT; rolls back when left without Commit().
class Transaction {
 public:
  explicit Transaction(Database& db);
  ~Transaction();
  Transaction(const Transaction&) = delete;
  Transaction& operator=(const Transaction&) = delete;
  void Commit();

 private:
  Database& db_;
  bool done_ = false;
};

}  // namespace game_server
