/*
 * Wraps one SQLite prepared statement and owns its handle. The usual path is to bind the
 * parameters, call NextRow until it answers 101, reading columns after each 100, then Rewind to
 * run again or Finalize to end. A null stmt_ marks the empty statement, and every call into SQLite
 * stands behind a test for it. A statement that has been stepped needs Rewind before it is bound
 * again, or SQLite answers misuse.
 */
#include "extension/db/sqlite_statement.h"

#include <sqlite3.h>

#include <cwchar>

namespace base {
namespace db {

// An empty statement counts as at its end, so a loop on IsEof() does not start.
SQLiteStatement::SQLiteStatement() : eof_(true), stmt_(nullptr) {}

SQLiteStatement::~SQLiteStatement() {
  Finalize();
}

SQLiteStatement::SQLiteStatement(SQLiteStatement&& other) noexcept
    : eof_(other.eof_), stmt_(other.stmt_) {
  // The source must let go of the handle, or both destructors would finalize it.
  other.stmt_ = nullptr;
  other.eof_ = true;
}

SQLiteStatement& SQLiteStatement::operator=(SQLiteStatement&& other) noexcept {
  if (this != &other) {
    Finalize();
    eof_ = other.eof_;
    stmt_ = other.stmt_;
    other.stmt_ = nullptr;
    other.eof_ = true;
  }
  return *this;
}

int SQLiteStatement::NextRow() {
  if (stmt_ == nullptr)
    return SQLITE_MISUSE;
  const int rc = sqlite3_step(stmt_);
  // Only completion sets the flag: two rows answer 100, 100, 101, and IsEof() turns true on the
  // third call. An error leaves it unchanged, so a loop must check the code too.
  if (rc == SQLITE_DONE)
    eof_ = true;
  return rc;
}

int SQLiteStatement::Rewind() {
  if (stmt_ == nullptr)
    return SQLITE_MISUSE;
  const int rc = sqlite3_reset(stmt_);
  // sqlite3_reset also reports the error of a failed last step; eof_ then keeps its value.
  if (rc == SQLITE_OK)
    eof_ = false;
  return rc;
}

int SQLiteStatement::Finalize() {
  int rc = SQLITE_OK;
  if (stmt_ != nullptr) {
    rc = sqlite3_finalize(stmt_);
    // SQLite destroys the handle even when it returns an error code, so it is dropped whatever rc
    // says; a second call answers SQLITE_OK.
    stmt_ = nullptr;
  }
  eof_ = true;
  return rc;
}

bool SQLiteStatement::IsNullField(int column) const {
  return stmt_ != nullptr && sqlite3_column_type(stmt_, column) == SQLITE_NULL;
}

sqlite3_value* SQLiteStatement::GetFieldValue(int column) const {
  return stmt_ == nullptr ? nullptr : sqlite3_column_value(stmt_, column);
}

const char* SQLiteStatement::GetTextField(int column) const {
  // The text belongs to the statement and is gone after the next step, reset or finalize, so copy
  // it to keep it.
  return stmt_ == nullptr ? nullptr
                          : reinterpret_cast<const char*>(sqlite3_column_text(stmt_, column));
}

const void* SQLiteStatement::GetText16Field(int column) const {
  return stmt_ == nullptr ? nullptr : sqlite3_column_text16(stmt_, column);
}

const void* SQLiteStatement::GetBlobField(int column) const {
  return stmt_ == nullptr ? nullptr : sqlite3_column_blob(stmt_, column);
}

int SQLiteStatement::GetBytesField(int column) const {
  // Counts bytes without the terminator, not characters: a text holding only the euro sign gives
  // 3.
  return stmt_ == nullptr ? 0 : sqlite3_column_bytes(stmt_, column);
}

int SQLiteStatement::GetBytes16Field(int column) const {
  return stmt_ == nullptr ? 0 : sqlite3_column_bytes16(stmt_, column);
}

int SQLiteStatement::GetIntField(int column) const {
  // SQLite keeps the low 32 bits of a larger integer: 4294967297 reads as 1.
  return stmt_ == nullptr ? 0 : sqlite3_column_int(stmt_, column);
}

int64_t SQLiteStatement::GetInt64Field(int column) const {
  return stmt_ == nullptr ? 0 : sqlite3_column_int64(stmt_, column);
}

double SQLiteStatement::GetDoubleField(int column) const {
  return stmt_ == nullptr ? 0.0 : sqlite3_column_double(stmt_, column);
}

int SQLiteStatement::GetTypeField(int column) const {
  return stmt_ == nullptr ? 0 : sqlite3_column_type(stmt_, column);
}

int SQLiteStatement::BindText(int index, const char* text) {
  if (stmt_ == nullptr)
    return SQLITE_MISUSE;
  // -1 lets SQLite measure up to the terminating zero; a null text binds SQL NULL.
  return sqlite3_bind_text(stmt_, index, text, -1, SQLITE_STATIC);
}

int SQLiteStatement::BindText(int index, const char* text, int length) {
  if (stmt_ == nullptr)
    return SQLITE_MISUSE;
  return sqlite3_bind_text(stmt_, index, text, length, SQLITE_STATIC);
}

int SQLiteStatement::BindText(int index, const char* text, uint64_t length) {
  if (stmt_ == nullptr)
    return SQLITE_MISUSE;
  return sqlite3_bind_text64(stmt_, index, text, length, SQLITE_STATIC, SQLITE_UTF8);
}

int SQLiteStatement::BindText16(int index, const wchar_t* text) {
  if (stmt_ == nullptr)
    return SQLITE_MISUSE;
  const int bytes = static_cast<int>(std::wcslen(text) * sizeof(wchar_t));
  return sqlite3_bind_text16(stmt_, index, text, bytes, SQLITE_STATIC);
}

int SQLiteStatement::BindText16(int index, const wchar_t* text, int length) {
  if (stmt_ == nullptr)
    return SQLITE_MISUSE;
  return sqlite3_bind_text16(stmt_, index, text, length, SQLITE_STATIC);
}

int SQLiteStatement::BindBlob(int index, const void* data, int length) {
  if (stmt_ == nullptr)
    return SQLITE_MISUSE;
  return sqlite3_bind_blob(stmt_, index, data, length, SQLITE_STATIC);
}

int SQLiteStatement::BindInt(int index, int value) {
  if (stmt_ == nullptr)
    return SQLITE_MISUSE;
  return sqlite3_bind_int(stmt_, index, value);
}

int SQLiteStatement::BindInt64(int index, int64_t value) {
  if (stmt_ == nullptr)
    return SQLITE_MISUSE;
  return sqlite3_bind_int64(stmt_, index, value);
}

int SQLiteStatement::BindDouble(int index, double value) {
  if (stmt_ == nullptr)
    return SQLITE_MISUSE;
  return sqlite3_bind_double(stmt_, index, value);
}

int SQLiteStatement::BindNull(int index) {
  if (stmt_ == nullptr)
    return SQLITE_MISUSE;
  return sqlite3_bind_null(stmt_, index);
}

int SQLiteStatement::BindZeroBlob(int index, int length) {
  if (stmt_ == nullptr)
    return SQLITE_MISUSE;
  return sqlite3_bind_zeroblob(stmt_, index, length);
}

int SQLiteStatement::BindValue(int index, const sqlite3_value* value) {
  // SQLite reads the type through the pointer, so a null value is refused here.
  if (stmt_ == nullptr || value == nullptr)
    return SQLITE_MISUSE;
  return sqlite3_bind_value(stmt_, index, value);
}

}  // namespace db
}  // namespace base
