/*
 * Keeps error events in one SQLite table until they have been reported. Adding an event first
 * looks for an unreported row with the same identity and either counts that row up or inserts a
 * new one. A reporter reads the unreported rows, sends them, then flips everything up to a given
 * timestamp to reported. Public operations here take the same recursive lock and run one prepared
 * statement, and result codes are SQLite's own.
 */
#include "yub_lib/eventlog/eventlog_db.h"

#include <mutex>

#include "extension/db/sqlite_statement.h"
#include "extension/file_util/path_util.h"
#include "extension/log/log.h"
#include "yub_service/db/store_failure.h"
#include "yub_service/yub_service_core_manager.h"

namespace yub {
namespace {

// Rows change status but are not deleted here. As lookups match only unreported rows, an event
// that recurs after a report gets a fresh row.
constexpr int kStatusReported = 1;
constexpr int kStatusUnreported = 2;

// SQLite answers 0 for OK, 100 for a row and 101 for done. An INSERT or UPDATE normally ends with
// 101.
bool StepSucceeded(int code) { return code == 0 || code == 100 || code == 101; }

void BindText(base::db::SQLiteStatement& statement, int index, const std::string& text) {
  statement.BindText(index, text.c_str(), static_cast<int>(text.size()));
}

// The identity columns, from the first placeholder on: uuid, module, file,
// line, code.
void BindIdentity(base::db::SQLiteStatement& statement, const REPORT_EVENT_INFO& event) {
  // SQLite numbers placeholders from 1, so the identity takes 1 to 5 and callers go on at 6.
  // Statements using this helper must list the columns in this order.
  BindText(statement, 1, event.uuid);
  BindText(statement, 2, event.module);
  BindText(statement, 3, event.file);
  statement.BindInt(4, event.line);
  statement.BindInt(5, event.code);
}

// A NULL column gives a null pointer, which must not reach the std::string constructor. Result
// columns count from 0, unlike placeholders.
std::string ColumnText(base::db::SQLiteStatement& statement, int column) {
  const char* text = statement.GetTextField(column);
  return text ? text : "";
}

}  // namespace

std::string EventLogDB::GetDBPath() { return base::extension::GetAppDataPath() + "eventlog.db"; }

bool EventLogDB::OnBeforCreateDatabase(PretreatmentConfig&) {
  if (!service::IYubCore_Get())
    return false;
  // The table has no unique constraint on the identity columns, so AddEvent's lookup is what
  // prevents duplicate unreported rows.
  AddCreateDBSql(
      "CREATE TABLE IF NOT EXISTS eventlogs(eventid INTEGER PRIMARY KEY AUTOINCREMENT, uuid TEXT, module TEXT, "
      "file TEXT, line INTEGER, code INTEGER, status INTEGER, timestamp INTEGER, times INTEGER)");
  return true;
}

// The lock spans lookup and write, so two threads cannot both miss and insert the same event. It
// has to be recursive because HasEvent and UpdateEvent take it again. Three equal events before a
// report leave one row with times 3 and the last timestamp.
bool EventLogDB::AddEvent(REPORT_EVENT_INFO& event) {
  std::lock_guard<std::recursive_mutex> hold(db_lock());
  int eventid = -1;
  (void)HasEvent(event, eventid);
  if (eventid >= 0) {
    (void)UpdateEvent(eventid, event);
    return true;
  }
  base::db::SQLiteStatement statement;
  (void)db().Query(statement,
                   "INSERT INTO eventlogs (uuid, module, file, line, code, status, timestamp, times) "
                   "VALUES(?, ?, ?, ?, ?, ?, ?, ?);");
  BindIdentity(statement, event);
  statement.BindInt(6, kStatusUnreported);
  statement.BindInt64(7, event.timestamp);
  // The count starts at 1 whatever event.times holds.
  statement.BindInt(8, 1);
  const int result = statement.NextRow();
  if (StepSucceeded(result))
    return true;
  YLOG_ERR("Failed to insert event log to databases, uuid = {0}, file = {1}, line = {2}, code = {3}, result = {4}")
      << event.uuid << event.file << static_cast<int>(event.line) << event.code << result;
  service::ReportStoreFull(result);
  return false;
}

bool EventLogDB::HasEvent(REPORT_EVENT_INFO& event, int& eventid) {
  std::lock_guard<std::recursive_mutex> hold(db_lock());
  // -1 means not found; AUTOINCREMENT ids start at 1.
  eventid = -1;
  base::db::SQLiteStatement statement;
  (void)db().Query(statement,
                   "SELECT eventid FROM eventlogs WHERE uuid=? AND module=? AND file=? AND line=? AND code=? "
                   "AND status=?;");
  BindIdentity(statement, event);
  statement.BindInt(6, kStatusUnreported);
  if (statement.NextRow() != 100)
    return false;
  eventid = statement.GetIntField(0);
  return true;
}

// The increment happens inside SQL, so no earlier count has to be read. The event supplies the new
// timestamp; its other fields serve only the error log.
bool EventLogDB::UpdateEvent(int eventid, REPORT_EVENT_INFO& event) {
  std::lock_guard<std::recursive_mutex> hold(db_lock());
  base::db::SQLiteStatement statement;
  (void)db().Query(statement, "UPDATE OR ROLLBACK eventlogs SET timestamp=?, times=times+1 WHERE eventid=?;");
  statement.BindInt64(1, event.timestamp);
  statement.BindInt(2, eventid);
  const int result = statement.NextRow();
  if (StepSucceeded(result))
    return true;
  YLOG_ERR("Failed to update event log, uuid = {0}, file = {1}, line = {2}, code = {3}, result = {4}")
      << event.uuid << event.file << static_cast<int>(event.line) << event.code << result;
  service::ReportStoreFull(result);
  return false;
}

bool EventLogDB::QueryUnreportedEvents(std::list<REPORT_EVENT_INFO>& events) {
  std::lock_guard<std::recursive_mutex> hold(db_lock());
  base::db::SQLiteStatement statement;
  (void)db().Query(statement,
                   "SELECT uuid, module, file, line, code, timestamp, times FROM eventlogs WHERE status=? "
                   "ORDER BY timestamp DESC;");
  statement.BindInt(1, kStatusUnreported);
  bool found = false;
  while (statement.NextRow() == 100) {
    found = true;
    REPORT_EVENT_INFO event;
    event.uuid = ColumnText(statement, 0);
    event.module = ColumnText(statement, 1);
    event.file = ColumnText(statement, 2);
    event.line = static_cast<uint16_t>(statement.GetIntField(3));
    event.code = statement.GetIntField(4);
    event.timestamp = statement.GetInt64Field(5);
    event.times = statement.GetIntField(6);
    events.push_back(std::move(event));
  }
  return found;
}

// The bound is inclusive: with rows at 1000, 2000 and 3000, a timestamp of 2000 marks the first
// two and leaves the third for the next report.
bool EventLogDB::ResetEvent(uint64_t timestamp) {
  std::lock_guard<std::recursive_mutex> hold(db_lock());
  base::db::SQLiteStatement statement;
  (void)db().Query(statement, "UPDATE OR ROLLBACK eventlogs SET status=? WHERE timestamp<=?;");
  statement.BindInt(1, kStatusReported);
  statement.BindInt64(2, static_cast<int64_t>(timestamp));
  const int result = statement.NextRow();
  if (StepSucceeded(result))
    return true;
  YLOG_ERR("Failed to reset event log, timestamp = {0}, result = {1}") << timestamp << result;
  service::ReportStoreFull(result);
  return false;
}

}  // namespace yub
