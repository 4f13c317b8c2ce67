// A prepared statement that owns the values bound to it, so every value from
// a host, a peer or the server reaches SQLite as a parameter and stays alive
// until the statement is done.
#ifndef YUB_SERVICE_SERVICE_MSGLOG_BOUND_STATEMENT_H_
#define YUB_SERVICE_SERVICE_MSGLOG_BOUND_STATEMENT_H_

#include <cstdint>
#include <deque>
#include <string>

#include "extension/db/sqlite_db.h"
#include "extension/db/sqlite_statement.h"

namespace yub {
namespace service {

class BoundStatement {
 public:
  // Prepares `sql`; result() holds SQLite's answer.
  BoundStatement(base::db::SQLiteDB& db, const std::string& sql);

  // Bind the next parameter (1, 2, ... in call order).
  BoundStatement& Text(const std::string& value);
  BoundStatement& Int(int64_t value);

  // One step: 100 a row, 101 done, another code on error.
  int Step();
  // Steps to the end; the last code (101 on success).
  int Run();
  // Makes the prepared statement ready to run again: binding starts over at
  // the first parameter (bind every parameter before the next step; the
  // values of the last run are let go).
  int Rewind();

  int result() const { return result_; }
  bool prepared() const { return result_ == 0; }
  base::db::SQLiteStatement& statement() { return statement_; }

 private:
  base::db::SQLiteStatement statement_;
  std::deque<std::string> texts_;
  int next_ = 1;
  int result_ = 0;
};

// SQLite answered something else than OK, ROW or DONE.
inline bool IsSqlFailure(int code) { return code != 0 && code != 100 && code != 101; }

// `text` made safe for a LIKE pattern with ESCAPE '\'.
std::string EscapeLikePattern(const std::string& text);

// "?,?,..." with `count` parameters, for an IN list.
std::string Placeholders(size_t count);

}  // namespace service
}  // namespace yub

#endif  // YUB_SERVICE_SERVICE_MSGLOG_BOUND_STATEMENT_H_
