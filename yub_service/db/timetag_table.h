#ifndef YUB_SERVICE_DB_TIMETAG_TABLE_H_
#define YUB_SERVICE_DB_TIMETAG_TABLE_H_

#include <cstdint>
#include <string>

#include "extension/db/sqlite_db.h"

namespace yub {
namespace service {

// A store's table of named sync timetags:
//   <table>(name TEXT PRIMARY KEY, timetag INTEGER, longex INTERGER, textex TEXT)
// ("INTERGER" is the type name existing files carry; SQLite gives it integer
// affinity all the same). One row per name. Callers hold the store's lock.
class TimetagTable {
 public:
  explicit TimetagTable(const char* table);

  // The CREATE TABLE IF NOT EXISTS statement.
  std::string CreateSql() const;
  // Replaces the row of the name. SQLite's result: 0 on success.
  int Save(base::db::SQLiteDB& db, const std::string& name, uint64_t timetag) const;
  // False, with 0, when the name has no row.
  bool Query(base::db::SQLiteDB& db, const std::string& name, uint64_t& timetag) const;

 private:
  std::string table_;
};

}  // namespace service
}  // namespace yub

#endif  // YUB_SERVICE_DB_TIMETAG_TABLE_H_
