/*
 * Owns one result array from SQLite and gives range-checked access to its cells. table_ is the
 * pointer handed back to sqlite3_free_table; data_ addresses the data rows and is not freed by
 * itself. A move passes the array on and leaves the source empty.
 */
#include "extension/db/sqlite_result_table.h"

#include <sqlite3.h>

namespace base {
namespace db {

SQLiteResultTable::SQLiteResultTable()
    : rows_(0), columns_(0), table_(nullptr), data_(nullptr) {}

SQLiteResultTable::~SQLiteResultTable() {
  Free();
}

SQLiteResultTable::SQLiteResultTable(SQLiteResultTable&& other) noexcept
    : rows_(other.rows_), columns_(other.columns_), table_(other.table_), data_(other.data_) {
  other.Reset();
}

SQLiteResultTable& SQLiteResultTable::operator=(SQLiteResultTable&& other) noexcept {
  if (this != &other) {
    // The current array goes first, or overwriting table_ would leak it.
    Free();
    rows_ = other.rows_;
    columns_ = other.columns_;
    table_ = other.table_;
    data_ = other.data_;
    other.Reset();
  }
  return *this;
}

void SQLiteResultTable::Free() {
  if (table_ != nullptr)
    sqlite3_free_table(table_);
  Reset();
}

void SQLiteResultTable::Reset() {
  rows_ = 0;
  columns_ = 0;
  table_ = nullptr;
  data_ = nullptr;
}

const char* SQLiteResultTable::GetValue(int row, int column) const {
  if (table_ == nullptr || row < 0 || column < 0 || row >= rows_ || column >= columns_)
    return nullptr;
  // Cells lie row after row: with 2 columns, row 1, column 0 is data_[1 * 2 + 0], the third data
  // cell.
  return data_[row * columns_ + column];
}

const char* SQLiteResultTable::GetColumnName(int column) const {
  if (table_ == nullptr || column < 0 || column >= columns_)
    return nullptr;
  return table_[column];
}

}  // namespace db
}  // namespace base
