#include "extension/db/sqlite_db.h"

#include <fcntl.h>
#include <sqlite3.h>
#include <unistd.h>

#include <cstring>
#include <mutex>
#include <string>
#include <utility>

#include "base/files/file_path.h"
#include "base/files/file_util.h"
#include "extension/db/sqlite_result_table.h"
#include "extension/db/sqlite_statement.h"

namespace base {
namespace db {

namespace {

// With memory statistics on, every allocation of every connection passes one
// process-wide mutex, and the system's SQLite (built without per-connection
// lookaside memory) allocates for nearly every step: stores opened side by
// side on several threads then queue behind each other. Nothing in this
// system reads the statistics or sets a heap limit. The setting must come
// before SQLite starts; when the host started it first, the call is refused
// and the host's setting stays.
void TurnMemoryStatisticsOffBeforeFirstUse() {
  static std::once_flag once;
  std::call_once(once, [] { (void)sqlite3_config(SQLITE_CONFIG_MEMSTATUS, 0); });
}

// SQLite makes a new database file with its own default mode (less the
// umask) and gives the journals it makes beside it the mode of the database
// file: a private file made first keeps all of them the owner's. A file that
// is there already is made private too.
void MakePrivateFileFirst(const char* path, int flags) {
  if (!(flags & SQLITE_OPEN_CREATE) || (flags & SQLITE_OPEN_MEMORY))
    return;
  const std::string name = path;
  if (name.empty() || name == ":memory:" || ((flags & SQLITE_OPEN_URI) && name.compare(0, 5, "file:") == 0))
    return;
  const int fd = base::OpenPrivateFile(base::FilePath(name), O_RDWR | O_CREAT);
  if (fd >= 0)
    close(fd);
}

}  // namespace

SQLiteDB::SQLiteDB() : db_(nullptr) {}

SQLiteDB::~SQLiteDB() {
  Release();
}

SQLiteDB::SQLiteDB(SQLiteDB&& other) noexcept : db_(other.db_) {
  other.db_ = nullptr;
}

SQLiteDB& SQLiteDB::operator=(SQLiteDB&& other) noexcept {
  if (this != &other) {
    Release();
    db_ = other.db_;
    other.db_ = nullptr;
  }
  return *this;
}

void SQLiteDB::Release() {
  if (db_ == nullptr)
    return;
  sqlite3_interrupt(db_);
  // sqlite3_close would refuse while statements live and leave the handle
  // behind; close_v2 defers the release to the last finalize.
  sqlite3_close_v2(db_);
  db_ = nullptr;
}

bool SQLiteDB::Open(const char* path, const std::string& /*key*/, int flags) {
  Release();
  if (path == nullptr)
    return false;
  TurnMemoryStatisticsOffBeforeFirstUse();
  MakePrivateFileFirst(path, flags);
  sqlite3* db = nullptr;
  const int rc = sqlite3_open_v2(path, &db, flags, nullptr);
  if (rc != SQLITE_OK) {
    // SQLite hands out a handle even on failure; it must still be closed.
    sqlite3_close_v2(db);
    return false;
  }
  db_ = db;
  return true;
}

bool SQLiteDB::Open(int flags) {
  return Open(":memory:", std::string(), flags);
}

bool SQLiteDB::Close() {
  if (db_ == nullptr)
    return true;
  if (sqlite3_close(db_) != SQLITE_OK)
    return false;
  db_ = nullptr;
  return true;
}

void SQLiteDB::Interrupt() {
  if (db_ != nullptr)
    sqlite3_interrupt(db_);
}

bool SQLiteDB::Compact() {
  if (db_ == nullptr)
    return false;
  return sqlite3_exec(db_, "VACUUM", nullptr, nullptr, nullptr) == SQLITE_OK;
}

int SQLiteDB::Query(const char* sql, SQLiteQueryCallback callback, void* argument) const {
  if (sql == nullptr || db_ == nullptr)
    return SQLITE_MISUSE;
  return sqlite3_exec(db_, sql, callback, argument, nullptr);
}

int SQLiteDB::Query(SQLiteStatement& statement, const char* sql, int length) const {
  // SQLite destroys the prepared statement whatever finalize answers.
  statement.Finalize();
  if (sql == nullptr || db_ == nullptr)
    return SQLITE_MISUSE;
  // Counting the terminating zero lets SQLite skip its own scan.
  if (length < 0)
    length = static_cast<int>(std::strlen(sql)) + 1;
  return sqlite3_prepare_v2(db_, sql, length, &statement.stmt_, nullptr);
}

int SQLiteDB::Query(const char* sql, SQLiteResultTable& table) const {
  if (sql == nullptr || db_ == nullptr)
    return SQLITE_MISUSE;
  table.Free();
  const int rc = sqlite3_get_table(db_, sql, &table.table_, &table.rows_, &table.columns_, nullptr);
  if (rc != SQLITE_OK) {
    // On failure SQLite leaves no array; keep the table consistently empty.
    table.Free();
    return rc;
  }
  table.data_ = table.table_ + table.columns_;
  return SQLITE_OK;
}

int SQLiteDB::GetLastErrorCode() const {
  return db_ == nullptr ? 0 : sqlite3_errcode(db_);
}

int SQLiteDB::GetLastExtendedErrorCode() const {
  return db_ == nullptr ? 0 : sqlite3_extended_errcode(db_);
}

const char* SQLiteDB::GetLastErrorMessage() const {
  return db_ == nullptr ? "" : sqlite3_errmsg(db_);
}

int SQLiteDB::GetChanges() const {
  return db_ == nullptr ? -1 : sqlite3_changes(db_);
}

int SQLiteDB::GetTotalChanges() const {
  return db_ == nullptr ? -1 : sqlite3_total_changes(db_);
}

int64_t SQLiteDB::GetLastInsertRowId() const {
  return db_ == nullptr ? -1 : sqlite3_last_insert_rowid(db_);
}

bool SQLiteDB::InTransaction() const {
  return db_ != nullptr && sqlite3_get_autocommit(db_) == 0;
}

bool SQLiteDB::DoesTableExist(const char* name) const {
  return DoesTableOrIndexExist(name, "table");
}

bool SQLiteDB::DoesIndexExist(const char* name) const {
  return DoesTableOrIndexExist(name, "index");
}

bool SQLiteDB::DoesTableOrIndexExist(const char* name, const char* type) const {
  if (name == nullptr || type == nullptr)
    return false;
  SQLiteStatement statement;
  if (Query(statement, "SELECT name FROM sqlite_master WHERE type=? AND name=?", -1) != SQLITE_OK)
    return false;
  statement.BindText(1, type);
  statement.BindText(2, name);
  return statement.NextRow() == SQLITE_ROW;
}

bool SQLiteDB::DoesColumnExist(const char* table, const char* column) const {
  if (table == nullptr || column == nullptr)
    return false;
  // The table name is bound, never spliced into the SQL text.
  SQLiteStatement statement;
  if (Query(statement, "SELECT name FROM pragma_table_info(?)", -1) != SQLITE_OK)
    return false;
  statement.BindText(1, table);
  while (statement.NextRow() == SQLITE_ROW) {
    const char* name = statement.GetTextField(0);
    if (name != nullptr && std::strcmp(name, column) == 0)
      return true;
  }
  return false;
}

int SQLiteDB::SetBusyTimeout(int milliseconds) {
  if (db_ == nullptr)
    return SQLITE_MISUSE;
  return sqlite3_busy_timeout(db_, milliseconds);
}

int SQLiteDB::GetVersion() {
  return sqlite3_libversion_number();
}

}  // namespace db
}  // namespace base
