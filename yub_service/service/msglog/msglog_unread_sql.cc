#include "yub_service/service/msglog/msglog_unread_sql.h"

namespace yub {
namespace service {

// A team session's rows (and those an acknowledgement marks read) come through the session's status index: the unary
// plus keeps the time bound from pulling SQLite to the status-and-time index,
// which holds every session's unread rows, so that a session's recount would
// read half the history. Both session indexes end with the time, so times and
// counts are read from the index alone, never from the rows.
const char* UnreadTimesSql(bool team) {
  return team ? "SELECT msg_time FROM msglog WHERE to_account=? AND to_type=? AND msg_status=? AND +msg_time>?"
              : "SELECT msg_time FROM msglog WHERE from_account=? AND to_type=? AND msg_status=? AND msg_time>?";
}

const char* UnreadCountSql(bool team) {
  return team ? "SELECT count(0) FROM msglog WHERE to_account=? AND to_type=? AND msg_status=? AND +msg_time>?"
              : "SELECT count(0) FROM msglog WHERE from_account=? AND to_type=? AND msg_status=? AND msg_time>?";
}

const char* MarkReadUpToSql() {
  return "UPDATE OR ROLLBACK msglog SET msg_status = 2 WHERE to_account = ? AND to_type = ? AND msg_status = 1 "
         "AND +msg_time <= ?";
}

}  // namespace service
}  // namespace yub
