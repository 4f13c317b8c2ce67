#ifndef EXTENSION_DB_SQLITE_DB_H_
#define EXTENSION_DB_SQLITE_DB_H_

#include <cstdint>
#include <string>

#include "zorvane_export.h"

struct sqlite3;

namespace base {
namespace db {

class SQLiteStatement;
class SQLiteResultTable;

// Row callback of the exec form of Query: (argument, column count, values,
// column names); a non-zero answer stops the query.
typedef int (*SQLiteQueryCallback)(void* argument, int columns, char** values, char** names);

// A connection to one SQLite database. Every operation that talks to SQLite
// answers SQLite's own result code; 21 (misuse) is the answer for a closed
// connection or a null SQL text. One thread at a time; Interrupt() is the one
// call meant to come from another thread.
class ZORVANE_EXPORT SQLiteDB {
 public:
  SQLiteDB();
  virtual ~SQLiteDB();

  SQLiteDB(const SQLiteDB&) = delete;
  SQLiteDB& operator=(const SQLiteDB&) = delete;
  SQLiteDB(SQLiteDB&& other) noexcept;
  SQLiteDB& operator=(SQLiteDB&& other) noexcept;

  // Opens `path` with SQLite's open flags. The key is accepted for callers
  // that hand one and is not applied: every database is a plain file.
  [[nodiscard]] bool Open(const char* path, const std::string& key, int flags);
  // A private in-memory database.
  [[nodiscard]] bool Open(int flags);
  // False while statements prepared on the connection are alive; the
  // connection then stays open.
  [[nodiscard]] bool Close();
  void Interrupt();
  [[nodiscard]] bool Compact();

  [[nodiscard]] int Query(const char* sql, SQLiteQueryCallback callback = nullptr, void* argument = nullptr) const;
  [[nodiscard]] int Query(SQLiteStatement& statement, const char* sql, int length = -1) const;
  [[nodiscard]] int Query(const char* sql, SQLiteResultTable& table) const;

  bool IsValid() const { return db_ != nullptr; }
  int GetLastErrorCode() const;
  int GetLastExtendedErrorCode() const;
  const char* GetLastErrorMessage() const;
  int GetChanges() const;
  int GetTotalChanges() const;
  int64_t GetLastInsertRowId() const;
  // True while a transaction is open on the connection. SQLite may end one
  // on its own (a full disk, an I/O error, a statement that rolls back), after
  // which later statements would each commit alone.
  bool InTransaction() const;

  bool DoesTableExist(const char* name) const;
  bool DoesIndexExist(const char* name) const;
  bool DoesTableOrIndexExist(const char* name, const char* type) const;
  // Column names compare byte for byte, so the spelling must match.
  bool DoesColumnExist(const char* table, const char* column) const;

  int SetBusyTimeout(int milliseconds);
  static int GetVersion();

 private:
  // Closes for good: a connection with live statements lingers until they
  // are finalized, so the handle is neither leaked nor kept.
  void Release();

  sqlite3* db_;
};

}  // namespace db
}  // namespace base

#endif  // EXTENSION_DB_SQLITE_DB_H_
