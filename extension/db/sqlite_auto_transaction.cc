#include "extension/db/sqlite_auto_transaction.h"

#include <sqlite3.h>

#include <exception>

#include "extension/db/sqlite_db.h"

namespace base {
namespace db {

SQLiteAutoTransaction::SQLiteAutoTransaction(SQLiteDB* db)
    : db_(db), begun_(false), uncaught_at_begin_(std::uncaught_exceptions()) {
  (void)Begin();
}

SQLiteAutoTransaction::~SQLiteAutoTransaction() {
  if (!begun_)
    return;
  // Leaving the scope by an exception means the work under the transaction
  // did not finish; committing it would store a half-done change.
  if (std::uncaught_exceptions() > uncaught_at_begin_)
    (void)Rollback();
  else
    (void)Commit();
}

bool SQLiteAutoTransaction::Begin() {
  if (db_ == nullptr || begun_)
    return false;
  begun_ = true;
  if (!db_->IsValid())
    return false;
  uncaught_at_begin_ = std::uncaught_exceptions();
  return db_->Query("BEGIN") == SQLITE_OK;
}

bool SQLiteAutoTransaction::Commit() {
  return End("END");
}

bool SQLiteAutoTransaction::Rollback() {
  return End("ROLLBACK");
}

bool SQLiteAutoTransaction::End(const char* sql) {
  if (db_ == nullptr)
    return false;
  begun_ = false;
  if (!db_->IsValid())
    return false;
  return db_->Query(sql) == SQLITE_OK;
}

}  // namespace db
}  // namespace base
