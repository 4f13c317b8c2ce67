// The column layout of `msglog` rows: reading a `SELECT *` row and binding a
// record's columns, shared by the store and the history archive.
#ifndef YUB_SERVICE_SERVICE_MSGLOG_MSGLOG_ROW_H_
#define YUB_SERVICE_SERVICE_MSGLOG_MSGLOG_ROW_H_

#include "extension/db/sqlite_statement.h"
#include "yub_service/service/msglog/msglog_def.h"

namespace yub {
namespace service {

// The `msglog` table of msg.db (the column order is part of the format).
extern const char kMsglogCreateTable[];
// The twenty columns in table order; `serial` first.
extern const char kMsglogColumns[];
// The nineteen columns after `serial`, in table order.
extern const char kMsglogColumnsWithoutSerial[];
// "INSERT OR IGNORE INTO msglog(...) VALUES(NULL, ?...)": nineteen parameters.
extern const char kMsglogInsertOrIgnore[];

// Reads a `SELECT *` row by position; NULL text reads as empty.
void GetMsglogFromStatement(const base::db::SQLiteStatement& statement, MsgLog& out);
// Binds the nineteen columns after `serial`, in table order, from parameter
// `first` on. The statement keeps pointers into `log`, which must outlive
// the step.
void BindMsglogColumns(base::db::SQLiteStatement& statement, int first, const MsgLog& log);
// The attachment rule of every insert: types whose content is the
// attachment take the attachment as body when the body is empty.
void ApplyAttachmentBodyRule(MsgLog& log);

}  // namespace service
}  // namespace yub

#endif  // YUB_SERVICE_SERVICE_MSGLOG_MSGLOG_ROW_H_
