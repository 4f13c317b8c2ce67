#ifndef EXTENSION_DB_SQLITE_RESULT_TABLE_H_
#define EXTENSION_DB_SQLITE_RESULT_TABLE_H_

#include "zorvane_export.h"

namespace base {
namespace db {

// A whole query result in memory, filled by SQLiteDB::Query(sql, table): a
// header row of column names, then the data rows; a SQL NULL cell is null.
class ZORVANE_EXPORT SQLiteResultTable {
 public:
  SQLiteResultTable();
  virtual ~SQLiteResultTable();

  SQLiteResultTable(const SQLiteResultTable&) = delete;
  SQLiteResultTable& operator=(const SQLiteResultTable&) = delete;
  SQLiteResultTable(SQLiteResultTable&& other) noexcept;
  SQLiteResultTable& operator=(SQLiteResultTable&& other) noexcept;

  void Free();
  // Empties the table without freeing: whoever holds the array frees it.
  void Reset();
  bool IsEmpty() const { return table_ == nullptr; }
  int GetRowCount() const { return rows_; }
  int GetColumnCount() const { return columns_; }
  // Null out of range, for an empty table and for a SQL NULL cell.
  const char* GetValue(int row, int column) const;
  // No range check: the row must lie within the table.
  const char* const* operator[](int row) const { return data_ + row * columns_; }
  const char* GetColumnName(int column) const;

 private:
  friend class SQLiteDB;

  int rows_;
  int columns_;
  char** table_;
  char** data_;
};

}  // namespace db
}  // namespace base

#endif  // EXTENSION_DB_SQLITE_RESULT_TABLE_H_
