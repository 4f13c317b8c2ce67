/*
 * Keeps system messages as rows of one SQLite table, msglog, and turns each store operation into a
 * prepared statement with bound values. Core 0 must exist before the create statements are queued,
 * and the table has to be there before any other method runs. Writers share one insert routine and
 * readers share one row decoder, both tied to the table's column order. Each public operation
 * takes the recursive database lock first, so its statement and any follow-up read of the
 * connection stay together.
 */
#include "yub_service/service/sysmsg/sysmsg_service.h"

#include <json/value.h>

#include <mutex>

#include "core/core/yub_core_registry.h"
#include "extension/db/sqlite_auto_transaction.h"
#include "extension/log/log.h"
#include "yub_service/db/store_failure.h"
#include "yub_service/service/msglog/bound_statement.h"

namespace yub {
namespace service {

namespace {

constexpr int kBaseVersion = 1;
constexpr int kNewestVersion = 1;

// Order matters: the table comes first because the indexes are built on it. The unique index on
// uuid is what makes a plain insert of a stored uuid fail and lets the batch insert skip it.
const char* const kCreateStatements[] = {
    "CREATE TABLE IF NOT EXISTS msglog(serial INTEGER PRIMARY KEY, uuid INTEGER, to_account TEXT, "
    "from_account TEXT, msg_body TEXT, msg_attach TEXT, msg_content_type INTEGER, msg_time INTEGER, "
    "msg_status INTEGER, msg_sub_status INTEGER, msg_param TEXT)",
    "DROP INDEX IF EXISTS uuidindex",
    "DROP INDEX IF EXISTS timeindex",
    "DROP INDEX IF EXISTS statusindex",
    "CREATE INDEX IF NOT EXISTS statustimeindex ON msglog(msg_status, msg_time)",
    "CREATE INDEX IF NOT EXISTS statustypeindex ON msglog(msg_content_type, msg_status)",
    "CREATE UNIQUE INDEX IF NOT EXISTS uuiduniqueindex ON msglog(uuid)",
};

// Same order as the table definition, and the insert binds its values in this order too. A new
// column has to be added to the table, here, to the insert and to ReadRow together.
const char kColumns[] =
    "serial, uuid, to_account, from_account, msg_body, msg_attach, msg_content_type, msg_time, msg_status, "
    "msg_sub_status, msg_param";

// A NULL column comes back as a null pointer, which std::string must not be built from, so it is
// read as empty text.
std::string TextColumn(base::db::SQLiteStatement& row, int column) {
  const char* text = row.GetTextField(column);
  return text ? std::string(text) : std::string();
}

// Reads by position, 0 for serial up to 10 for msg_param. The queries use SELECT *, so these
// numbers follow the column order of the CREATE TABLE statement.
SysMsgLog ReadRow(base::db::SQLiteStatement& row) {
  SysMsgLog log;
  log.serial = row.GetInt64Field(0);
  log.uuid = row.GetInt64Field(1);
  log.to_account = TextColumn(row, 2);
  log.from_account = TextColumn(row, 3);
  log.msg_body = TextColumn(row, 4);
  log.msg_attach = TextColumn(row, 5);
  log.msg_content_type = row.GetIntField(6);
  log.msg_time = row.GetInt64Field(7);
  log.msg_status = row.GetIntField(8);
  log.msg_sub_status = row.GetIntField(9);
  log.msg_param = TextColumn(row, 10);
  return log;
}

// Builds the extra detail for a store error report, for example {"position": "save sys message "},
// which tells the single insert from the batch.
Json::Value Position(const char* position) {
  Json::Value attach(Json::objectValue);
  attach["position"] = position;
  return attach;
}

}  // namespace

SysMsgService::SysMsgService() : BizServiceDatabase<SysMsgService>(kBaseVersion, kNewestVersion, kFileName) {}

SysMsgService::~SysMsgService() = default;

bool SysMsgService::OnLoad() { return OpenStoreOnce(); }

void SysMsgService::OnUnLoad() { CloseDB(); }

// Queues the schema statements for the database base class. Without core 0 it returns false and
// queues nothing.
bool SysMsgService::OnBeforCreateDatabase(PretreatmentConfig&) {
  if (!base::core::IYubCore_Get(0))
    return false;
  for (const char* statement : kCreateStatements)
    AddCreateDBSql(std::string(statement));
  return true;
}

// Takes no lock itself; both callers already hold it. NULL for serial lets SQLite pick the row id,
// so log.serial is not used, and the ten bound values must stay in the order of the remaining ten
// columns.
int SysMsgService::InsertRow(const SysMsgLog& log, bool ignore_stored) {
  BoundStatement insert(db(), std::string(ignore_stored ? "INSERT OR IGNORE" : "INSERT") + " INTO msglog(" + kColumns +
                                  ") VALUES (NULL, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?);");
  insert.Int(log.uuid)
      .Text(log.to_account)
      .Text(log.from_account)
      .Text(log.msg_body)
      .Text(log.msg_attach)
      .Int(log.msg_content_type)
      .Int(log.msg_time)
      .Int(log.msg_status)
      .Int(log.msg_sub_status)
      .Text(log.msg_param);
  return insert.Run();
}

// A uuid that is already stored counts as a failure here, unlike in WriteLogs. On failure
// log.serial keeps its old value.
bool SysMsgService::WriteLog(SysMsgLog& log) {
  std::lock_guard<std::recursive_mutex> hold(db_lock());
  const int code = InsertRow(log, false);
  if (IsSqlFailure(code)) {
    YLOG_ERR("***error: insert sysmsg for id : {0}, reason : {1}") << log.to_account << code;
    ReportStoreFull(code);
    ReportStoreError(kFileName, code, kStoreOperationInsert, Position("save sys message "));
    return false;
  }
  // Must run under the same lock as the insert, since another insert on this connection would
  // change the last row id. That id equals serial because serial is the INTEGER PRIMARY KEY.
  log.serial = db().GetLastInsertRowId();
  return true;
}

// All or nothing for real errors, while a repeated uuid is just skipped: with uuids 7, 8, 7 the
// first two rows are stored and the third is ignored. The first failing row ends the loop, and the
// rollback drops the rows inserted before it.
bool SysMsgService::WriteLogs(const std::list<SysMsgLog>& logs) {
  std::lock_guard<std::recursive_mutex> hold(db_lock());
  base::db::SQLiteAutoTransaction transaction(&db());
  int code = 0;
  for (const SysMsgLog& log : logs) {
    code = InsertRow(log, true);
    if (IsSqlFailure(code))
      break;
  }
  if (!IsSqlFailure(code))
    return transaction.Commit();
  YLOG_PRO("***error: batch insert sysmsgs , reason : {0}") << code;
  (void)transaction.Rollback();
  ReportStoreFull(code);
  ReportStoreError(kFileName, code, kStoreOperationInsert, Position("save sys messages "));
  return false;
}

bool SysMsgService::SetAllMessagesStatusRead() {
  std::lock_guard<std::recursive_mutex> hold(db_lock());
  BoundStatement update(db(), "UPDATE OR ROLLBACK msglog SET msg_status = ? WHERE msg_status = ? ");
  // Bound in statement order: new status first, then the status to match. Only rows at 0 change to
  // 3, so deleted rows stay at 4.
  update.Int(kSysMsgStatusRead).Int(kSysMsgStatusNone);
  if (!IsSqlFailure(update.Run()))
    return true;
  YLOG_ERR("Error: SetAllMessagesStatusRead");
  return false;
}

// Changes one row at most, because uuid is unique. An id that is not stored changes nothing and
// still returns true.
bool SysMsgService::SetSysMsgStatus(uint64_t id, SysMsgStatus status) {
  std::lock_guard<std::recursive_mutex> hold(db_lock());
  BoundStatement update(db(), "UPDATE OR ROLLBACK msglog SET msg_status = ? WHERE uuid = ?");
  // The column holds signed 64-bit values, so the id is cast the same way here and in
  // IsSysMsgStatus to match what was stored.
  update.Int(status).Int(static_cast<int64_t>(id));
  const int code = update.Run();
  if (!IsSqlFailure(code))
    return true;
  YLOG_ERR("Error{0}: set sysmsg status ({1}) for {2}") << code << static_cast<int>(status) << id;
  return false;
}

bool SysMsgService::IsSysMsgStatus(uint64_t id, SysMsgStatus status) {
  std::lock_guard<std::recursive_mutex> hold(db_lock());
  BoundStatement query(db(), "SELECT * FROM msglog WHERE uuid = ?");
  query.Int(static_cast<int64_t>(id));
  // 100 is SQLite's SQLITE_ROW. An unknown id or a failed query gives false, the same answer as a
  // different status.
  return query.Step() == 100 && ReadRow(query.statement()).msg_status == status;
}

// Matches on type alone, so it overwrites whatever status a row had, deleted included.
bool SysMsgService::SetSysMsgsStatusByType(SysMsgType type, SysMsgStatus status) {
  std::lock_guard<std::recursive_mutex> hold(db_lock());
  BoundStatement update(db(), "UPDATE OR ROLLBACK msglog SET msg_status = ? WHERE msg_content_type = ?");
  update.Int(status).Int(type);
  const int code = update.Run();
  if (!IsSqlFailure(code))
    return true;
  YLOG_ERR("Error({0}): set sysmsgs status ({1}) for {2}") << code << static_cast<int>(status) << type;
  return false;
}

// Removes the rows for good, so their uuids can be inserted again. A row merely marked as deleted
// stays in the table, and WriteLogs keeps skipping its uuid.
bool SysMsgService::DelSysMsgsByType(SysMsgType type) {
  std::lock_guard<std::recursive_mutex> hold(db_lock());
  BoundStatement remove(db(), "DELETE FROM msglog WHERE msg_content_type = ?");
  remove.Int(type);
  const int code = remove.Run();
  if (!IsSqlFailure(code))
    return true;
  YLOG_ERR("Error({0}): del sysmsgs for {1}") << code << type;
  return false;
}

// The bound is exclusive: for times 50, 40 and 40 with serials 1, 2 and 3, a bound of 50 returns
// serials 3 and 2. Serial breaks ties so that rows with equal times keep a fixed order. The output
// list is cleared first, so it is empty when nothing matches.
uint32_t SysMsgService::QueryLogs(uint32_t limit, int64_t time_bound, std::vector<SysMsgLog>& out) {
  out.clear();
  std::lock_guard<std::recursive_mutex> hold(db_lock());
  const bool bounded = time_bound != 0;
  BoundStatement query(db(), bounded ? "SELECT * FROM msglog WHERE msg_status <> ? AND msg_time < ? "
                                       "ORDER BY msg_time DESC, serial DESC LIMIT ? "
                                     : "SELECT * FROM msglog WHERE msg_status <> ? "
                                       "ORDER BY msg_time DESC, serial DESC LIMIT ? ");
  // Binding order follows the SQL text: status, then the time only if the bounded form was chosen,
  // then the limit.
  query.Int(kSysMsgStatusDeleted);
  if (bounded)
    query.Int(time_bound);
  query.Int(limit);
  // Step fetches the first row and NextRow the later ones; any code other than 100 ends the loop,
  // so an error partway leaves the rows read so far.
  for (int code = query.Step(); code == 100; code = query.statement().NextRow())
    out.push_back(ReadRow(query.statement()));
  return static_cast<uint32_t>(out.size());
}

uint32_t SysMsgService::QueryUnreadSysMsgCount() {
  // Under the lock as well: a count read while another thread writes must
  // not see a half-open connection.
  std::lock_guard<std::recursive_mutex> hold(db_lock());
  BoundStatement query(db(), "SELECT count(0) FROM msglog WHERE msg_status=? ");
  query.Int(kSysMsgStatusNone);
  // A failed query is reported as 0, which callers can't tell from having no unread messages.
  if (query.Step() != 100)
    return 0;
  const int64_t count = query.statement().GetInt64Field(0);
  return count < 0 ? 0 : static_cast<uint32_t>(count);
}

// Empties the table but keeps its schema. The vacuum comes after the delete so that it can shrink
// the file by the freed pages; SQLite refuses it inside an open transaction.
bool SysMsgService::ClearMsgLog() {
  std::lock_guard<std::recursive_mutex> hold(db_lock());
  (void)db().Query("DELETE from msglog;");
  (void)db().Query("vacuum");
  return true;
}

}  // namespace service
}  // namespace yub
