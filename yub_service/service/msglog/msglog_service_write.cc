// Storing new messages: one row, a list of rows, and the group of writes
// committed together (RunInTransaction) that the history write batch uses.
#include "yub_service/service/msglog/msglog_service.h"

#include <algorithm>
#include <functional>
#include <list>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "extension/log/log.h"
#include "yub_service/db/store_failure.h"
#include "yub_service/service/msglog/bound_statement.h"
#include "yub_service/service/msglog/msglog_row.h"

namespace yub {
namespace service {

namespace {

// The storage-full report, then the database-error record of a failed write.
void ReportWriteFailure(int code, StoreOperation operation, const Json::Value& attach) {
  ReportStoreFull(code);
  ReportStoreError(MsglogService::kFileName, code, operation, attach);
}

// Parameters per statement of the duplicate filter, well under SQLite's limit.
constexpr size_t kFilterChunk = 500;

}  // namespace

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
  // Never destroyed: the library's threads may read it through the process's exit.
  static const std::string& sql =
      *new std::string(std::string("INSERT INTO msglog(") + kMsglogColumns +
                       ") VALUES(NULL, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?);");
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
  ReportStoreError(kFileName, code, kStoreOperationWrite, attach);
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

}  // namespace service
}  // namespace yub
