// One `sessiondata` row <-> a session's fields (its unread list lives in
// memory only, never in a row): the row key, the packed JSON of the
// four fields without a column of their own, and the column order shared by
// every statement of the store.
#ifndef YUB_SERVICE_SERVICE_SESSION_SESSION_ROW_H_
#define YUB_SERVICE_SERVICE_SESSION_SESSION_ROW_H_

#include <string>

#include "extension/db/sqlite_statement.h"
#include "yub_service/service/msglog/bound_statement.h"
#include "yub_service/service/session/session_def.h"

namespace yub {
namespace service {

// "id#type", the store's row key and the manager's cache key.
std::string SessionRowKey(const std::string& id, const std::string& type);

// The `extension_param2` text: sender id, client message id, last-read time
// and robot flag as one compact JSON object.
std::string PackSessionExtension(const SessionFields& data);

// Reads a `SELECT *` row into `data`. Fields without a column are left alone;
// a row of the older layout (column 15 not a JSON object) keeps the
// extension text, last-read time and robot flag the record had.
void ReadSessionRow(base::db::SQLiteStatement& row, SessionFields& data);

// Binds, in column order from `uuid` (column 1) to `json_exten` (column 16),
// the sixteen values of a record.
void BindSessionColumns(BoundStatement& statement, const SessionFields& data);
// The same from `unread_counts` (column 3): the batch update leaves the id
// and type columns alone.
void BindSessionColumnsFromUnread(BoundStatement& statement, const SessionFields& data);

}  // namespace service
}  // namespace yub

#endif  // YUB_SERVICE_SERVICE_SESSION_SESSION_ROW_H_
