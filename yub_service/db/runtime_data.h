#ifndef YUB_SERVICE_DB_RUNTIME_DATA_H_
#define YUB_SERVICE_DB_RUNTIME_DATA_H_

#include <map>
#include <mutex>
#include <string>

namespace base {
namespace db {
class SQLiteDB;
}
}  // namespace base

namespace yub {
namespace service {

// One key-value setting of a store, kept in its `runtime_data` table.
struct RunTimeDataItem {
  RunTimeDataItem() = default;
  explicit RunTimeDataItem(const std::string& item_key) : valid(true), key(item_key) {}
  RunTimeDataItem(const std::string& item_key, const std::string& item_value, bool item_valid = true)
      : valid(item_valid), key(item_key), value(item_value) {}

  bool valid = false;
  std::string key;
  std::string value;
};

// The `runtime_data` table of one store and its copy in memory. Any thread:
// the copy is guarded by the object's own recursive mutex; the table is
// written under the store's lock (`db_lock`), which the store's open and
// close hold too, so a write never meets a closing connection. The store's
// lock is never taken while the object's own mutex is held.
class RunTimeData {
 public:
  explicit RunTimeData(std::recursive_mutex* db_lock = nullptr) : db_lock_(db_lock) {}
  RunTimeData(const RunTimeData&) = delete;
  RunTimeData& operator=(const RunTimeData&) = delete;

  // Replaces the copy in memory with the table's rows; the first row of a
  // key wins. True also when the table cannot be read.
  bool LoadData(base::db::SQLiteDB* db);
  bool HasKey(const std::string& key);
  bool IsKeyValid(const std::string& key);
  // Fills the value and the valid flag of item.key; false when unknown.
  bool GetData(RunTimeDataItem& item);
  // Puts the item in memory, replacing what the key held, and with `save`
  // also into the table (the answer is then whether that worked).
  bool UpdateData(const RunTimeDataItem& item, bool save);
  [[nodiscard]] bool SaveRunTimeDataItemToDB(const RunTimeDataItem& item);

 private:
  base::db::SQLiteDB* database();
  std::unique_lock<std::recursive_mutex> LockStore();

  std::recursive_mutex* const db_lock_;
  std::recursive_mutex mutex_;
  base::db::SQLiteDB* db_ = nullptr;
  std::map<std::string, RunTimeDataItem> items_;
};

inline constexpr char kCreateRunTimeDataTableSql[] =
    "CREATE TABLE IF NOT EXISTS runtime_data(key TEXT PRIMARY KEY, valid_flag INTEGER, value TEXT)";

}  // namespace service
}  // namespace yub

#endif  // YUB_SERVICE_DB_RUNTIME_DATA_H_
