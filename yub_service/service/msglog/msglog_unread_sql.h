// The statements of a session's unread messages: the times of its unread
// rows after a read time, and their count. Bound with the session id, the session type
// text, the unread status and the read time.
#ifndef YUB_SERVICE_SERVICE_MSGLOG_MSGLOG_UNREAD_SQL_H_
#define YUB_SERVICE_SERVICE_MSGLOG_MSGLOG_UNREAD_SQL_H_

namespace yub {
namespace service {

// `team`: a team or super-team session, whose rows are found by the session
// (to_account); a one-to-one session's by its sender (from_account).
const char* UnreadTimesSql(bool team);
const char* UnreadCountSql(bool team);
// A read acknowledgement: the session's unread rows up to a time become read.
// Bound with the session id, the session type text and the time.
const char* MarkReadUpToSql();

}  // namespace service
}  // namespace yub

#endif  // YUB_SERVICE_SERVICE_MSGLOG_MSGLOG_UNREAD_SQL_H_
