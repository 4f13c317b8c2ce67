/*
 * Keeps one unsigned 64-bit timetag per name in the SQLite table whose name the constructor is
 * given, with a fresh statement prepared for each call.
 */
#include "yub_service/db/timetag_table.h"

#include "extension/db/sqlite_statement.h"

namespace yub {
namespace service {

TimetagTable::TimetagTable(const char* table) : table_(table) {}

std::string TimetagTable::CreateSql() const {
  return "CREATE TABLE IF NOT EXISTS " + table_ +
         "(name TEXT PRIMARY KEY, timetag INTEGER, longex INTERGER, textex TEXT)";
}

int TimetagTable::Save(base::db::SQLiteDB& db, const std::string& name, uint64_t timetag) const {
  // SQLite cannot bind a table name, so it is joined into the text; the name and timetag are
  // bound.
  const std::string sql =
      "INSERT OR REPLACE INTO " + table_ + "(name, timetag, longex, textex) VALUES (?, ?, 0, '')";
  base::db::SQLiteStatement statement;
  const int prepared = db.Query(statement, sql.c_str(), static_cast<int>(sql.size()));
  if (prepared != 0)
    return prepared;
  statement.BindText(1, name.data(), static_cast<int>(name.size()));
  // SQLite integers are signed: 2^64-1 is stored as -1, and the cast in Query turns it back.
  statement.BindInt64(2, static_cast<int64_t>(timetag));
  const int stepped = statement.NextRow();
  // 100 is SQLite's "row" and 101 its "done"; both count as success, and other codes pass through.
  return stepped == 100 || stepped == 101 ? 0 : stepped;
}

bool TimetagTable::Query(base::db::SQLiteDB& db, const std::string& name, uint64_t& timetag) const {
  timetag = 0;
  const std::string sql = "SELECT timetag FROM " + table_ + " WHERE name = ?";
  base::db::SQLiteStatement statement;
  if (db.Query(statement, sql.c_str(), static_cast<int>(sql.size())) != 0)
    return false;
  statement.BindText(1, name.data(), static_cast<int>(name.size()));
  // A failed step also ends here, so false does not prove that the row is absent.
  if (statement.NextRow() != 100)
    return false;
  timetag = static_cast<uint64_t>(statement.GetInt64Field(0));
  return true;
}

}  // namespace service
}  // namespace yub
