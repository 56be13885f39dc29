#pragma once

// The push client's record of its registration: the device token it registered, the account that
// goes with the next registration, and whether the device was unregistered. One SQLite file in the
// application's data directory, readable and writable by its owner only. Every statement is prepared
// once with bound parameters. Errors are logged; reads then give nothing and writes false. Main thread.

#include <filesystem>
#include <optional>
#include <string>

#include "platform/foundation/sqlite_statement.h"

struct sqlite3;

namespace push {

inline constexpr const char* kPushStoreFileName = "push.sqlite";

class PushStore {
 public:
  explicit PushStore(const std::filesystem::path& file);
  ~PushStore();
  PushStore(const PushStore&) = delete;
  PushStore& operator=(const PushStore&) = delete;

  bool isOpen() const { return db_ != nullptr; }

  std::optional<std::string> token();
  bool setToken(const std::string& token);
  std::optional<std::string> account();
  bool setAccount(const std::string& account);
  bool isUnregistered();
  bool setUnregistered(bool unregistered);

 private:
  std::optional<std::string> value(const char* key);
  bool setValue(const char* key, const std::string& value);
  void logError(const char* what);

  sqlite3* db_ = nullptr;
  platform::SQLiteStatement select_;
  platform::SQLiteStatement upsert_;
};

}  // namespace push
