/*
 * Keeps a store's settings in a map that answers reads, with the table behind it for the next
 * load. LoadData fills the map and remembers the connection; until it has been given one, saving
 * fails while the map still works. UpdateData changes the map first and writes the row only when
 * asked to.
 */
#include "yub_service/db/runtime_data.h"

#include "extension/db/sqlite_db.h"
#include "extension/db/sqlite_statement.h"

namespace yub {
namespace service {

namespace {
constexpr int kSQLiteOk = 0;
constexpr int kSQLiteRow = 100;
constexpr int kSQLiteDone = 101;
}  // namespace

bool RunTimeData::LoadData(base::db::SQLiteDB* db) {
  // The store's lock comes first, then the object's own; the opposite order could deadlock with
  // another thread.
  std::unique_lock<std::recursive_mutex> store_lock = LockStore();
  std::lock_guard<std::recursive_mutex> hold(mutex_);
  db_ = db;
  // Cleared before the table is read, so a null database or a failed query leaves an empty copy,
  // not the rows loaded earlier.
  items_.clear();
  base::db::SQLiteStatement statement;
  if (!db_ || db_->Query(statement, "SELECT key, valid_flag, value FROM runtime_data") != kSQLiteOk)
    return true;
  while (statement.NextRow() == kSQLiteRow) {
    const char* key = statement.GetTextField(0);
    RunTimeDataItem item;
    item.key = key ? key : "";
    item.valid = statement.GetIntField(1) != 0;
    // A row whose flag is 0 keeps its key but gets an empty value: HasKey finds it, IsKeyValid
    // answers false.
    if (item.valid) {
      const char* value = statement.GetTextField(2);
      item.value.assign(value ? value : "", static_cast<size_t>(statement.GetBytesField(2)));
    }
    items_.emplace(item.key, std::move(item));
  }
  return true;
}

bool RunTimeData::HasKey(const std::string& key) {
  std::lock_guard<std::recursive_mutex> hold(mutex_);
  return items_.count(key) != 0;
}

bool RunTimeData::IsKeyValid(const std::string& key) {
  std::lock_guard<std::recursive_mutex> hold(mutex_);
  auto it = items_.find(key);
  return it != items_.end() && it->second.valid;
}

bool RunTimeData::GetData(RunTimeDataItem& item) {
  std::lock_guard<std::recursive_mutex> hold(mutex_);
  auto it = items_.find(item.key);
  if (it == items_.end())
    return false;
  item.value = it->second.value;
  item.valid = it->second.valid;
  return true;
}

bool RunTimeData::UpdateData(const RunTimeDataItem& item, bool save) {
  {
    // This scope ends before the save, because saving takes the store's lock, which must not be
    // taken under mutex_.
    std::lock_guard<std::recursive_mutex> hold(mutex_);
    items_[item.key] = item;
  }
  // The copy in memory keeps the new item even when the save fails.
  return save ? SaveRunTimeDataItemToDB(item) : true;
}

// Without a store lock the answer is an empty guard that owns nothing, so callers need no case of
// their own.
std::unique_lock<std::recursive_mutex> RunTimeData::LockStore() {
  return db_lock_ ? std::unique_lock<std::recursive_mutex>(*db_lock_) : std::unique_lock<std::recursive_mutex>();
}

base::db::SQLiteDB* RunTimeData::database() {
  std::lock_guard<std::recursive_mutex> hold(mutex_);
  return db_;
}

bool RunTimeData::SaveRunTimeDataItemToDB(const RunTimeDataItem& item) {
  base::db::SQLiteDB* db = database();
  if (!db)
    return false;
  std::unique_lock<std::recursive_mutex> store_lock = LockStore();
  base::db::SQLiteStatement statement;
  int code = db->Query(statement,
                        "INSERT INTO runtime_data(key, valid_flag, value) VALUES (?, ?, ?) "
                        "ON CONFLICT(key) DO UPDATE SET valid_flag = excluded.valid_flag, value = excluded.value");
  if (code != kSQLiteOk)
    return false;
  statement.BindText(1, item.key.data(), static_cast<int>(item.key.size()));
  statement.BindInt(2, item.valid ? 1 : 0);
  statement.BindText(3, item.value.data(), static_cast<int>(item.value.size()));
  code = statement.NextRow();
  return code == kSQLiteOk || code == kSQLiteRow || code == kSQLiteDone;
}

}  // namespace service
}  // namespace yub
