#include "yub_service/service/msglog/msglog_service.h"

#include <algorithm>
#include <map>
#include <optional>

#include "core/core/yub_core.h"
#include "core/core/yub_core_registry.h"
#include "extension/db/sqlite_auto_transaction.h"
#include "extension/file_util/file_util.h"
#include "extension/log/log.h"
#include "extension/system/error_no.h"
#include "yub_service/db/store_failure.h"
#include "yub_service/service/msglog/bound_statement.h"
#include "yub_service/service/msglog/msglog_body_index.h"
#include "yub_service/service/msglog/msglog_row.h"
#include "yub_service/service/msglog/msglog_unread_sql.h"

namespace yub {
namespace service {

namespace {

constexpr char kMsgDBName[] = "msg.db";

// The storage-full report, then the database-error record of a failed write.
void ReportWriteFailure(int code, StoreOperation operation, const Json::Value& attach) {
  ReportStoreFull(code);
  ReportStoreError(kMsgDBName, code, operation, attach);
}

constexpr int kBaseVersion = 1;
// 2: the time index of the all-session searches.
// 3: the substring index of the bodies (msglog_body_index.h), and the time
// at the end of the session status index.
constexpr int kBodyIndexVersion = 3;
constexpr int kNewestVersion = kBodyIndexVersion;
constexpr size_t kUnreadListLimit = 100;
// Rows a text search reads along the time index before it asks the body
// index: enough for a page of a term in one message of twenty.
constexpr int64_t kSearchWalkRows = 2000;
// Parameters per statement of the duplicate filter, well under SQLite's limit.
constexpr size_t kFilterChunk = 500;
// An import's pages change index pages all over the store; with SQLite's
// default cache most of them are written out and read back within one page's
// transaction. While an import runs the store's connection keeps up to this
// much of them in memory (KiB), and goes back to its own size afterwards.
constexpr int kImportCacheKiB = 65536;
const char kLastMsgType[] = "last_msg";
const char kTempLastMsgType[] = "temp_last_msg";

// A search over every session walks this index from the newest (or oldest)
// message and stops at its limit; without it, it read and sorted the whole
// table before its first hit. The serial (the row id) completes each entry,
// so messages of one time come in serial order.
constexpr char kTimeIndexSql[] = "CREATE INDEX IF NOT EXISTS timeindex ON msglog(msg_time)";

// A team session's unread count and times come from this index alone; before
// it ended with the time, each count read every unread row of the session.
constexpr char kSessionStatusIndexSql[] =
    "CREATE INDEX IF NOT EXISTS idtypestatusindex ON msglog(to_account,to_type,msg_status,msg_time)";

const char* const kCreateStatements[] = {
    kMsglogCreateTable,
    "CREATE TABLE IF NOT EXISTS msglog_extend(type TEXT PRIMARY KEY, time INTEGER, extend TEXT)",
    "CREATE TABLE IF NOT EXISTS msglog_read(session_id TEXT PRIMARY KEY, last_receipt_time INTEGER, "
    "last_read_time INTEGER, sync_time INTEGER, extend TEXT)",
    "CREATE INDEX IF NOT EXISTS msglog_read_timetag ON msglog_read(sync_time)",
    "DROP INDEX IF EXISTS msgloguuidindex",
    "CREATE INDEX IF NOT EXISTS idtypetimeindex ON msglog(to_account,to_type,msg_time)",
    kSessionStatusIndexSql,
    "CREATE INDEX IF NOT EXISTS statustimeindex ON msglog(msg_status,msg_time)",
    kTimeIndexSql,
    "CREATE UNIQUE INDEX IF NOT EXISTS uuiduniqueindex ON msglog(uuid)",
    // One-to-one unread counts select by sender; without this index every
    // count reads the whole table.
    "CREATE INDEX IF NOT EXISTS fromtypestatustimeindex ON msglog(from_account,to_type,msg_status,msg_time)",
};

bool IsTeamType(const std::string& session_type) {
  const int type = std::atoi(session_type.c_str());
  return type == 1 || type == 5;
}

// Kept by every query: not deleted.
bool IsShown(const MsgLog& log) { return log.msg_status != kMsgLogStatusDeleted; }

// The type filter of the option queries; 1000 keeps every type the store shows.
bool PassesTypeFilter(const MsgLog& log, int32_t msg_type) {
  if (msg_type == kMsgLogContentNone)
    return (log.msg_content_type <= 6 && log.msg_content_type != 5) || log.msg_content_type == 100;
  return log.msg_content_type == msg_type;
}

std::string ToTypeFilter(MsgLogQueryRange range) {
  switch (range) {
    case kMsgLogQueryRangeAllSuperTeam:
      return "5";
    case kMsgLogQueryRangeAllTeam:
      return "1";
    case kMsgLogQueryRangeAllP2P:
      return "0";
    default:
      return std::string();
  }
}

std::string Placeholders(size_t count) {
  std::string out;
  for (size_t i = 0; i < count; ++i)
    out += i == 0 ? "?" : ",?";
  return out;
}

}  // namespace

MsglogService::MsglogService()
    : BizServiceDatabase<MsglogService>(kBaseVersion, kNewestVersion, kFileName) {}

MsglogService::~MsglogService() = default;

bool MsglogService::OnLoad() { return OpenStoreOnce(); }

void MsglogService::OnUnLoad() { CloseDB(); }

bool MsglogService::OnBeforCreateDatabase(PretreatmentConfig&) {
  if (!base::core::IYubCore_Get(0))
    return false;
  for (const char* statement : kCreateStatements)
    AddCreateDBSql(std::string(statement));
  // On an older file these make the body index empty, with its triggers,
  // before the upgrade below fills it; searches use it only from then on.
  for (const char* statement : kBodyIndexCreateStatements)
    AddCreateDBSql(std::string(statement));
  // A new file gets the index with the statements above; an older file at
  // this step.
  AddUpdateFunction(2, [this](int) { return db().Query(kTimeIndexSql) == 0; });
  AddUpdateFunction(kBodyIndexVersion, [this](int) {
    YLOG_APP("Building the body index of the message history");
    base::db::SQLiteAutoTransaction transaction(&db());
    const bool built = db().Query("DROP INDEX IF EXISTS idtypestatusindex") == 0 &&
                       db().Query(kSessionStatusIndexSql) == 0 && db().Query(kBodyIndexRebuildSql) == 0;
    if (!built) {
      (void)transaction.Rollback();
      return false;
    }
    return transaction.Commit();
  });
  return true;
}

void MsglogService::OnNoVersionToBaseVersion() {
  BoundStatement version(db(), "PRAGMA user_version;");
  if (version.Step() != 100 || version.statement().GetIntField(0) != 0)
    return;
  base::db::SQLiteAutoTransaction transaction(&db());
  for (const char* column : {"local_ext", "remote_ext", "setting", "backup_ext1", "backup_ext2"})
    (void)AddFieldToTable("msglog", column, "TEXT");
  (void)db().Query("PRAGMA user_version = 1");
  (void)transaction.Commit();
}

void MsglogService::SetTeamNickLookup(TeamNickLookup lookup) {
  std::lock_guard<std::recursive_mutex> hold(db_lock());
  team_nick_lookup_ = std::move(lookup);
}

void MsglogService::ReadBack(MsgLog& log) {
  if (log.to_type == "0" && log.to_account == log.from_account) {
    auto core = base::core::IYubCore_Get(0);
    if (core)
      log.to_account = core->GetUid();
  }
}

// ---------------------------------------------------------------------------
// Writes

struct MsglogService::RowInsert {
  base::db::SQLiteStatement statement;
  bool prepared = false;
};

struct MsglogService::WriteGroup {
  RowInsert insert;
  // The group's other statements that run once per write (a sent message's
  // status update), prepared by their first use: parsing the SQL again for
  // each of hundreds of writes cost more than running it.
  std::map<std::string, BoundStatement> statements;
  // Stored only when the group commits.
  std::vector<std::string> message_ids;
  // The failure with which SQLite ended the transaction early; 0 while it stands.
  int lost_code = 0;
};

namespace {

const std::string& RowInsertSql() {
  static const std::string sql = std::string("INSERT INTO msglog(") + kMsglogColumns +
                                 ") VALUES(NULL, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?);";
  return sql;
}

// What a group's transaction answers when SQLite ended it early and no write
// of the group kept the code that did.
constexpr int kSQLiteAbort = 4;

}  // namespace

bool MsglogService::RunInTransaction(const std::function<void()>& work) {
  std::lock_guard<std::recursive_mutex> hold(db_lock());
  if (group_ || db().Query("BEGIN") != 0) {
    // Inside a group already, its writes join it; with nothing to join (a
    // closed file) each write stands, and reports, on its own.
    work();
    return true;
  }
  WriteGroup group;
  group_ = &group;
  work();
  group_ = nullptr;
  // Finalized before the commit, so no statement of the group outlives it.
  group.insert.statement.Finalize();
  group.statements.clear();
  if (!db().InTransaction()) {
    ReportUncommittedGroup(group, group.lost_code != 0 ? group.lost_code : kSQLiteAbort, false);
    return false;
  }
  const int code = db().Query("END");
  if (code == 0)
    return true;
  // A commit refused (busy, or a full disk once the pages are written) leaves
  // the transaction open.
  (void)db().Query("ROLLBACK");
  ReportUncommittedGroup(group, code, true);
  return false;
}

bool MsglogService::GroupLost() { return group_ && !db().InTransaction(); }

BoundStatement& MsglogService::WriteStatement(const std::string& sql, std::optional<BoundStatement>& alone) {
  if (!group_)
    return alone.emplace(db(), sql);
  auto entry = group_->statements.try_emplace(sql, db(), sql);
  if (!entry.second)
    (void)entry.first->second.Rewind();
  return entry.first->second;
}

void MsglogService::NoteGroupMessage(const std::string& id) {
  if (group_)
    group_->message_ids.push_back(id);
}

void MsglogService::NoteGroupFailure(int code) {
  if (!group_)
    return;
  // A full file ends the group's transaction: a write whose statement keeps a
  // journal of its own (an insert that fires the body index's trigger) is
  // undone alone by SQLite, yet the writes after it would not fit either, and
  // a group keeps all of its writes or none.
  if (code == kSQLiteFull && db().InTransaction())
    (void)db().Query("ROLLBACK");
  if (group_->lost_code == 0 && !db().InTransaction())
    group_->lost_code = code;
}

void MsglogService::ReportUncommittedGroup(const WriteGroup& group, int code, bool commit_failed) {
  YLOG_ERR("***error: history batch not committed, reason : {0}, messages : {1}")
      << code << static_cast<uint64_t>(group.message_ids.size());
  if (commit_failed)
    ReportStoreFull(code);
  Json::Value attach = StoreFailurePosition("commit message logs ");
  Json::Value& ids = attach["message_ids"] = Json::Value(Json::arrayValue);
  for (const std::string& id : group.message_ids)
    ids.append(id);
  ReportStoreError(kMsgDBName, code, kStoreOperationWrite, attach);
}

bool MsglogService::WriteLog(MsgLog& log) {
  std::lock_guard<std::recursive_mutex> hold(db_lock());
  if (GroupLost()) {
    NoteGroupMessage(log.uuid);
    return false;
  }
  ApplyAttachmentBodyRule(log);
  RowInsert single;
  RowInsert& insert = group_ ? group_->insert : single;
  int code = 0;
  if (!insert.prepared) {
    const std::string& sql = RowInsertSql();
    code = db().Query(insert.statement, sql.c_str(), static_cast<int>(sql.size() + 1));
    insert.prepared = code == 0;
  }
  if (insert.prepared) {
    // All parameters are bound for every row before its step, so bindings
    // left pointing into an earlier row's texts are never read.
    BindMsglogColumns(insert.statement, 1, log);
    do {
      code = insert.statement.NextRow();
    } while (code == 100);
    (void)insert.statement.Rewind();  // ready for the group's next row; answers this row's code again
  }
  if (IsSqlFailure(code)) {
    YLOG_ERR("***error: insert msglog for id : {0},reason : {1}") << log.to_account << code;
    ReportWriteFailure(code, kStoreOperationInsert, StoreFailurePosition("save message log ", "message_id", log.uuid));
    NoteGroupFailure(code);
    return false;
  }
  log.serial = db().GetLastInsertRowId();
  NoteGroupMessage(log.uuid);
  return true;
}

bool MsglogService::UpdateLog(const std::string& uuid, MsgLog& log) {
  std::lock_guard<std::recursive_mutex> hold(db_lock());
  BoundStatement update(db(),
                        "UPDATE OR ROLLBACK msglog SET to_account = ?, from_account = ?, from_nick = ?, "
                        "from_device_id = ?, from_client_type = ?, msg_body = ?, to_type = ?, msg_attach = ?, "
                        "msg_content_type = ?, msg_time = ?, msg_status = ?, msg_sub_status = ?, msg_param = ?, "
                        "local_ext = ?, remote_ext = ?, setting = ?, backup_ext1 = ?, backup_ext2 = ? WHERE uuid = ?");
  update.Text(log.to_account).Text(log.from_account).Text(log.from_nick).Text(log.from_device_id);
  update.Int(log.from_client_type).Text(log.msg_body).Text(log.to_type).Text(log.msg_attach);
  update.Int(log.msg_content_type).Int(log.msg_time).Int(log.msg_status).Int(log.msg_sub_status);
  update.Text(log.msg_param).Text(log.local_ext).Text(log.remote_ext).Text(log.setting);
  update.Text(log.backup_ext1).Text(log.backup_ext2).Text(uuid);
  const int code = update.Run();
  if (IsSqlFailure(code)) {
    YLOG_ERR("Error: Update Msglog For UUID: {0}, Reason : {1}") << uuid << code;
    ReportWriteFailure(code, kStoreOperationUpdate, StoreFailurePosition("update message log ", "message_id", log.uuid));
    return false;
  }
  return true;
}

bool MsglogService::WriteLogs(std::list<MsgLog>& logs, bool) {
  std::lock_guard<std::recursive_mutex> hold(db_lock());
  if (GroupLost()) {
    for (const MsgLog& log : logs)
      NoteGroupMessage(log.uuid);
    return false;
  }
  // A savepoint rather than a transaction: alone it is the batch's own
  // transaction (its release commits), and inside the history write batch's
  // transaction a failure undoes this batch's rows only, leaving the other
  // writes of that commit as they were.
  int code = db().Query("SAVEPOINT write_logs");
  const bool begun = !IsSqlFailure(code);
  base::db::SQLiteStatement insert;
  if (begun)
    code = db().Query(insert, kMsglogInsertOrIgnore);
  std::vector<std::string> inserted;  // not those already stored
  for (auto it = logs.begin(); !IsSqlFailure(code) && it != logs.end(); ++it) {
    MsgLog row = *it;
    ApplyAttachmentBodyRule(row);
    BindMsglogColumns(insert, 1, row);
    code = insert.NextRow();
    if (!IsSqlFailure(code) && db().GetChanges() > 0)
      inserted.push_back(row.uuid);
    if (!IsSqlFailure(code))
      code = insert.Rewind();
  }
  insert.Finalize();
  // A full disk often shows only when the pages are written at the commit.
  if (!IsSqlFailure(code))
    code = db().Query("RELEASE write_logs");
  if (IsSqlFailure(code)) {
    YLOG_ERR("***error: batch insert msglogs , reason : {0}") << code;
    if (begun && group_) {
      (void)db().Query("ROLLBACK TO write_logs");
      (void)db().Query("RELEASE write_logs");
    } else if (begun) {
      // Alone, the savepoint was the transaction: end it whatever state a
      // failed release left it in.
      (void)db().Query("ROLLBACK");
    }
    ReportWriteFailure(code, kStoreOperationInsert, StoreFailurePosition("save message logs "));
    NoteGroupFailure(code);
    return false;
  }
  for (const std::string& id : inserted)
    NoteGroupMessage(id);
  return true;
}

bool MsglogService::FilterRepeatedLogs(std::list<base::core::Property>& msgs) {
  if (msgs.empty())
    return true;
  std::lock_guard<std::recursive_mutex> hold(db_lock());
  std::vector<std::string> ids;
  for (const auto& msg : msgs)
    ids.push_back(msg.get_string(11));
  std::string found_text;
  size_t found = 0;
  for (size_t start = 0; start < ids.size(); start += kFilterChunk) {
    const size_t count = std::min(kFilterChunk, ids.size() - start);
    BoundStatement query(db(), "SELECT uuid FROM msglog WHERE uuid IN (" + Placeholders(count) + ");");
    for (size_t i = 0; i < count; ++i)
      query.Text(ids[start + i]);
    while (query.Step() == 100) {
      const char* text = query.statement().GetTextField(0);
      const std::string uuid = text ? text : "";
      for (auto& msg : msgs) {
        if (msg.get_string(11) == uuid && !msg.has_tag(1100)) {
          msg.put_uint32(1100, 1);
          found_text += (found++ ? "," : "") + uuid;
          break;
        }
      }
    }
  }
  if (found > 0)
    YLOG_APP("###Filter repeated msgs(count:{0}):{1}") << static_cast<uint64_t>(found) << found_text;
  return true;
}

namespace {

// One change with bound values; logs the failure line with the key.
bool Update(base::db::SQLiteDB& db, const std::string& sql, const char* failure, const std::string& key,
            const std::function<void(BoundStatement&)>& bind) {
  BoundStatement statement(db, sql);
  bind(statement);
  const int code = statement.Run();
  if (IsSqlFailure(code)) {
    YLOG_ERR(failure) << key << code;
    return false;
  }
  return true;
}

}  // namespace

bool MsglogService::SetMessagesRead(const std::string& session_id, const std::string& session_type) {
  std::lock_guard<std::recursive_mutex> hold(db_lock());
  return Update(db(), "UPDATE OR ROLLBACK msglog SET msg_status = 2 WHERE to_account = ? AND to_type = ? AND msg_status = 1",
                "Error: Set Messages Read For {0},{1}", session_id,
                [&](BoundStatement& s) { s.Text(session_id).Text(session_type); });
}

bool MsglogService::SetMessagesReadUpTo(const std::string& session_id, const std::string& session_type,
                                        int64_t time) {
  std::lock_guard<std::recursive_mutex> hold(db_lock());
  return Update(db(), MarkReadUpToSql(), "Error: Set Messages Read For {0},{1}", session_id,
                [&](BoundStatement& s) { s.Text(session_id).Text(session_type).Int(time); });
}

bool MsglogService::SetMessagesDeleted(const std::string& session_id, const std::string& session_type) {
  std::lock_guard<std::recursive_mutex> hold(db_lock());
  return Update(db(), "UPDATE OR ROLLBACK msglog SET msg_status = 3 WHERE to_account = ? AND to_type = ?",
                "Error: Set Messages Deleted For {0},{1}", session_id,
                [&](BoundStatement& s) { s.Text(session_id).Text(session_type); });
}

bool MsglogService::SetAllMessageDeletedBySessionType(const std::string& session_type) {
  std::lock_guard<std::recursive_mutex> hold(db_lock());
  return Update(db(), "DELETE FROM msglog WHERE to_type = ?", "Error: Set Messages Deleted For session type {0},{1}",
                session_type, [&](BoundStatement& s) { s.Text(session_type); });
}

bool MsglogService::SetAllMessageDeleted() {
  std::lock_guard<std::recursive_mutex> hold(db_lock());
  return Update(db(), "UPDATE OR ROLLBACK msglog SET msg_status = 3", "Error: Set All Messages Deleted{0}{1}", "",
                [](BoundStatement&) {});
}

bool MsglogService::SetAllMessageRead() {
  std::lock_guard<std::recursive_mutex> hold(db_lock());
  return Update(db(), "UPDATE OR ROLLBACK msglog SET msg_status = 2 WHERE msg_status = 1",
                "Error: Set All Messages read{0}{1}", "", [](BoundStatement&) {});
}

bool MsglogService::ClearMsgLog() {
  GetLastMessageTime();
  std::lock_guard<std::recursive_mutex> hold(db_lock());
  // All or nothing: the index must never lose rows the table keeps.
  bool cleared = db().Query("SAVEPOINT clear_msglog") == 0;
  for (const char* statement : kBodyIndexClearStatements)
    cleared = cleared && db().Query(statement) == 0;
  if (cleared) {
    (void)db().Query("RELEASE clear_msglog");
  } else {
    YLOG_ERR("***error: clear msglog failed");
    (void)db().Query("ROLLBACK TO clear_msglog");
    (void)db().Query("RELEASE clear_msglog");
  }
  (void)db().Query("vacuum");
  return true;
}

bool MsglogService::DeleteMessagesByTime(const std::string& session_id, const std::string& session_type,
                                         uint64_t from_time, uint64_t to_time) {
  if (to_time < from_time) {
    YLOG_ERR("Error: Failed to Delete Messages, to time {0} less than from time {1}.") << to_time << from_time;
    return false;
  }
  std::lock_guard<std::recursive_mutex> hold(db_lock());
  return Update(db(),
                "DELETE FROM msglog WHERE to_account = ? AND to_type = ? AND msg_time > ? AND msg_time < ?",
                "Error: Set Messages Deleted For session type {0},{1}", session_type, [&](BoundStatement& s) {
                  s.Text(session_id).Text(session_type).Int(static_cast<int64_t>(from_time));
                  s.Int(static_cast<int64_t>(to_time));
                });
}

bool MsglogService::SetMsglogStatus(int64_t serial, int32_t status) {
  std::lock_guard<std::recursive_mutex> hold(db_lock());
  return Update(db(), "UPDATE OR ROLLBACK msglog SET msg_status = ? WHERE serial = ?",
                "Error: Set Msglog Status For Serial: {0}, Reason : {1}", std::to_string(serial),
                [&](BoundStatement& s) { s.Int(status).Int(serial); });
}

bool MsglogService::SetMsglogSubStatus(int64_t serial, int32_t sub_status) {
  std::lock_guard<std::recursive_mutex> hold(db_lock());
  return Update(db(), "UPDATE OR ROLLBACK msglog SET msg_sub_status = ? WHERE serial = ?",
                "Error: Set Msglog Substatus For Serial: {0},Reason : {1}", std::to_string(serial),
                [&](BoundStatement& s) { s.Int(sub_status).Int(serial); });
}

bool MsglogService::SetMsglogStatus(int64_t serial, int32_t status, int32_t sub_status) {
  std::lock_guard<std::recursive_mutex> hold(db_lock());
  return Update(db(), "UPDATE OR ROLLBACK msglog SET msg_status = ?, msg_sub_status = ? WHERE serial = ?",
                "Error: Set Msglog Status For Serial: {0}, Reason : {1}", std::to_string(serial),
                [&](BoundStatement& s) { s.Int(status).Int(sub_status).Int(serial); });
}

bool MsglogService::SetMsglogBody(int64_t serial, const std::string& body) {
  std::lock_guard<std::recursive_mutex> hold(db_lock());
  return Update(db(), "UPDATE OR ROLLBACK msglog SET msg_body = ? WHERE serial = ?",
                "Error: Set Msglog Body For Serial: {0}, Reason : {1}", std::to_string(serial),
                [&](BoundStatement& s) { s.Text(body).Int(serial); });
}

bool MsglogService::SetMsglogBodyByUUID(const std::string& uuid, const std::string& body) {
  std::lock_guard<std::recursive_mutex> hold(db_lock());
  return Update(db(), "UPDATE OR ROLLBACK msglog SET msg_body = ? WHERE uuid = ?",
                "Error: Set Msglog Body For UUID:{0},Reason : {1}", uuid,
                [&](BoundStatement& s) { s.Text(body).Text(uuid); });
}

bool MsglogService::SetMsglogUUID(int64_t serial, const std::string& uuid, int32_t status) {
  std::lock_guard<std::recursive_mutex> hold(db_lock());
  return Update(db(), "UPDATE OR ROLLBACK msglog SET uuid = ?, msg_status = ? WHERE serial = ?",
                "Error: Set Msglog UUID For Serial: {0}, Reason : {1}", std::to_string(serial),
                [&](BoundStatement& s) { s.Text(uuid).Int(status).Int(serial); });
}

namespace {

struct UuidSetter {
  const char* column;
  const char* failure;
};

bool SetByUuid(base::db::SQLiteDB& db, const UuidSetter& setter, const std::string& uuid,
               const std::function<void(BoundStatement&)>& bind_value) {
  return Update(db, std::string("UPDATE OR ROLLBACK msglog SET ") + setter.column + " = ? WHERE uuid = ?",
                setter.failure, uuid, [&](BoundStatement& s) {
                  bind_value(s);
                  s.Text(uuid);
                });
}

}  // namespace

bool MsglogService::SetMsglogTime(const std::string& uuid, int64_t time) {
  std::lock_guard<std::recursive_mutex> hold(db_lock());
  return SetByUuid(db(), {"msg_time", "Error: Set Messages Time For {0},{1}"}, uuid,
                   [&](BoundStatement& s) { s.Int(time); });
}

bool MsglogService::SetMsglogStatus(const std::string& uuid, int32_t status) {
  std::lock_guard<std::recursive_mutex> hold(db_lock());
  MsgLog stored;
  if (QueryLogByUUID(uuid, stored) && stored.msg_status == kMsgLogStatusDeleted)
    return true;
  return SetByUuid(db(), {"msg_status", "Error: Set Messages Status For {0},{1}"}, uuid,
                   [&](BoundStatement& s) { s.Int(status); });
}

bool MsglogService::SetMsglogSubStatus(const std::string& uuid, int32_t sub_status) {
  std::lock_guard<std::recursive_mutex> hold(db_lock());
  return SetByUuid(db(), {"msg_sub_status", "Error: Set Messages SubStatus For {0},{1}"}, uuid,
                   [&](BoundStatement& s) { s.Int(sub_status); });
}

bool MsglogService::SetMsglogLocalExt(const std::string& uuid, const std::string& local_ext) {
  std::lock_guard<std::recursive_mutex> hold(db_lock());
  return SetByUuid(db(), {"local_ext", "Error: Set Messages local_ext For {0},{1}"}, uuid,
                   [&](BoundStatement& s) { s.Text(local_ext); });
}

bool MsglogService::SetMsglogBody(const std::string& uuid, const std::string& body) {
  std::lock_guard<std::recursive_mutex> hold(db_lock());
  return SetByUuid(db(), {"msg_body", "Error: Set Messages Body For {0},{1}"}, uuid,
                   [&](BoundStatement& s) { s.Text(body); });
}

bool MsglogService::SetMsglogParam(const std::string& uuid, const std::string& param) {
  std::lock_guard<std::recursive_mutex> hold(db_lock());
  return SetByUuid(db(), {"msg_param", "Error: Set Messages Param For {0},{1}"}, uuid,
                   [&](BoundStatement& s) { s.Text(param); });
}

bool MsglogService::SetMsglogAttach(const std::string& uuid, const std::string& attach) {
  std::lock_guard<std::recursive_mutex> hold(db_lock());
  return SetByUuid(db(), {"msg_attach", "Error: Set Messages Attach For {0},{1}"}, uuid,
                   [&](BoundStatement& s) { s.Text(attach); });
}

bool MsglogService::BatchSetMsglogStatus(const std::list<std::string>& uuids, int32_t status) {
  std::lock_guard<std::recursive_mutex> hold(db_lock());
  base::db::SQLiteAutoTransaction transaction(&db());
  for (const std::string& uuid : uuids) {
    BoundStatement update(db(), "UPDATE OR ROLLBACK msglog SET msg_status = ? WHERE uuid = ?");
    update.Int(status).Text(uuid);
    if (IsSqlFailure(update.Run()))
      break;
  }
  return transaction.Commit();
}

bool MsglogService::BatchSetMsglogSetting(const std::map<std::string, std::string>& settings) {
  std::lock_guard<std::recursive_mutex> hold(db_lock());
  base::db::SQLiteAutoTransaction transaction(&db());
  int code = 0;
  for (const auto& entry : settings) {
    BoundStatement update(db(), "UPDATE OR ROLLBACK msglog SET setting = ? WHERE uuid = ?");
    update.Text(entry.second).Text(entry.first);
    code = update.Run();
    if (IsSqlFailure(code))
      break;
  }
  if (IsSqlFailure(code)) {
    YLOG_ERR("***error: BatchSetMsglogSetting , reason : {0}") << code;
    (void)transaction.Rollback();
    ReportStoreFull(code);
    return false;
  }
  return transaction.Commit();
}

bool MsglogService::UpdateMsglogStatusAndTime(const std::string& uuid, int32_t status, int64_t server_msg_id,
                                              int64_t time, bool want_session, std::string& session_id,
                                              std::string& session_type) {
  std::lock_guard<std::recursive_mutex> hold(db_lock());
  if (GroupLost())
    return false;
  std::optional<BoundStatement> read_alone, update_alone;
  // Only what this update needs of the row, not the whole row.
  BoundStatement& read = WriteStatement("SELECT to_account, to_type, msg_status FROM msglog WHERE uuid=?", read_alone);
  read.Text(uuid);
  if (read.Step() == 100) {
    const base::db::SQLiteStatement& row = read.statement();
    if (want_session) {
      const char* account = row.GetTextField(0);
      const char* type = row.GetTextField(1);
      session_id = account ? account : "";
      session_type = type ? type : "";
    }
    const bool deleted = row.GetIntField(2) == kMsgLogStatusDeleted;
    (void)read.Rewind();
    if (deleted)
      return true;
  }
  (void)read.Rewind();
  const std::string server_id = server_msg_id > 0 ? std::to_string(server_msg_id) : std::string();
  BoundStatement& update = WriteStatement(time < 1 ? "UPDATE OR ROLLBACK msglog SET msg_status = ?, backup_ext1 = ? "
                                                     "WHERE uuid = ?"
                                                   : "UPDATE OR ROLLBACK msglog SET msg_status = ?, msg_time = ?, "
                                                     "backup_ext1 = ? WHERE uuid = ?",
                                          update_alone);
  update.Int(status);
  if (time >= 1)
    update.Int(time);
  update.Text(server_id).Text(uuid);
  const int code = update.Run();
  (void)update.Rewind();
  if (IsSqlFailure(code)) {
    YLOG_ERR("Error: Set Messages Status For {0},{1}") << uuid << code;
    ReportStoreFull(code);
    NoteGroupFailure(code);
    return false;
  }
  return true;
}

// ---------------------------------------------------------------------------
// Queries

bool MsglogService::QueryLogBySerial(int64_t serial, MsgLog& out) {
  std::lock_guard<std::recursive_mutex> hold(db_lock());
  BoundStatement query(db(), "SELECT * FROM msglog WHERE serial=?");
  query.Int(serial);
  return ReadOneLog(query, out);
}

bool MsglogService::QueryLogByUUID(const std::string& uuid, MsgLog& out) {
  std::lock_guard<std::recursive_mutex> hold(db_lock());
  BoundStatement query(db(), "SELECT * FROM msglog WHERE uuid=?");
  query.Text(uuid);
  return ReadOneLog(query, out);
}

bool MsglogService::ReadOneLog(BoundStatement& query, MsgLog& out) {
  if (query.Step() != 100)
    return false;
  GetMsglogFromStatement(query.statement(), out);
  ReadBack(out);
  return true;
}

int64_t MsglogService::QueryReceiptTime(const std::string& session_id) {
  BoundStatement query(db(), "SELECT * FROM msglog_read WHERE session_id = ?");
  query.Text(session_id);
  return query.Step() == 100 ? query.statement().GetInt64Field(1) : 0;
}

size_t MsglogService::QueryLogs(const QueryMsglogParams& params, std::vector<MsgLog>& out) {
  out.clear();
  std::lock_guard<std::recursive_mutex> hold(db_lock());
  const std::string order =
      params.reverse ? "ORDER BY msg_time ASC, serial ASC " : "ORDER BY msg_time DESC, serial DESC ";
  const bool has_anchor = params.anchor_time != 0;
  const bool has_end = params.end_time != 0;
  std::string condition;
  if (params.direction != 0) {
    if (has_anchor)
      condition += "AND msg_time > ? ";
    if (has_end)
      condition += "AND msg_time <= ? ";
  } else {
    if (has_anchor)
      condition += "AND msg_time < ? ";
    if (has_end)
      condition += "AND msg_time >= ? ";
  }
  const bool p2p = params.session_type == "0";
  const int64_t receipt_time = p2p ? QueryReceiptTime(params.session_id) : 0;
  auto core = base::core::IYubCore_Get(0);
  const std::string me = core ? core->GetUid() : std::string();
  auto keep = [&](BoundStatement& query, bool skip_deleted, size_t limit) {
    while (out.size() < limit && query.Step() == 100) {
      MsgLog log;
      GetMsglogFromStatement(query.statement(), log);
      if (skip_deleted && !IsShown(log))
        continue;
      if (p2p && receipt_time > 0 && log.from_account == me && log.msg_status == kMsgLogStatusSent &&
          log.msg_time <= receipt_time) {
        log.msg_status = kMsgLogStatusReceipt;
      }
      ReadBack(log);
      out.push_back(std::move(log));
    }
  };
  auto bind_times = [&](BoundStatement& query) {
    if (has_anchor)
      query.Int(params.anchor_time);
    if (has_end)
      query.Int(params.end_time);
  };
  const size_t limit = params.limit_count > 0 ? static_cast<size_t>(params.limit_count) : 0;
  if (has_anchor) {
    const int64_t window = std::max<int64_t>(100, 5 * static_cast<int64_t>(params.limit_count));
    BoundStatement query(db(), "SELECT * FROM msglog WHERE to_account = ? AND to_type = ? " + condition + order +
                                   "LIMIT ? ");
    query.Text(params.session_id).Text(params.session_type);
    bind_times(query);
    query.Int(window);
    int64_t rows = 0;
    while (out.size() < limit) {
      const int code = query.Step();
      if (code != 100)
        break;
      ++rows;
      MsgLog log;
      GetMsglogFromStatement(query.statement(), log);
      if (!IsShown(log))
        continue;
      if (p2p && receipt_time > 0 && log.from_account == me && log.msg_status == kMsgLogStatusSent &&
          log.msg_time <= receipt_time) {
        log.msg_status = kMsgLogStatusReceipt;
      }
      ReadBack(log);
      out.push_back(std::move(log));
    }
    // A full window that left the page short may hide shown rows beyond it:
    // a short page would read as the end of the history.
    if (out.size() < limit && rows == window) {
      out.clear();
      BoundStatement fallback(db(), "SELECT * FROM (SELECT * FROM msglog WHERE to_account = ? AND to_type = ? " +
                                        condition + ") WHERE msg_status <> ? " + order + "LIMIT ? ");
      fallback.Text(params.session_id).Text(params.session_type);
      bind_times(fallback);
      fallback.Int(kMsgLogStatusDeleted).Int(params.limit_count);
      keep(fallback, false, limit);
    }
    return out.size();
  }
  BoundStatement query(db(), "SELECT * FROM msglog WHERE to_account = ? AND to_type = ? AND msg_status <> ? " +
                                 condition + order + "LIMIT ? ");
  query.Text(params.session_id).Text(params.session_type).Int(kMsgLogStatusDeleted);
  bind_times(query);
  query.Int(params.limit_count);
  keep(query, false, limit);
  return out.size();
}

size_t MsglogService::QueryLogsByOptions(const QueryMsglogOptionsRequestParam& params, std::vector<MsgLog>& out) {
  bool one_session = false;
  switch (params.query_range) {
    case kMsgLogQueryRangeAll:
    case kMsgLogQueryRangeAllP2P:
    case kMsgLogQueryRangeAllTeam:
    case kMsgLogQueryRangeAllSuperTeam:
      break;
    case kMsgLogQueryRangeP2P:
    case kMsgLogQueryRangeTeam:
    case kMsgLogQueryRangeSuperTeam:
      one_session = true;
      break;
    case kMsgLogQueryRangeUnknown:
      YLOG_APP("Don't support unknown query range!");
      out.clear();
      return 0;
    default:
      YLOG_APP("Invalid query range!");
      out.clear();
      return 0;
  }
  return params.search_content.empty() ? QueryLogsByMsgLogContentType(params, one_session, out)
                                       : QueryLogsByMsgLogContent(params, one_session, out);
}

size_t MsglogService::QueryLogsByMsgLogContent(const QueryMsglogOptionsRequestParam& params, bool one_session,
                                               std::vector<MsgLog>& out) {
  out.clear();
  if (params.search_content.empty())
    return 0;
  if (one_session && params.ids.empty()) {
    YLOG_ERR("searching msglog with range p2p/team needs id input!, error: id empty");
    return 0;
  }
  std::lock_guard<std::recursive_mutex> hold(db_lock());
  // What is asked of a row besides its body: the session (or that it is
  // shown), the times and the session kind.
  std::string where = one_session ? "to_account = ? AND to_type = ? " : "msg_status <> ? ";
  if (params.from_time != 0)
    where += "AND msg_time >= ? ";
  if (params.end_time != 0)
    where += "AND msg_time <= ? ";
  const std::string to_type = ToTypeFilter(params.query_range);
  if (!one_session && !to_type.empty())
    where += "AND to_type = ? ";
  auto bind_where = [&](BoundStatement& query) {
    if (one_session)
      query.Text(params.ids.front()).Text(std::to_string(params.query_range));
    else
      query.Int(kMsgLogStatusDeleted);
    if (params.from_time != 0)
      query.Int(params.from_time);
    if (params.end_time != 0)
      query.Int(params.end_time);
    if (!one_session && !to_type.empty())
      query.Text(to_type);
  };
  std::list<std::string> members;
  if (one_session && params.query_range == kMsgLogQueryRangeTeam && team_nick_lookup_)
    members = team_nick_lookup_(params.ids.front(), params.search_content);
  const std::string pattern = "%" + EscapeLikePattern(params.search_content) + "%";
  std::string body = "(msg_body LIKE ? ESCAPE '\\' ";
  if (!members.empty())
    body += "OR from_account IN (" + Placeholders(members.size()) + ") ";
  body += ") ";
  auto bind_body = [&](BoundStatement& query) {
    query.Text(pattern);
    for (const std::string& member : members)
      query.Text(member);
  };
  const std::string order =
      params.reverse ? "ORDER BY msg_time DESC, serial DESC " : "ORDER BY msg_time ASC, serial ASC ";
  const size_t limit = params.limit_count > 0 ? static_cast<size_t>(params.limit_count) : SIZE_MAX;
  auto keep = [&](const base::db::SQLiteStatement& row) {
    MsgLog log;
    GetMsglogFromStatement(row, log);
    if (!IsShown(log) || !PassesTypeFilter(log, params.msg_type))
      return;
    ReadBack(log);
    out.push_back(std::move(log));
  };
  // The rows in the time index's order (the session index's for one
  // session), from the newest (or oldest) on, stopping at the limit; only the
  // first `rows` of them when `rows` is not 0.
  auto walk = [&](int64_t rows) {
    const std::string sql = rows == 0 ? "SELECT * FROM msglog WHERE " + where + "AND " + body + order
                                      : "SELECT * FROM (SELECT * FROM msglog WHERE " + where + order +
                                            "LIMIT ?) WHERE " + body;
    YLOG_PRO("Begin query logs by search content: {0}") << sql;
    BoundStatement query(db(), sql);
    bind_where(query);
    if (rows != 0)
      query.Int(rows);
    bind_body(query);
    while (out.size() < limit && query.Step() == 100)
      keep(query.statement());
  };
  const std::string index_query = members.empty() && config().current_version >= kBodyIndexVersion
                                      ? BodyIndexQuery(params.search_content)
                                      : std::string();
  if (index_query.empty()) {
    walk(0);
    return out.size();
  }
  // A term most messages hold fills the page within the newest rows; the
  // index would hand over every row that holds it, only to sort them.
  if (limit != SIZE_MAX) {
    walk(kSearchWalkRows);
    if (out.size() >= limit)
      return out.size();
    out.clear();
  }
  // The rows the index names, ordered by their serials and times alone;
  // each is read whole only when it is kept.
  BoundStatement found(db(), std::string("SELECT msglog.serial FROM ") + kBodyIndexTable + " CROSS JOIN msglog ON " +
                                 "msglog.serial = " + kBodyIndexTable + ".rowid WHERE " + kBodyIndexTable +
                                 " MATCH ? AND " + where + "AND msglog.msg_body LIKE ? ESCAPE '\\' " + order);
  found.Text(index_query);
  bind_where(found);
  found.Text(pattern);
  BoundStatement row(db(), "SELECT * FROM msglog WHERE serial = ?");
  while (out.size() < limit && found.Step() == 100) {
    (void)row.Rewind();
    row.Int(found.statement().GetInt64Field(0));
    if (row.Step() == 100)
      keep(row.statement());
  }
  return out.size();
}

size_t MsglogService::QueryLogsByMsgLogContentType(const QueryMsglogOptionsRequestParam& params, bool one_session,
                                                   std::vector<MsgLog>& out) {
  out.clear();
  if (one_session && params.ids.empty()) {
    YLOG_ERR("searching msglog with range p2p/team needs id input!, error: id empty");
    return 0;
  }
  std::lock_guard<std::recursive_mutex> hold(db_lock());
  std::string sql;
  if (one_session)
    sql = "SELECT * FROM msglog WHERE to_account = ? AND to_type = ? ";
  else
    sql = "SELECT * FROM (SELECT * FROM msglog WHERE msg_status <> ? ";
  if (params.from_time != 0)
    sql += "AND msg_time >= ? ";
  if (params.end_time != 0)
    sql += "AND msg_time <= ? ";
  const std::string to_type = ToTypeFilter(params.query_range);
  if (one_session) {
    sql += params.reverse ? "ORDER BY msg_time DESC " : "ORDER BY msg_time ASC ";
  } else {
    sql += params.reverse ? "ORDER BY msg_time DESC) " : "ORDER BY msg_time ASC) ";
    sql += "WHERE msg_content_type = ? ";
    if (!to_type.empty())
      sql += "AND to_type = ? ";
    if (params.limit_count != 0)
      sql += "LIMIT ? ";
  }
  YLOG_PRO("Begin query logs by msg content type: {0}") << sql;
  BoundStatement query(db(), sql);
  if (one_session)
    query.Text(params.ids.front()).Text(std::to_string(params.query_range));
  else
    query.Int(kMsgLogStatusDeleted);
  if (params.from_time != 0)
    query.Int(params.from_time);
  if (params.end_time != 0)
    query.Int(params.end_time);
  if (!one_session) {
    query.Int(params.msg_type);
    if (!to_type.empty())
      query.Text(to_type);
    if (params.limit_count != 0)
      query.Int(params.limit_count);
  }
  const size_t limit = params.limit_count > 0 ? static_cast<size_t>(params.limit_count) : SIZE_MAX;
  while (out.size() < limit && query.Step() == 100) {
    MsgLog log;
    GetMsglogFromStatement(query.statement(), log);
    if (one_session) {
      if (!IsShown(log))
        continue;
      if (params.limit_count != 0) {
        bool wanted = false;
        if (params.msg_types.empty())
          wanted = log.msg_content_type == params.msg_type;
        for (MsgLogContentType type : params.msg_types)
          wanted = wanted || log.msg_content_type == type;
        if (!wanted)
          continue;
      }
    }
    ReadBack(log);
    out.push_back(std::move(log));
  }
  return out.size();
}

bool MsglogService::DoQueryLastMessage(const std::string& session_id, const std::string& session_type, MsgLog& out,
                                       bool shown_only, int32_t excluded_type, std::optional<BoundStatement>* kept) {
  std::optional<BoundStatement> alone;
  std::optional<BoundStatement>& query = kept ? *kept : alone;
  if (query) {
    (void)query->Rewind();
  } else {
    std::string sql = "SELECT * FROM msglog WHERE (msg_content_type <> ?) ";
    if (!session_id.empty())
      sql += "AND to_account=? AND to_type=? ";
    if (shown_only)
      sql += "AND (msg_status = ? OR msg_status = ? OR msg_status = ? OR msg_status = ?) ";
    else if (!session_id.empty())
      sql += "AND msg_status <> ? ";
    sql += "ORDER BY msg_time DESC, serial DESC LIMIT 1";
    query.emplace(db(), sql);
  }
  query->Int(excluded_type);
  if (!session_id.empty())
    query->Text(session_id).Text(session_type);
  if (shown_only)
    query->Int(kMsgLogStatusUnread).Int(kMsgLogStatusRead).Int(kMsgLogStatusSent).Int(kMsgLogStatusReceipt);
  else if (!session_id.empty())
    query->Int(kMsgLogStatusDeleted);
  const int code = query->Step();
  if (code == 100) {
    GetMsglogFromStatement(query->statement(), out);
    ReadBack(out);
    return true;
  }
  if (IsSqlFailure(code))
    YLOG_ERR("Query : {0}-{1} Last Message Failed: {2}") << session_id << session_type << code;
  return false;
}

bool MsglogService::QueryLastMessage(const std::string& session_id, const std::string& session_type, MsgLog& out) {
  std::lock_guard<std::recursive_mutex> hold(db_lock());
  return DoQueryLastMessage(session_id, session_type, out, false, kMsgLogContentNone);
}

size_t MsglogService::GetLastMessageList(const std::list<QueryLastMsgParams>& sessions, std::vector<MsgItem>& out,
                                         int32_t excluded_type) {
  out.clear();
  YLOG_APP("Begin GetLastMessageList");
  std::lock_guard<std::recursive_mutex> hold(db_lock());
  // Each statement is prepared once for the whole list: with hundreds of
  // sessions, preparing them again for each took longer than running them.
  std::optional<BoundStatement> last;
  std::optional<BoundStatement> times[2], counts[2];  // [team]
  for (const QueryLastMsgParams& session : sessions) {
    MsgItem item;
    if (!DoQueryLastMessage(session.session_id, session.session_type, item.last_msglog, false, excluded_type,
                            session.session_id.empty() ? nullptr : &last))
      continue;
    item.session_id = session.session_id;
    const bool team = IsTeamType(session.session_type);
    // The first unread times come from the session's index alone; their
    // count is asked only when there are more than the list keeps.
    std::optional<BoundStatement>& unread = times[team];
    if (unread)
      (void)unread->Rewind();
    else
      unread.emplace(db(), UnreadTimesSql(team));
    unread->Text(session.session_id).Text(session.session_type).Int(kMsgLogStatusUnread).Int(session.read_time);
    while (unread->Step() == 100) {
      if (item.unread_times.size() >= kUnreadListLimit) {
        YLOG_WAR("Query unread msgs exceed 100 limit and return 100 unread_msgs, uid:{0}, type:{1}")
            << session.session_id << session.session_type;
        break;
      }
      item.unread_times.push_back(unread->statement().GetInt64Field(0));
    }
    item.unread_count = static_cast<int32_t>(item.unread_times.size());
    if (item.unread_times.size() >= kUnreadListLimit) {
      std::optional<BoundStatement>& count = counts[team];
      if (count)
        (void)count->Rewind();
      else
        count.emplace(db(), UnreadCountSql(team));
      count->Text(session.session_id).Text(session.session_type).Int(kMsgLogStatusUnread).Int(session.read_time);
      item.unread_count = count->Step() == 100 ? count->statement().GetIntField(0) : 0;
    }
    out.push_back(std::move(item));
  }
  YLOG_APP("End GetLastMessageList, Get {0}") << static_cast<uint64_t>(out.size());
  return out.size();
}

int32_t MsglogService::QueryUnreadMsgCount(const std::string& session_id, const std::string& session_type,
                                           int64_t read_time) {
  BoundStatement query(db(), UnreadCountSql(IsTeamType(session_type)));
  query.Text(session_id).Text(session_type).Int(kMsgLogStatusUnread).Int(read_time);
  return query.Step() == 100 ? query.statement().GetIntField(0) : 0;
}

// ---------------------------------------------------------------------------
// Times, receipts, export and import

bool MsglogService::WriteExtendTime(const char* type, int64_t time) {
  BoundStatement write(db(), "INSERT OR REPLACE INTO msglog_extend(type, time, extend) VALUES (?, ?, ?);");
  write.Text(type).Int(time).Text("");
  const int code = write.Run();
  if (IsSqlFailure(code)) {
    YLOG_ERR("Write : msglog_extend Failed: {0}") << code;
    return false;
  }
  return true;
}

int64_t MsglogService::GetLastMessageTime() {
  std::lock_guard<std::recursive_mutex> hold(db_lock());
  MsgLog newest;
  const int64_t current =
      DoQueryLastMessage(std::string(), std::string(), newest, true, kMsgLogContentNone) ? newest.msg_time : 0;
  const int64_t cached = last_msg_time_.load();
  if (cached != 0) {
    if (current <= cached)
      return cached;
    WriteExtendTime(kLastMsgType, current);
    last_msg_time_ = current;
    return current;
  }
  BoundStatement read(db(), "SELECT * FROM msglog_extend WHERE type=?;");
  read.Text(kLastMsgType);
  const int code = read.Step();
  int64_t stored = 0;
  if (code == 100)
    stored = read.statement().GetInt64Field(1);
  else if (IsSqlFailure(code))
    YLOG_ERR("Query : msglog_extend Failed: {0}") << code;
  if (stored < current) {
    WriteExtendTime(kLastMsgType, current);
    last_msg_time_ = current;
  } else {
    last_msg_time_ = stored;
  }
  return last_msg_time_.load();
}

bool MsglogService::UpdateMsglogExtent(int64_t time) {
  std::lock_guard<std::recursive_mutex> hold(db_lock());
  BoundStatement write(db(), "INSERT OR REPLACE INTO msglog_extend(type, time, extend) VALUES (?, ?, ?);");
  write.Text(kLastMsgType).Int(time).Text("");
  const int code = write.Run();
  if (IsSqlFailure(code)) {
    YLOG_ERR("Error: UpdateMsglogExtent");
    ReportStoreFull(code);
    return false;
  }
  return true;
}

void MsglogService::SetTemperaryLastMessageTime(uint64_t time) {
  std::lock_guard<std::recursive_mutex> hold(db_lock());
  BoundStatement write(db(), "INSERT OR REPLACE INTO msglog_extend(type, time, extend) VALUES (?, ?, ?);");
  write.Text(kTempLastMsgType).Int(static_cast<int64_t>(time)).Text("");
  const int code = write.Run();
  if (IsSqlFailure(code))
    YLOG_ERR("Write : MSGLOG_EXTEND_TEMP_LASTMSG set {0} Failed: {1}") << time << code;
}

int64_t MsglogService::GetTemperaryLastMessageTime() {
  BoundStatement read(db(), "SELECT * FROM msglog_extend WHERE type=?;");
  read.Text(kTempLastMsgType);
  const int code = read.Step();
  if (IsSqlFailure(code)) {
    YLOG_ERR("Query : MSGLOG_EXTEND_TEMP_LASTMSG Failed: {0}") << code;
    return 0;
  }
  const int64_t time = code == 100 ? read.statement().GetInt64Field(1) : 0;
  YLOG_APP("Query : MSGLOG_EXTEND_TEMP_LASTMSG {0}") << time;
  return time;
}

bool MsglogService::SaveMsglogReadData(const std::list<MsglogReceiptData>& data) {
  std::lock_guard<std::recursive_mutex> hold(db_lock());
  for (const MsglogReceiptData& item : data) {
    BoundStatement write(db(),
                         "INSERT OR REPLACE INTO msglog_read(session_id, last_receipt_time, last_read_time, "
                         "sync_time, extend) VALUES (?, ?, ?, ?, ?);");
    write.Text(item.session_id).Int(item.last_receipt_time).Int(item.last_read_time).Int(item.sync_time);
    write.Text(item.extend);
    const int code = write.Run();
    if (IsSqlFailure(code)) {
      YLOG_ERR("MsglogService::SaveMsglogReceiptTimetag: Failed reason : {0}") << code;
      return false;
    }
  }
  return true;
}

bool MsglogService::QueryMsglogReadData(std::list<MsglogReceiptData>& out) {
  std::lock_guard<std::recursive_mutex> hold(db_lock());
  BoundStatement query(db(), "SELECT * FROM msglog_read ORDER BY sync_time DESC LIMIT 100;");
  while (query.Step() == 100) {
    MsglogReceiptData item;
    const char* id = query.statement().GetTextField(0);
    item.session_id = id ? id : "";
    item.last_receipt_time = query.statement().GetInt64Field(1);
    item.last_read_time = query.statement().GetInt64Field(2);
    item.sync_time = query.statement().GetInt64Field(3);
    const char* extend = query.statement().GetTextField(4);
    item.extend = extend ? extend : "";
    out.push_back(std::move(item));
  }
  return true;
}

bool MsglogService::ExportDB(const std::string& path) {
  const std::string db_path = GetDBPath();
  if (db_path.empty())
    return false;
  std::lock_guard<std::recursive_mutex> hold(db_lock());
  const bool copied = nbase::CopyFile(db_path, path);
  if (!copied)
    YLOG_ERR("Failed to copy message log db file to {0} ! error code: {1}") << path << base::extension::GetErrorNo();
  return copied;
}

bool MsglogService::ImportPage(int64_t page_size, int64_t& after, ImportDBResCode& code) {
  std::lock_guard<std::recursive_mutex> hold(db_lock());
  // A page is the next `page_size` source rows in table order, found by their
  // row id from where the last page ended: each page reads only its own rows,
  // where an offset read and skipped every row of the pages before it.
  int64_t last = after;
  {
    BoundStatement end(db(), "SELECT max(r) FROM (SELECT rowid AS r FROM import_db.msglog WHERE rowid > ? "
                             "ORDER BY rowid LIMIT ?)");
    end.Int(after).Int(page_size);
    if (end.Step() == 100 && !end.statement().IsNullField(0))
      last = end.statement().GetInt64Field(0);
  }
  if (last == after) {
    code = kImportDBResOk;
    return true;
  }
  base::db::SQLiteAutoTransaction transaction(&db());
  BoundStatement insert(db(), std::string("INSERT OR IGNORE INTO msglog(") + kMsglogColumnsWithoutSerial +
                                  ") SELECT " + kMsglogColumnsWithoutSerial +
                                  " FROM import_db.msglog WHERE rowid > ? AND rowid <= ? AND msg_status <> ? "
                                  "ORDER BY rowid");
  insert.Int(after).Int(last).Int(kMsgLogStatusDeleted);
  const int result = insert.Run();
  if (IsSqlFailure(result)) {
    YLOG_ERR("MsglogService::ImportDBPerPage: Failed to batch insert msglogs , reason : {0}") << result;
    (void)transaction.Rollback();
    code = kImportDBResPageFailed;
    return false;
  }
  insert.statement().Finalize();
  if (!transaction.Commit()) {
    // A commit that does not land leaves the transaction open; undo it so the
    // store is exactly as before this page.
    YLOG_ERR("MsglogService::ImportDBPerPage: Failed to commit a page");
    (void)transaction.Rollback();
    code = kImportDBResPageFailed;
    return false;
  }
  code = kImportDBResOk;
  after = last;
  return true;
}

bool MsglogService::ImportDB(const std::string& path, const ImportDBProgressCallback& progress,
                             ImportDBResCode& code, bool clear_deleted) {
  if (!base::core::IYubCore_Get(0) || path.empty())
    return false;
  {
    base::db::SQLiteDB probe;
    const bool opened = probe.Open(path.c_str(), GetEncryptKey(), 1 | 65536);
    BoundStatement check(probe, "SELECT count(*) FROM msglog");
    const bool readable = opened && check.Step() == 100;
    check.statement().Finalize();
    if (!probe.Close() || !readable) {
      code = kImportDBResOpenFailed;
      return false;
    }
  }
  int cache_size = 0;  // the connection's own, put back at the end
  {
    std::lock_guard<std::recursive_mutex> hold(db_lock());
    (void)db().Query("commit transaction;");
    {
      BoundStatement cache(db(), "PRAGMA main.cache_size");
      if (cache.Step() == 100)
        cache_size = cache.statement().GetIntField(0);
    }
    BoundStatement attach(db(), "ATTACH DATABASE ? AS import_db");
    attach.Text(path);
    const int result = attach.Run();
    if (IsSqlFailure(result)) {
      YLOG_ERR("MsglogService::ImportDB: Failed to attach import db, reason : {0}") << result;
      code = kImportDBResOpenFailed;
      return false;
    }
    (void)db().Query(("PRAGMA main.cache_size = " + std::to_string(-kImportCacheKiB)).c_str());
  }
  int64_t total = 0;
  {
    BoundStatement count(db(), "select count(*) from import_db.msglog;");
    if (count.Step() == 100)
      total = count.statement().GetInt64Field(0);
  }
  int64_t page_size = total, pages = total > 0 ? 1 : 0;
  if (total > 100000) {
    pages = 100;
    page_size = (total + 99) / 100;
  } else if (total > 10000) {
    page_size = 1000;
    pages = (total + 999) / 1000;
  }
  bool all_in = true;
  code = kImportDBResOk;
  int64_t after = INT64_MIN;  // the row id the next page starts after
  for (int64_t page = 0; page < pages; ++page) {
    if (!ImportPage(page_size, after, code)) {
      all_in = false;
      break;
    }
    if (progress) {
      ImportDBProgressCallbackParam param;
      param.res_code = code;
      param.imported_count = static_cast<uint64_t>(std::min(total, page_size * (page + 1)));
      param.total_count = static_cast<uint64_t>(total);
      progress(&param);
    }
  }
  bool detached = true;
  {
    std::lock_guard<std::recursive_mutex> hold(db_lock());
    (void)db().Query(("PRAGMA main.cache_size = " + std::to_string(cache_size)).c_str());
    const int result = db().Query("DETACH DATABASE import_db;");
    if (IsSqlFailure(result)) {
      YLOG_ERR("MsglogService::DetachImportDB: Failed to detach import db, reason : {0}") << result;
      detached = false;
    }
    // Deleted rows go only once the merge has landed, so a failed import
    // leaves the store as it was.
    if (all_in && clear_deleted) {
      BoundStatement purge(db(), "delete from msglog WHERE msg_status = ?;");
      purge.Int(kMsgLogStatusDeleted);
      (void)purge.Run();
      (void)db().Query("vacuum");
    }
  }
  return all_in && detached;
}

}  // namespace service
}  // namespace yub
