/*
 * SQLite's prepare, bind and column calls are wrapped here. Statements are prepared persistent and
 * finalized by the unique_ptr's deleter, and a SQLiteStatementRun resets and unbinds its statement
 * when it leaves scope, so the next run starts clean.
 */
#include "platform/foundation/sqlite_statement.h"

#include <sqlite3.h>

namespace platform {

void SQLiteStatementFinalizer::operator()(sqlite3_stmt* statement) const { sqlite3_finalize(statement); }

SQLiteStatement prepareStatement(sqlite3* db, const char* sql) {
  sqlite3_stmt* statement = nullptr;
  // The length -1 reads `sql` up to its NUL. On failure `statement` may be null, which
  // sqlite3_finalize accepts.
  if (sqlite3_prepare_v3(db, sql, -1, SQLITE_PREPARE_PERSISTENT, &statement, nullptr) != SQLITE_OK) {
    sqlite3_finalize(statement);
    return nullptr;
  }
  return SQLiteStatement(statement);
}

SQLiteStatementRun::~SQLiteStatementRun() {
  sqlite3_reset(statement_);
  sqlite3_clear_bindings(statement_);
}

bool bindText(sqlite3_stmt* statement, int index, const std::string& text) {
  return sqlite3_bind_text64(statement, index, text.data(), text.size(), SQLITE_TRANSIENT, SQLITE_UTF8) ==
         SQLITE_OK;
}

std::string columnText(sqlite3_stmt* statement, int column) {
  const unsigned char* text = sqlite3_column_text(statement, column);
  // The byte count is taken after sqlite3_column_text, so it measures the text that call returned.
  const int length = sqlite3_column_bytes(statement, column);
  return text == nullptr ? std::string() : std::string(reinterpret_cast<const char*>(text), length);
}

}  // namespace platform
