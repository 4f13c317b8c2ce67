/*
 * Keeps upload records in one SQLite table keyed by uuid and lets callers insert, rewrite, look up
 * and clear them. Opening the store first registers the schema statements. After that a write
 * takes the recursive lock, binds its values to a statement, runs it and turns the SQLite code
 * into a bool, logging a failure. InsertRow serves both the single and the batch insert, and
 * SetText the plain one-column setters. The SQL spells the table both ulklog and ulkLog, which
 * SQLite treats as the same name.
 */
#include "yub_service/service/ulklog/ulklog_service.h"

#include <string>
#include <vector>

#include "extension/db/sqlite_auto_transaction.h"
#include "extension/db/sqlite_statement.h"
#include "extension/log/log.h"
#include "yub_service/service/msglog/bound_statement.h"

namespace yub {
namespace service {

namespace {

constexpr int kVersion = 1;
// IF NOT EXISTS leaves a table already in the file as it is, so a column added to this text alone
// would not reach existing databases.
constexpr char kCreateTable[] =
    "CREATE TABLE IF NOT EXISTS ulklog(uuid TEXT PRIMARY KEY, \t\t\t\t\t\t  \t\t\t"
    "type INTEGER, status INTEGER, time INTEGER, account TEXT,\t\t\t\t\t\t\t\t\t"
    "ulk_info TEXT, json_exten TEXT, local_ext TEXT, backup_ext1 TEXT, backup_ext2 TEXT)";
constexpr char kCreateIndex[] = "CREATE INDEX IF NOT EXISTS uuidindex ON ulklog(uuid)";
// The order is a contract: InsertRow binds its values in it and GetUlklogFromStatement reads by
// it, with uuid at 0, time at 3 and backup_ext2 at 9. Change all three together.
constexpr char kColumns[] =
    "uuid, type, status, time, account, ulk_info, json_exten, local_ext, backup_ext1, backup_ext2";
// Uuids asked for in one statement: far below SQLite's limit of parameters.
constexpr size_t kUuidsPerQuery = 200;

// The null check is needed because building a std::string from a null pointer is undefined
// behaviour.
std::string ColumnText(base::db::SQLiteStatement& statement, int column) {
  const char* text = statement.GetTextField(column);
  return text ? text : "";
}

// A row by column position; NULL reads as empty or 0.
UlkLog GetUlklogFromStatement(base::db::SQLiteStatement& statement) {
  UlkLog record;
  record.uuid = ColumnText(statement, 0);
  record.type = statement.GetIntField(1);
  record.status = statement.GetIntField(2);
  // Milliseconds since the epoch need 64 bits: 1700000000000 is far above the 32-bit limit of
  // 2147483647.
  record.time = statement.GetInt64Field(3);
  record.account = ColumnText(statement, 4);
  record.ulk_info = ColumnText(statement, 5);
  record.json_exten = ColumnText(statement, 6);
  record.local_ext = ColumnText(statement, 7);
  record.backup_ext1 = ColumnText(statement, 8);
  record.backup_ext2 = ColumnText(statement, 9);
  return record;
}

}  // namespace

UlklogService::UlklogService() : BizServiceDatabase<UlklogService>(kVersion, kVersion, kFileName) {}

UlklogService::~UlklogService() = default;

bool UlklogService::OnBeforCreateDatabase(PretreatmentConfig&) {
  if (!IYubCore_Get())
    return false;
  // The table goes in before the index, which cannot be created on a missing table.
  AddCreateDBSql(std::string(kCreateTable));
  AddCreateDBSql(std::string(kCreateIndex));
  return true;
}

// Takes no lock itself; WriteLog and WriteLogs hold it around the call. With ignore_stored a uuid
// already in the table is skipped without an error, otherwise the primary key makes the insert
// fail. The result is the raw SQLite code, for the caller to judge with IsSqlFailure.
int UlklogService::InsertRow(const UlkLog& record, bool ignore_stored) {
  BoundStatement insert(db(), std::string(ignore_stored ? "INSERT OR IGNORE" : "INSERT") + " INTO ulkLog(" +
                                  kColumns + ") VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?);");
  insert.Text(record.uuid)
      .Int(record.type)
      .Int(record.status)
      .Int(record.time)
      .Text(record.account)
      .Text(record.ulk_info)
      .Text(record.json_exten)
      .Text(record.local_ext)
      .Text(record.backup_ext1)
      .Text(record.backup_ext2);
  return insert.Run();
}

bool UlklogService::WriteLog(UlkLog& record) {
  std::lock_guard<std::recursive_mutex> hold(db_lock());
  const int code = InsertRow(record, false);
  if (!IsSqlFailure(code))
    return true;
  YLOG_ERR("***error: insert ulkLog for id : {0}, reason : {1}") << record.uuid << code;
  return false;
}

bool UlklogService::UpdateLog(const std::string& uuid, UlkLog& record) {
  std::lock_guard<std::recursive_mutex> hold(db_lock());
  // The placeholders follow the SET list, not kColumns: type comes first and uuid last, for the
  // WHERE clause. A uuid with no row changes nothing and still counts as success.
  BoundStatement update(db(),
                        "UPDATE OR ROLLBACK ulkLog SET type = ? , status = ? , time = ? , account = ? , ulk_info = ? , "
                        "json_exten = ? , local_ext = ? , backup_ext1 = ? , backup_ext2 = ? WHERE uuid = ?");
  update.Int(record.type)
      .Int(record.status)
      .Int(record.time)
      .Text(record.account)
      .Text(record.ulk_info)
      .Text(record.json_exten)
      .Text(record.local_ext)
      .Text(record.backup_ext1)
      .Text(record.backup_ext2)
      .Text(record.uuid);
  const int code = update.Run();
  if (!IsSqlFailure(code))
    return true;
  YLOG_ERR("Error: Update ulkLog For UUID: {0}, Reason : {1}") << uuid << code;
  return false;
}

bool UlklogService::WriteLogs(const std::list<UlkLog>& records) {
  std::lock_guard<std::recursive_mutex> hold(db_lock());
  // The batch shares one transaction, so it is stored whole or not at all. Whether it really began
  // is asked of the database below, before the first insert.
  base::db::SQLiteAutoTransaction transaction(&db());
  if (!db().InTransaction()) {
    YLOG_ERR("***error: batch insert ulklogs , reason : {0}") << db().GetLastErrorCode();
    return false;
  }
  int code = 0;
  for (const UlkLog& record : records) {
    // Stored uuids are ignored here, so one duplicate does not undo the batch; the first real
    // failure ends the loop and leads to the rollback. An empty list leaves code at 0 and commits
    // nothing.
    code = InsertRow(record, true);
    if (IsSqlFailure(code))
      break;
  }
  if (!IsSqlFailure(code))
    return transaction.Commit();
  YLOG_ERR("***error: batch insert ulklogs , reason : {0}") << code;
  // Whatever the rollback says, the batch did not land.
  (void)transaction.Rollback();
  return false;
}

bool UlklogService::QueryLogByUUID(const std::string& uuid, UlkLog& record) {
  std::lock_guard<std::recursive_mutex> hold(db_lock());
  BoundStatement query(db(), std::string("SELECT ") + kColumns + " FROM ulkLog WHERE uuid=?");
  query.Text(uuid);
  // 100 is SQLITE_ROW. As uuid is the primary key, at most one row can match and a single step is
  // enough.
  if (query.Step() != 100)
    return false;
  record = GetUlklogFromStatement(query.statement());
  return true;
}

int32_t UlklogService::QueryLogs(const std::set<std::string>& uuids, std::list<UlkLog>& records) {
  records.clear();
  std::lock_guard<std::recursive_mutex> hold(db_lock());
  std::vector<std::string> batch;
  // Runs one SELECT for the uuids gathered so far, with one placeholder for each, and appends the
  // rows found: three uuids give IN (?,?,?).
  auto run = [&] {
    std::string sql = std::string("SELECT ") + kColumns + " FROM ulklog WHERE uuid IN (";
    for (size_t i = 0; i < batch.size(); ++i)
      sql += i ? ",?" : "?";
    BoundStatement query(db(), sql + ")");
    for (const std::string& uuid : batch)
      query.Text(uuid);
    while (query.Step() == 100)
      records.push_back(GetUlklogFromStatement(query.statement()));
    // The vector is captured by reference and reused; without this the next statement would ask
    // for the earlier uuids again.
    batch.clear();
  };
  for (const std::string& uuid : uuids) {
    batch.push_back(uuid);
    if (batch.size() == kUuidsPerQuery)
      run();
  }
  // Asks for the remainder: 450 uuids run as 200, 200 and 50. The check also keeps an empty set,
  // or an exact multiple of 200, from running a statement with no uuids.
  if (!batch.empty())
    run();
  return static_cast<int32_t>(records.size());
}

bool UlklogService::SetUlklogStatus(const std::string& uuid, UlkLogStatus status) {
  std::lock_guard<std::recursive_mutex> hold(db_lock());
  // Status and ulk_info change in one statement, so a row cannot be left completed with its upload
  // info still there. Both texts take the same two bindings, status then uuid.
  BoundStatement update(db(), status == kUlkLogStatusCompleted
                                  ? "UPDATE OR ROLLBACK ulkLog SET status = ?, ulk_info = '' WHERE uuid = ?"
                                  : "UPDATE OR ROLLBACK ulkLog SET status = ? WHERE uuid = ?");
  update.Int(status).Text(uuid);
  const int code = update.Run();
  if (!IsSqlFailure(code))
    return true;
  YLOG_ERR("Error: Set Ulklog Status For {0},{1}") << uuid << code;
  return false;
}

bool UlklogService::SetText(const char* column, const std::string& uuid, const std::string& text,
                            const char* error_line) {
  std::lock_guard<std::recursive_mutex> hold(db_lock());
  // SQL cannot bind a column name, so it is joined into the text and must come from this class's
  // own literals. The value and the uuid are bound.
  BoundStatement update(db(), std::string("UPDATE OR ROLLBACK ulkLog SET ") + column + " = ? WHERE uuid = ?");
  update.Text(text).Text(uuid);
  const int code = update.Run();
  if (!IsSqlFailure(code))
    return true;
  YLOG_ERR(error_line) << uuid << code;
  return false;
}

bool UlklogService::SetUlklogUlkInfo(const std::string& uuid, const std::string& text) {
  return SetText("ulk_info", uuid, text, "Error: Set UlkLog UlkInfo For UUID: {0}, Reason : {1}");
}

bool UlklogService::SetUlklogJsonExten(const std::string& uuid, const std::string& text) {
  return SetText("json_exten", uuid, text, "Error: Set UlkLog JsonExten For UUID: {0}, Reason : {1}");
}

bool UlklogService::SetUlklogLocalExten(const std::string& uuid, const std::string& text) {
  return SetText("local_ext", uuid, text, "Error: Set UlkLog LocalExten For UUID: {0}, Reason : {1}");
}

// Any step result other than a row leaves the count at 0.
void UlklogService::DoQueryLogCount(uint64_t& count) {
  count = 0;
  BoundStatement query(db(), "select count(*) from ulklog;");
  if (query.Step() == 100)
    count = static_cast<uint64_t>(query.statement().GetInt64Field(0));
}

bool UlklogService::ClearUlkLog() {
  std::lock_guard<std::recursive_mutex> hold(db_lock());
  const int deleted = db().Query("delete from ulkLog;");
  if (deleted != 0) {
    YLOG_ERR("Error: Clear UlkLog, Reason : {0}") << deleted;
    return false;
  }
  // Giving the space back is housekeeping: the rows are gone either way.
  (void)db().Query("vacuum");
  return true;
}

}  // namespace service
}  // namespace yub
