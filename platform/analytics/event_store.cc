#include "platform/analytics/event_store.h"

#include <algorithm>

#include <sqlite3.h>

#include "platform/foundation/app_directories.h"
#include "platform/foundation/log.h"

namespace analytics {
namespace {

constexpr const char* kErrorLog = "analytics: store %@ failed: %@";

// Write-ahead logging without a sync at every commit: a committed event survives the process stopping
// at any point (a power cut may lose the last commits), and recording one costs no disk flush.
constexpr const char* kJournalMode = "PRAGMA journal_mode=WAL";
constexpr const char* kSynchronous = "PRAGMA synchronous=NORMAL";
constexpr const char* kCreateTable =
    "CREATE TABLE IF NOT EXISTS events(id INTEGER PRIMARY KEY, session TEXT NOT NULL, kind TEXT NOT NULL,"
    " name TEXT NOT NULL, value_json TEXT NOT NULL, created_at INTEGER NOT NULL, channel TEXT NOT NULL)";
constexpr const char* kInsert =
    "INSERT INTO events(session, kind, name, value_json, created_at, channel) VALUES(?1, ?2, ?3, ?4, ?5, ?6)";
constexpr const char* kSelectOldest =
    "SELECT id, session, kind, name, value_json, created_at, channel FROM events ORDER BY id LIMIT ?1";
constexpr const char* kDeleteById = "DELETE FROM events WHERE id = ?1";
constexpr const char* kCountAll = "SELECT count(*) FROM events";

// A wait for another connection's lock (a second client over the same file) before giving up.
constexpr int kBusyTimeoutMs = 2000;

constexpr const char* kDeleteOldest = "DELETE FROM events WHERE id IN (SELECT id FROM events ORDER BY id LIMIT ?1)";
constexpr const char* kDroppedLog = "analytics: the store is full (limit %ld events); dropped the %ld oldest";

// A drop from a full store takes about one hundredth of the limit.
constexpr std::int64_t kDropBatchDivisor = 100;

using platform::bindText;
using platform::columnText;
using StatementRun = platform::SQLiteStatementRun;

}  // namespace

EventStore::EventStore(const std::filesystem::path& file, std::size_t maxEvents)
    : maxEvents_(std::max<std::size_t>(maxEvents, 1)) {
  sqlite3* db = nullptr;
  const int flags = SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_FULLMUTEX;
  if (sqlite3_open_v2(file.c_str(), &db, flags, nullptr) != SQLITE_OK) {
    platform::log(kErrorLog, {"open", db != nullptr ? sqlite3_errmsg(db) : "out of memory"});
    sqlite3_close(db);
    return;
  }
  db_ = db;
  // Before the journal mode is set: SQLite gives its journal files the database file's mode.
  platform::AppDirectories::makePrivate(file);
  sqlite3_busy_timeout(db_, kBusyTimeoutMs);
  if (!execute(kJournalMode) || !execute(kSynchronous) || !execute(kCreateTable)) {
    sqlite3_close(db_);
    db_ = nullptr;
    return;
  }
  insert_ = prepare(kInsert);
  selectOldest_ = prepare(kSelectOldest);
  deleteById_ = prepare(kDeleteById);
  countAll_ = prepare(kCountAll);
  deleteOldest_ = prepare(kDeleteOldest);
  if (!insert_ || !selectOldest_ || !deleteById_ || !countAll_ || !deleteOldest_) {
    insert_.reset();
    selectOldest_.reset();
    deleteById_.reset();
    countAll_.reset();
    deleteOldest_.reset();
    sqlite3_close(db_);
    db_ = nullptr;
  }
}

EventStore::~EventStore() {
  insert_.reset();
  selectOldest_.reset();
  deleteById_.reset();
  countAll_.reset();
  deleteOldest_.reset();
  if (db_ != nullptr) sqlite3_close(db_);
}

void EventStore::logError(const char* what) { platform::log(kErrorLog, {what, sqlite3_errmsg(db_)}); }

bool EventStore::execute(const char* sql) {
  if (sqlite3_exec(db_, sql, nullptr, nullptr, nullptr) != SQLITE_OK) {
    logError(sql);
    return false;
  }
  return true;
}

EventStore::Statement EventStore::prepare(const char* sql) {
  Statement statement = platform::prepareStatement(db_, sql);
  if (!statement) logError(sql);
  return statement;
}

std::optional<std::int64_t> EventStore::append(const StoredEvent& event) {
  if (!isOpen()) return std::nullopt;
  if (!execute("BEGIN IMMEDIATE")) return std::nullopt;
  const std::optional<std::int64_t> id = makeRoom() ? insert(event) : std::nullopt;
  if (!id || !execute("COMMIT")) {
    execute("ROLLBACK");
    return std::nullopt;
  }
  return id;
}

bool EventStore::makeRoom() {
  const std::int64_t stored = count();
  const auto limit = static_cast<std::int64_t>(maxEvents_);
  if (stored < limit) return true;
  // A full store drops a batch at once, so that the appends after it neither delete nor log one row
  // each while events keep coming and no report leaves.
  const std::int64_t excess = stored - limit + std::max<std::int64_t>(limit / kDropBatchDivisor, 1);
  sqlite3_stmt* statement = deleteOldest_.get();
  StatementRun run(statement);
  sqlite3_bind_int64(statement, 1, excess);
  if (sqlite3_step(statement) != SQLITE_DONE) {
    logError("drop oldest");
    return false;
  }
  platform::log(kDroppedLog, {static_cast<long>(limit), static_cast<long>(sqlite3_changes(db_))});
  return true;
}

std::optional<std::int64_t> EventStore::insert(const StoredEvent& event) {
  sqlite3_stmt* statement = insert_.get();
  StatementRun run(statement);
  const bool bound = bindText(statement, 1, event.session) && bindText(statement, 2, event.kind) &&
                     bindText(statement, 3, event.name) && bindText(statement, 4, event.valueJson) &&
                     sqlite3_bind_int64(statement, 5, event.createdAt) == SQLITE_OK &&
                     bindText(statement, 6, event.channel);
  if (!bound || sqlite3_step(statement) != SQLITE_DONE) {
    logError("insert");
    return std::nullopt;
  }
  return sqlite3_last_insert_rowid(db_);
}

std::vector<StoredEvent> EventStore::oldest(std::size_t limit) {
  std::vector<StoredEvent> rows;
  if (!isOpen()) return rows;
  sqlite3_stmt* statement = selectOldest_.get();
  StatementRun run(statement);
  sqlite3_bind_int64(statement, 1, static_cast<sqlite3_int64>(limit));
  int step = SQLITE_ROW;
  while ((step = sqlite3_step(statement)) == SQLITE_ROW) {
    StoredEvent row;
    row.id = sqlite3_column_int64(statement, 0);
    row.session = columnText(statement, 1);
    row.kind = columnText(statement, 2);
    row.name = columnText(statement, 3);
    row.valueJson = columnText(statement, 4);
    row.createdAt = sqlite3_column_int64(statement, 5);
    row.channel = columnText(statement, 6);
    rows.push_back(std::move(row));
  }
  if (step != SQLITE_DONE) {
    logError("select");
    rows.clear();
  }
  return rows;
}

bool EventStore::remove(const std::vector<std::int64_t>& ids) {
  if (!isOpen()) return false;
  if (!execute("BEGIN IMMEDIATE")) return false;
  for (std::int64_t id : ids) {
    sqlite3_stmt* statement = deleteById_.get();
    StatementRun run(statement);
    sqlite3_bind_int64(statement, 1, id);
    if (sqlite3_step(statement) != SQLITE_DONE) {
      logError("delete");
      execute("ROLLBACK");
      return false;
    }
  }
  if (!execute("COMMIT")) {
    execute("ROLLBACK");
    return false;
  }
  return true;
}

std::int64_t EventStore::count() {
  if (!isOpen()) return 0;
  sqlite3_stmt* statement = countAll_.get();
  StatementRun run(statement);
  if (sqlite3_step(statement) != SQLITE_ROW) {
    logError("count");
    return 0;
  }
  return sqlite3_column_int64(statement, 0);
}

}  // namespace analytics
