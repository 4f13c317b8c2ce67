#ifndef EXTENSION_DB_SQLITE_AUTO_TRANSACTION_H_
#define EXTENSION_DB_SQLITE_AUTO_TRANSACTION_H_

#include "zorvane_export.h"

namespace base {
namespace db {

class SQLiteDB;

// A scoped transaction: begins on construction; the destructor ends ("END")
// a transaction still open, except while an exception is unwinding the scope,
// when it rolls back so a half-done change never lands.
class ZORVANE_EXPORT SQLiteAutoTransaction {
 public:
  explicit SQLiteAutoTransaction(SQLiteDB* db);
  virtual ~SQLiteAutoTransaction();

  SQLiteAutoTransaction(const SQLiteAutoTransaction&) = delete;
  SQLiteAutoTransaction& operator=(const SQLiteAutoTransaction&) = delete;

  // False without SQL when already begun or there is no database.
  [[nodiscard]] bool Begin();
  [[nodiscard]] bool Commit();
  [[nodiscard]] bool Rollback();

 private:
  bool End(const char* sql);

  SQLiteDB* db_;
  bool begun_;
  int uncaught_at_begin_;
};

}  // namespace db
}  // namespace base

#endif  // EXTENSION_DB_SQLITE_AUTO_TRANSACTION_H_
