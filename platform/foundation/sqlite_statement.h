#pragma once

// Prepared SQLite statements as the application's stores use them: prepared once, run many times with
// bound parameters, so that no SQL text is ever built from stored or outside values.

#include <memory>
#include <string>

struct sqlite3;
struct sqlite3_stmt;

namespace platform {

struct SQLiteStatementFinalizer {
  void operator()(sqlite3_stmt* statement) const;
};
using SQLiteStatement = std::unique_ptr<sqlite3_stmt, SQLiteStatementFinalizer>;

// A persistent prepared statement, or nullptr when `sql` does not prepare (the caller logs why).
SQLiteStatement prepareStatement(sqlite3* db, const char* sql);

// Leaves a reused statement ready for its next run, whatever happened in this one.
class SQLiteStatementRun {
 public:
  explicit SQLiteStatementRun(sqlite3_stmt* statement) : statement_(statement) {}
  ~SQLiteStatementRun();
  SQLiteStatementRun(const SQLiteStatementRun&) = delete;
  SQLiteStatementRun& operator=(const SQLiteStatementRun&) = delete;

 private:
  sqlite3_stmt* statement_;
};

// Binds `text` (UTF-8, copied) to parameter `index`; false when SQLite refuses it.
bool bindText(sqlite3_stmt* statement, int index, const std::string& text);
// The text of `column` of the current row ("" for NULL).
std::string columnText(sqlite3_stmt* statement, int column);

}  // namespace platform
