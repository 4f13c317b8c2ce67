#ifndef YUB_SERVICE_DB_BIZ_DATA_MIGRATE_H_
#define YUB_SERVICE_DB_BIZ_DATA_MIGRATE_H_

#include <memory>
#include <string>

namespace base {
namespace db {
class SQLiteDB;
}
}  // namespace base

namespace yub {
namespace service {

// What history migration asks of a store: a fresh file with the store's
// schema, a copy of the live file, and the schema version it writes.
class IBizDataMigrate {
 public:
  virtual std::shared_ptr<base::db::SQLiteDB> CreateEmptyDBAndOpen(const std::string& path) = 0;
  virtual std::shared_ptr<base::db::SQLiteDB> CopyCurrentDBAndOpen(const std::string& path) = 0;
  virtual int GetDBVersion() = 0;

 protected:
  virtual ~IBizDataMigrate() = default;
};

}  // namespace service
}  // namespace yub

#endif  // YUB_SERVICE_DB_BIZ_DATA_MIGRATE_H_
