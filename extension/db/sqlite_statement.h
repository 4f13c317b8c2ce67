#ifndef EXTENSION_DB_SQLITE_STATEMENT_H_
#define EXTENSION_DB_SQLITE_STATEMENT_H_

#include <cstdint>

#include "zorvane_export.h"

struct sqlite3_stmt;
struct sqlite3_value;

namespace base {
namespace db {

// One prepared statement, filled by SQLiteDB::Query(statement, sql, length).
// Text and blob bindings are not copied: the caller's buffer must stay alive
// and unchanged until the statement is stepped for the last time, reset and
// rebound, or finalized. Parameters count from 1, columns from 0. Every
// operation on an empty statement answers 21 (misuse), 0 or null.
class ZORVANE_EXPORT SQLiteStatement {
 public:
  SQLiteStatement();
  virtual ~SQLiteStatement();

  SQLiteStatement(const SQLiteStatement&) = delete;
  SQLiteStatement& operator=(const SQLiteStatement&) = delete;
  SQLiteStatement(SQLiteStatement&& other) noexcept;
  SQLiteStatement& operator=(SQLiteStatement&& other) noexcept;

  // 100 a row is ready, 101 finished (the statement is then at its end).
  int NextRow();
  // Keeps the bindings; clears the at-end flag on success.
  int Rewind();
  int Finalize();
  bool IsEof() const { return eof_; }

  // True for a SQL NULL in the current row.
  bool IsNullField(int column) const;
  sqlite3_value* GetFieldValue(int column) const;
  const char* GetTextField(int column) const;
  const void* GetText16Field(int column) const;
  const void* GetBlobField(int column) const;
  int GetBytesField(int column) const;
  int GetFieldBytes(int column) const { return GetBytesField(column); }
  int GetBytes16Field(int column) const;
  int GetFieldBytes16(int column) const { return GetBytes16Field(column); }
  int GetIntField(int column) const;
  int64_t GetInt64Field(int column) const;
  double GetDoubleField(int column) const;
  int GetTypeField(int column) const;

  int BindText(int index, const char* text);
  int BindText(int index, const char* text, int length);
  int BindText(int index, const char* text, uint64_t length);
  int BindText16(int index, const wchar_t* text);
  int BindText16(int index, const wchar_t* text, int length);
  int BindBlob(int index, const void* data, int length);
  int BindInt(int index, int value);
  int BindInt64(int index, int64_t value);
  int BindDouble(int index, double value);
  int BindNull(int index);
  int BindZeroBlob(int index, int length);
  int BindValue(int index, const sqlite3_value* value);

 private:
  friend class SQLiteDB;

  bool eof_;
  sqlite3_stmt* stmt_;
};

}  // namespace db
}  // namespace base

#endif  // EXTENSION_DB_SQLITE_STATEMENT_H_
