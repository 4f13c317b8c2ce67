#ifndef CORE_CORE_HANDSHAKEPROTOCOL_ENCRYPT_ALGORITHM_CONF_DB_H_
#define CORE_CORE_HANDSHAKEPROTOCOL_ENCRYPT_ALGORITHM_CONF_DB_H_

#include <mutex>
#include <string>
#include <vector>

#include "extension/db/sqlite_db.h"
#include "zorvane_export.h"

namespace base {
namespace core {

// A key configuration store file: opened (created) with its creation
// statements, closed at the end. Every statement runs under the store's own
// lock, so any thread may call it.
class ZORVANE_EXPORT ConfDB {
 public:
  virtual ~ConfDB();
  ConfDB(const ConfDB&) = delete;
  ConfDB& operator=(const ConfDB&) = delete;

  // Opens (creating) the file and its tables; false when either fails.
  [[nodiscard]] bool CreateDBFile(const std::string& path);
  [[nodiscard]] bool Load(const std::string& path) { return CreateDBFile(path); }
  void Close();
  bool IsValid() const;

 protected:
  ConfDB(std::string key, std::vector<std::string> create_sqls);

  // SQLite's own result codes, as the connection answers them.
  static constexpr int kSqliteOk = 0;
  static constexpr int kSqliteRow = 100;
  static constexpr int kSqliteDone = 101;
  static bool StepSucceeded(int result) {
    return result == kSqliteOk || result == kSqliteRow || result == kSqliteDone;
  }

  base::db::SQLiteDB db_;
  mutable std::recursive_mutex lock_;

 private:
  const std::string key_;
  const std::vector<std::string> create_sqls_;
};

}  // namespace core
}  // namespace base

#endif  // CORE_CORE_HANDSHAKEPROTOCOL_ENCRYPT_ALGORITHM_CONF_DB_H_
