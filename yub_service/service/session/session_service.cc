/*
 * Keeps recent sessions in one SQLite table, a row per id and type, and answers the manager's
 * inserts, updates, deletions and queries. An operation takes the store's lock, prepares a
 * statement, binds values in placeholder order, runs it and turns the SQLite code into a bool.
 * RunInTransaction holds that same lock around a caller's work and sets in_group_, which makes
 * UpdateRow reuse one prepared statement until the commit. Failed inserts and a failed group
 * commit go to the database-error report, while failed updates are only logged.
 */
#include "yub_service/service/session/session_service.h"

#include <json/value.h>

#include <mutex>

#include "core/core/yub_core_registry.h"
#include "extension/db/sqlite_auto_transaction.h"
#include "extension/log/log.h"
#include "yub_service/db/store_failure.h"
#include "yub_service/service/msglog/bound_statement.h"
#include "yub_service/service/session/session_row.h"

namespace yub {
namespace service {

namespace {

constexpr int kBaseVersion = 1;
constexpr int kNewestVersion = 1;
constexpr int32_t kStatusDeleted = 3;
constexpr int32_t kStatusRead = 2;

// Column order matters here: rows are fetched with SELECT * and read by number, from uuid_type at
// 0 to json_exten at 16. Moving a column would put values into the wrong fields.
const char* const kCreateStatements[] = {
    "CREATE TABLE IF NOT EXISTS sessiondata(uuid_type TEXT PRIMARY KEY, uuid TEXT, to_type TEXT, "
    "unread_counts INTEGER, num_ex INTEGER, removed INTEGER, placed_on_top INTEGER, msg_time INTEGER, "
    "msg_type INTEGER, msg_body TEXT, msg_attach TEXT, msg_status INTEGER, msg_sub_status INTEGER, "
    "msg_param TEXT, extension_param1 INTEGER, extension_param2 TEXT, json_exten TEXT)",
    "CREATE INDEX IF NOT EXISTS uuidtypeindex ON sessiondata(uuid_type)",
    "CREATE INDEX IF NOT EXISTS totypeindex ON sessiondata(to_type)",
    "CREATE INDEX IF NOT EXISTS msgtimeindex ON sessiondata(msg_time)",
};

// Seventeen placeholders: the row key first, then the sixteen values of BindSessionColumns. As a
// plain INSERT it fails on a key the table already holds and leaves the existing row as it was.
const char kInsertRow[] =
    "INSERT INTO sessiondata(uuid_type, uuid, to_type, unread_counts, num_ex, removed, placed_on_top, msg_time, "
    "msg_type, msg_body, msg_attach, msg_status, msg_sub_status, msg_param, extension_param1, extension_param2, "
    "json_exten) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?);";

// Shared by the single-row and the batch update. The key is bound after it, as value 17 when uuid
// and to_type come first and as value 15 when they do not. The trailing space separates it from
// the WHERE that both append.
const char kAssignFromUnread[] =
    "unread_counts = ?, num_ex = ?, removed = ?, placed_on_top = ?, msg_time = ?, msg_type = ?, msg_body = ?, "
    "msg_attach = ?, msg_status = ?, msg_sub_status = ?, msg_param = ?, extension_param1 = ?, "
    "extension_param2 = ?, json_exten = ? ";

// Builds the JSON attached to an error report; a null session leaves that member out, as for
// batches, where no single row is named.
Json::Value Position(const char* position, const std::string* session) {
  Json::Value attach(Json::objectValue);
  attach["position"] = position;
  if (session)
    attach["session"] = *session;
  return attach;
}

// A failed insert: the storage-full report when the disk is full, then the
// database-error record.
void ReportInsertFailure(int code, const Json::Value& attach) {
  ReportStoreFull(code);
  ReportStoreError(SessionService::kFileName, code, kStoreOperationInsert, attach);
}

}  // namespace

SessionService::SessionService() : BizServiceDatabase<SessionService>(kBaseVersion, kNewestVersion, kFileName) {}

SessionService::~SessionService() = default;

bool SessionService::OnLoad() { return OpenStoreOnce(); }

void SessionService::OnUnLoad() { CloseDB(); }

// IF NOT EXISTS in the statements lets them run against a file that already has the table and
// indexes.
bool SessionService::OnBeforCreateDatabase(PretreatmentConfig&) {
  if (!base::core::IYubCore_Get(0))
    return false;
  for (const char* statement : kCreateStatements)
    AddCreateDBSql(std::string(statement));
  return true;
}

bool SessionService::Succeeded(int code) { return !IsSqlFailure(code); }

// ---------------------------------------------------------------------------
// Group commit

bool SessionService::RunInTransaction(const TransactionWork& work) {
  // Held until the commit, so other threads' operations wait and cannot slip into this
  // transaction. The operations called by the work lock it again on the same thread, which needs
  // the lock to be recursive.
  std::lock_guard<std::recursive_mutex> hold(db_lock());
  base::db::SQLiteAutoTransaction transaction(&db());
  if (!db().InTransaction()) {
    // Nothing to join (a closed file, for one): every operation commits or
    // fails, and reports, on its own.
    work([] { return true; });
    // True even if an operation failed, since each one has already given its own answer to the
    // work.
    return true;
  }
  // Set and cleared under the lock, so only updates made by this work see it and share
  // group_update_.
  in_group_ = true;
  // SQLite is asked afresh at each call because an UPDATE OR ROLLBACK that hits a constraint ends
  // the whole transaction, not just its own statement. Later writes would then commit one by one.
  work([this] { return db().InTransaction(); });
  in_group_ = false;
  // Finalized before the commit, so no statement of the group outlives it.
  group_update_.reset();
  if (transaction.Commit())
    return true;
  // Taken before the rollback, which runs on the same connection and may replace its last error.
  const int code = db().GetLastErrorCode();
  YLOG_ERR("***error: batch of session updates not committed, reason : {0}") << code;
  // The failed commit may already have ended the transaction, leaving nothing to roll back.
  if (db().InTransaction())
    (void)transaction.Rollback();
  ReportStoreFull(code);
  ReportStoreError(kFileName, code, kStoreOperationWrite, Position("save session batch ", nullptr));
  return false;
}

// ---------------------------------------------------------------------------
// Deletions

bool SessionService::DeleteRecentSession(const std::string& id, const std::string& type) {
  // Deleting a key that no row has also succeeds, because the statement still runs to its end.
  std::lock_guard<std::recursive_mutex> hold(db_lock());
  BoundStatement remove(db(), "DELETE FROM sessiondata WHERE uuid_type=?");
  remove.Text(SessionRowKey(id, type));
  return Succeeded(remove.Run());
}

// Call it outside RunInTransaction: SQLite refuses VACUUM while a transaction is open, so the
// answer would be false.
bool SessionService::DeleteThenVacuum(const std::string& sql, const std::string* type) {
  std::lock_guard<std::recursive_mutex> hold(db_lock());
  {
    // The inner block finalizes the DELETE before the vacuum, which SQLite rejects while another
    // statement is still active.
    BoundStatement remove(db(), sql);
    if (type)
      remove.Text(*type);
    (void)remove.Run();
  }
  // The file shrinks at once; the answer is the vacuum's.
  return Succeeded(db().Query("vacuum"));
}

bool SessionService::DeleteAllRecentSession() { return DeleteThenVacuum("DELETE FROM sessiondata;", nullptr); }

bool SessionService::DeleteAllRecentSessionByType(const std::string& type) {
  return DeleteThenVacuum("DELETE FROM sessiondata WHERE to_type = ?;", &type);
}

// ---------------------------------------------------------------------------
// Message-deleted marks

bool SessionService::SetAllSessionMsgDeleted() {
  std::lock_guard<std::recursive_mutex> hold(db_lock());
  BoundStatement update(db(), "UPDATE OR ROLLBACK sessiondata SET msg_status = ?");
  update.Int(kStatusDeleted);
  if (Succeeded(update.Run()))
    return true;
  YLOG_ERR("Error: Set All Session Messages Deleted");
  return false;
}

bool SessionService::SetAllSessionMsgDeletedByType(const std::string& type) {
  std::lock_guard<std::recursive_mutex> hold(db_lock());
  BoundStatement update(db(), "UPDATE OR ROLLBACK sessiondata SET msg_status = ? WHERE to_type = ?");
  update.Int(kStatusDeleted).Text(type);
  if (Succeeded(update.Run()))
    return true;
  YLOG_ERR("Error: Set All Session Messages Deleted By Type");
  return false;
}

// ---------------------------------------------------------------------------
// Inserts and full updates

int SessionService::InsertRow(const SessionFields& data) {
  // The key fills the first placeholder, so it has to be bound before the sixteen column values.
  BoundStatement insert(db(), kInsertRow);
  insert.Text(SessionRowKey(data.id, data.type));
  BindSessionColumns(insert, data);
  return insert.Run();
}

bool SessionService::WriteSessionData(const SessionFields& data) {
  std::lock_guard<std::recursive_mutex> hold(db_lock());
  const int code = InsertRow(data);
  if (Succeeded(code))
    return true;
  YLOG_ERR("error: insert session data for uuid : {0}, type: {1}. reason : {2}") << data.id << data.type << code;
  const std::string key = SessionRowKey(data.id, data.type);
  ReportInsertFailure(code, Position("save session ", &key));
  return false;
}

// Stores all records or none. An empty list leaves the code at 0 and commits a transaction without
// rows.
bool SessionService::WriteSessionList(const std::list<SessionData>& list) {
  std::lock_guard<std::recursive_mutex> hold(db_lock());
  base::db::SQLiteAutoTransaction transaction(&db());
  int code = 0;
  for (const SessionData& data : list) {
    code = InsertRow(data);
    // The failing code is kept for the report. If the second of three records has a key already
    // present, the third is not tried and the first is rolled back. A plain INSERT failing on a
    // constraint leaves the transaction open, hence the explicit rollback below.
    if (!Succeeded(code))
      break;
  }
  if (Succeeded(code))
    return transaction.Commit();
  YLOG_ERR("***error: batch insert session data, reason : {0}") << code;
  (void)transaction.Rollback();
  ReportInsertFailure(code, Position("save session list ", nullptr));
  return false;
}

int SessionService::UpdateRow(const SessionFields& data) {
  std::unique_ptr<BoundStatement> single;
  // Refers to the member inside a group and to the local pointer otherwise. The first update of a
  // group prepares the statement and later ones rewind it; outside a group the statement dies with
  // this call.
  std::unique_ptr<BoundStatement>& update = in_group_ ? group_update_ : single;
  if (update) {
    (void)update->Rewind();
  } else {
    // Never destroyed: the library's threads may read it through the process's exit.
    static const std::string& sql =
        *new std::string(std::string("UPDATE OR ROLLBACK sessiondata SET uuid = ?, to_type = ?, ") + kAssignFromUnread +
                         "WHERE uuid_type = ?");
    update = std::make_unique<BoundStatement>(db(), sql);
  }
  BindSessionColumns(*update, data);
  update->Text(SessionRowKey(data.id, data.type));
  const int code = update->Run();
  // A statement that could not be prepared is not kept, so the group's next record prepares a new
  // one instead of rewinding a useless one.
  if (!update->prepared())
    update.reset();
  return code;
}

bool SessionService::UpdateSessionData(const SessionFields& data) {
  std::lock_guard<std::recursive_mutex> hold(db_lock());
  const int code = UpdateRow(data);
  if (Succeeded(code))
    return true;
  YLOG_ERR("Error: Set session data for uuid : {0}, type: {1}. reason : {2}") << data.id << data.type << code;
  return false;
}

// The map's keys must be row keys as SessionRowKey builds them, such as "u1#0": they select the
// rows, while the id and type inside each record are not consulted. As with the list insert, the
// first failure stops the loop and the changes are rolled back.
bool SessionService::UpdateSessionData(const std::map<std::string, SessionData>& sessions) {
  std::lock_guard<std::recursive_mutex> hold(db_lock());
  base::db::SQLiteAutoTransaction transaction(&db());
  const std::string sql = std::string("UPDATE OR ROLLBACK sessiondata SET ") + kAssignFromUnread + "WHERE uuid_type = ?;";
  BoundStatement update(db(), sql);
  int code = 0;
  for (const auto& entry : sessions) {
    (void)update.Rewind();
    BindSessionColumnsFromUnread(update, entry.second);
    update.Text(entry.first);
    code = update.Run();
    if (!Succeeded(code))
      break;
  }
  if (Succeeded(code))
    return transaction.Commit();
  YLOG_ERR("***error: batch update session data, reason : {0}") << code;
  (void)transaction.Rollback();
  return false;
}

// ---------------------------------------------------------------------------
// Single-field updates

bool SessionService::UpdateSessionDataMsgStatusAndTime(const std::string& id, const std::string& type,
                                                       const std::string& /*msg_id*/, int32_t status, int64_t time) {
  std::lock_guard<std::recursive_mutex> hold(db_lock());
  // Decides both the statement and the bindings, which have to agree: with a positive time the
  // values are status, time, key; otherwise status, key.
  const bool with_time = time > 0;
  BoundStatement update(db(), with_time ? "UPDATE OR ROLLBACK sessiondata SET msg_status = ?, msg_time = ? "
                                          "WHERE uuid_type = ?"
                                        : "UPDATE OR ROLLBACK sessiondata SET msg_status = ? WHERE uuid_type = ?");
  update.Int(status);
  if (with_time)
    update.Int(time);
  update.Text(SessionRowKey(id, type));
  const int code = update.Run();
  if (Succeeded(code))
    return true;
  YLOG_ERR("Error: Update msglog status of session data for uuid : {0}, type: {1}, status: {2}. reason : {3}")
      << id << type << status << code;
  return false;
}

bool SessionService::ResetSessionDataUnreadCount(const std::string& id, const std::string& type) {
  std::lock_guard<std::recursive_mutex> hold(db_lock());
  const std::string key = SessionRowKey(id, type);
  // Count and status change in one statement, so no reader finds the count at zero beside the old
  // status.
  BoundStatement update(db(), "UPDATE OR ROLLBACK sessiondata SET unread_counts = ? , msg_status = ? WHERE uuid_type = ?");
  update.Int(0).Int(kStatusRead).Text(key);
  const int code = update.Run();
  if (Succeeded(code))
    return true;
  YLOG_ERR("Error: ResetSessionDataUnreadCount For {0}, {1}") << key << code;
  return false;
}

// The row stays in the table. The list queries below do not filter on this flag, so a flagged
// session still comes back, with `removed` set.
bool SessionService::SetSessionDataRemovedFlag(const std::string& id, const std::string& type) {
  std::lock_guard<std::recursive_mutex> hold(db_lock());
  const std::string key = SessionRowKey(id, type);
  BoundStatement update(db(), "UPDATE OR ROLLBACK sessiondata SET removed = ? WHERE uuid_type = ?");
  update.Int(1).Text(key);
  const int code = update.Run();
  if (Succeeded(code))
    return true;
  YLOG_ERR("Error: SetSessionDataRemovedFlag For {0}, {1}") << key << code;
  return false;
}

// Type comes before id here, the reverse of the operations above. Both are strings, so swapped
// arguments compile, match no row and still answer true.
bool SessionService::SetSessionTop(const std::string& type, const std::string& id, bool top) {
  std::lock_guard<std::recursive_mutex> hold(db_lock());
  const std::string key = SessionRowKey(id, type);
  BoundStatement update(db(), "UPDATE OR ROLLBACK sessiondata SET placed_on_top = ? WHERE uuid_type = ?");
  update.Int(top ? 1 : 0).Text(key);
  const int code = update.Run();
  if (Succeeded(code))
    return true;
  YLOG_ERR("Error: SetSessionTop For {0}, {1}") << key << code;
  return false;
}

// Takes type before id too. The text replaces the whole json_exten column; nothing is merged.
bool SessionService::SetSessionExtendData(const std::string& type, const std::string& id, const std::string& data) {
  std::lock_guard<std::recursive_mutex> hold(db_lock());
  const std::string key = SessionRowKey(id, type);
  BoundStatement update(db(), "UPDATE OR ROLLBACK sessiondata SET json_exten = ? WHERE uuid_type = ?");
  update.Text(data).Text(key);
  const int code = update.Run();
  if (Succeeded(code))
    return true;
  YLOG_ERR("Error: SetSessionExtendData For {0}, {1}") << key << code;
  return false;
}

// ---------------------------------------------------------------------------
// Queries

bool SessionService::QuerySessionDataById(const std::string& id, const std::string& type, SessionData& out) {
  std::lock_guard<std::recursive_mutex> hold(db_lock());
  BoundStatement query(db(), "SELECT * FROM sessiondata WHERE uuid_type=?");
  query.Text(SessionRowKey(id, type));
  // 100 is SQLite's code for a row being ready. No match and an error both end here, before `out`
  // is touched.
  if (query.Step() != 100)
    return false;
  // Fills only the stored fields; the unread times already in `out` stay.
  ReadSessionRow(query.statement(), out);
  return true;
}

// The text must contain a placeholder exactly when `limit` is given, since a null `limit` binds
// nothing.
size_t SessionService::ReadList(const std::string& sql, const int64_t* limit, std::vector<SessionData>& out) {
  out.clear();
  std::lock_guard<std::recursive_mutex> hold(db_lock());
  BoundStatement query(db(), sql);
  if (limit)
    query.Int(*limit);
  size_t skipped = 0;
  // Any code other than 100 ends the loop, and the rows collected up to then are returned.
  for (int code = query.Step(); code == 100; code = query.statement().NextRow()) {
    // A new record for each row: ReadSessionRow leaves some fields alone for the older layout, so
    // a reused record would carry over the previous row's extension text, read time and robot
    // flag.
    SessionData data;
    ReadSessionRow(query.statement(), data);
    if (data.id.empty()) {
      YLOG_PRO("session data without uuid: {0}, {1}, {2}, {3}, {4}, {5}")
          << data.msg_time << data.msg_type << data.msg_body << data.msg_attach << data.id << data.type;
      ++skipped;
      continue;
    }
    out.push_back(std::move(data));
  }
  if (skipped > 0)
    YLOG_WAR("Query all session data encounter warning and skip. count:{0}") << skipped;
  return out.size();
}

// Without an ORDER BY the rows come in no promised order.
size_t SessionService::QueryAllSessionData(std::vector<SessionData>& out, int32_t /*content_type*/) {
  return ReadList("SELECT * FROM sessiondata", nullptr, out);
}

// The limit counts rows before those without an id are skipped, so a count of 10 with one such row
// among them yields 9 sessions. A count of 0 yields none.
size_t SessionService::QueryLastFewSessionData(std::vector<SessionData>& out, int32_t count) {
  const int64_t limit = count;
  return ReadList("SELECT * FROM sessiondata ORDER BY msg_time DESC LIMIT ?;", &limit, out);
}

}  // namespace service
}  // namespace yub
