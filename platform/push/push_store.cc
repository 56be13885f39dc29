/*
 * Keeps the push client's record as key/value rows of one SQLite table, which is created when the
 * file opens. The constructor makes the file owner-only, opens it, creates the table, and prepares
 * one SELECT and one UPSERT statement. If any of these steps fails it closes everything, so
 * isOpen() is false, every later read gives nothing and every write gives false. The typed
 * accessors all go through value() and setValue(), which reuse the two prepared statements.
 */
#include "platform/push/push_store.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include <sqlite3.h>

#include "platform/foundation/log.h"

namespace push {
namespace {

constexpr const char* kErrorLog = "push: store %@ failed: %@";
constexpr const char* kCreateTable = "CREATE TABLE IF NOT EXISTS state(key TEXT PRIMARY KEY, value TEXT NOT NULL)";
constexpr const char* kSelect = "SELECT value FROM state WHERE key = ?1";
constexpr const char* kUpsert =
    "INSERT INTO state(key, value) VALUES(?1, ?2) ON CONFLICT(key) DO UPDATE SET value = excluded.value";

// Keys of the state table.
constexpr const char* kKeyToken = "token";
constexpr const char* kKeyAccount = "account";
constexpr const char* kKeyUnregistered = "unregistered";
constexpr const char* kYes = "1";
constexpr const char* kNo = "0";

// While the database is busy, a statement is retried for up to 2 s before it fails.
constexpr int kBusyTimeoutMs = 2000;

// Makes the file (when missing) and keeps it to its owner. SQLite gives its journal the same mode.
bool makePrivate(const std::filesystem::path& file) {
  // O_NOFOLLOW refuses a symbolic link in place of the file. The later fchmod also narrows the
  // mode of a file that already existed, which the mode given to O_CREAT does not do.
  const int fd = ::open(file.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, S_IRUSR | S_IWUSR);
  if (fd < 0) {
    platform::log(kErrorLog, {"open " + file.string(), std::strerror(errno)});
    return false;
  }
  const bool ok = ::fchmod(fd, S_IRUSR | S_IWUSR) == 0;
  if (!ok) platform::log(kErrorLog, {"chmod " + file.string(), std::strerror(errno)});
  ::close(fd);
  return ok;
}

}  // namespace

PushStore::PushStore(const std::filesystem::path& file) {
  if (!makePrivate(file)) return;
  sqlite3* db = nullptr;
  // Opened without SQLITE_OPEN_CREATE, because makePrivate has already made the file.
  if (sqlite3_open_v2(file.c_str(), &db, SQLITE_OPEN_READWRITE, nullptr) != SQLITE_OK) {
    // sqlite3_open_v2 can return a handle even when it fails, and that handle must still be
    // closed; a null handle means it ran out of memory.
    platform::log(kErrorLog, {"open", db != nullptr ? sqlite3_errmsg(db) : "out of memory"});
    sqlite3_close(db);
    return;
  }
  db_ = db;
  sqlite3_busy_timeout(db_, kBusyTimeoutMs);
  if (sqlite3_exec(db_, kCreateTable, nullptr, nullptr, nullptr) != SQLITE_OK) {
    logError("create");
  } else {
    select_ = platform::prepareStatement(db_, kSelect);
    upsert_ = platform::prepareStatement(db_, kUpsert);
    if (select_ && upsert_) return;
    logError("prepare");
  }
  // Reached on any failure after the open: the statements are released before the handle is
  // closed.
  select_.reset();
  upsert_.reset();
  sqlite3_close(db_);
  db_ = nullptr;
}

PushStore::~PushStore() {
  select_.reset();
  upsert_.reset();
  if (db_ != nullptr) sqlite3_close(db_);
}

void PushStore::logError(const char* what) { platform::log(kErrorLog, {what, sqlite3_errmsg(db_)}); }

std::optional<std::string> PushStore::value(const char* key) {
  if (!isOpen()) return std::nullopt;
  sqlite3_stmt* statement = select_.get();
  platform::SQLiteStatementRun run(statement);
  if (!platform::bindText(statement, 1, key)) {
    logError("read");
    return std::nullopt;
  }
  const int step = sqlite3_step(statement);
  // At most one row can match, because key is the primary key.
  if (step == SQLITE_ROW) return platform::columnText(statement, 0);
  if (step != SQLITE_DONE) logError("read");
  return std::nullopt;
}

bool PushStore::setValue(const char* key, const std::string& value) {
  if (!isOpen()) return false;
  sqlite3_stmt* statement = upsert_.get();
  platform::SQLiteStatementRun run(statement);
  if (!platform::bindText(statement, 1, key) || !platform::bindText(statement, 2, value) ||
      sqlite3_step(statement) != SQLITE_DONE) {
    logError("write");
    return false;
  }
  return true;
}

std::optional<std::string> PushStore::token() { return value(kKeyToken); }
bool PushStore::setToken(const std::string& token) { return setValue(kKeyToken, token); }
std::optional<std::string> PushStore::account() { return value(kKeyAccount); }
bool PushStore::setAccount(const std::string& account) { return setValue(kKeyAccount, account); }
// A missing or unreadable row counts as not unregistered, and so does any value other than "1".
bool PushStore::isUnregistered() { return value(kKeyUnregistered) == kYes; }
bool PushStore::setUnregistered(bool unregistered) { return setValue(kKeyUnregistered, unregistered ? kYes : kNo); }

}  // namespace push
