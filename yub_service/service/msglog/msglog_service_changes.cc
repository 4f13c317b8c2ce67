// Changes to stored messages: read and deleted marks, single fields by serial
// or message id, a sent message's status, and clearing the history.
#include "yub_service/service/msglog/msglog_service.h"

#include <functional>
#include <list>
#include <map>
#include <optional>
#include <string>

#include "extension/db/sqlite_auto_transaction.h"
#include "extension/log/log.h"
#include "yub_service/db/store_failure.h"
#include "yub_service/service/msglog/bound_statement.h"
#include "yub_service/service/msglog/msglog_body_index.h"
#include "yub_service/service/msglog/msglog_unread_sql.h"

namespace yub {
namespace service {

namespace {

// One change with bound values; logs the failure line with the key.
bool Update(base::db::SQLiteDB& db, const std::string& sql, const char* failure, const std::string& key,
            const std::function<void(BoundStatement&)>& bind) {
  // Binding comes before the run, and `bind` must supply the values in the order of the question
  // marks in `sql`. Success means that SQLite reported no failure, not that a row changed: an
  // UPDATE whose WHERE matches no row also ends in true. The methods below that need to know
  // whether a message exists must ask for it themselves.
  BoundStatement statement(db, sql);
  bind(statement);
  const int code = statement.Run();
  if (IsSqlFailure(code)) {
    // `failure` is a format with two places: {0} takes the key and {1} the SQLite code, so a new
    // caller has to supply both.
    YLOG_ERR(failure) << key << code;
    return false;
  }
  return true;
}

}  // namespace

// Moves just the rows in status 1 to status 2, so a message marked 3 (deleted) or in another state
// keeps its status. OR ROLLBACK, here and in the other updates, makes SQLite undo the whole open
// transaction on a constraint violation, not this statement alone. Inside RunInTransaction that
// ends the group early.
bool MsglogService::SetMessagesRead(const std::string& session_id, const std::string& session_type) {
  std::lock_guard<std::recursive_mutex> hold(db_lock());
  return Update(db(), "UPDATE OR ROLLBACK msglog SET msg_status = 2 WHERE to_account = ? AND to_type = ? AND msg_status = 1",
                "Error: Set Messages Read For {0},{1}", session_id,
                [&](BoundStatement& s) { s.Text(session_id).Text(session_type); });
}

bool MsglogService::SetMessagesReadUpTo(const std::string& session_id, const std::string& session_type,
                                        int64_t time) {
  std::lock_guard<std::recursive_mutex> hold(db_lock());
  // The SQL comes from the shared unread header, so the three values bound here must stay in step
  // with its placeholders: account, session type, then the time limit.
  return Update(db(), MarkReadUpToSql(), "Error: Set Messages Read For {0},{1}", session_id,
                [&](BoundStatement& s) { s.Text(session_id).Text(session_type).Int(time); });
}

// Marks the rows and leaves them in the table. Whatever status a row had is overwritten with 3, so
// unread messages of the session stop counting as unread too. The queries that show history then
// filter these rows out.
bool MsglogService::SetMessagesDeleted(const std::string& session_id, const std::string& session_type) {
  std::lock_guard<std::recursive_mutex> hold(db_lock());
  return Update(db(), "UPDATE OR ROLLBACK msglog SET msg_status = 3 WHERE to_account = ? AND to_type = ?",
                "Error: Set Messages Deleted For {0},{1}", session_id,
                [&](BoundStatement& s) { s.Text(session_id).Text(session_type); });
}

// Unlike SetMessagesDeleted, this removes the rows themselves. Nothing is left for a later lookup
// by uuid or serial to find.
bool MsglogService::SetAllMessageDeletedBySessionType(const std::string& session_type) {
  std::lock_guard<std::recursive_mutex> hold(db_lock());
  return Update(db(), "DELETE FROM msglog WHERE to_type = ?", "Error: Set Messages Deleted For session type {0},{1}",
                session_type, [&](BoundStatement& s) { s.Text(session_type); });
}

bool MsglogService::SetAllMessageDeleted() {
  std::lock_guard<std::recursive_mutex> hold(db_lock());
  // There is nothing to bind and no key to name, so an empty key fills {0} in the log line and the
  // code follows it directly.
  return Update(db(), "UPDATE OR ROLLBACK msglog SET msg_status = 3", "Error: Set All Messages Deleted{0}{1}", "",
                [](BoundStatement&) {});
}

bool MsglogService::SetAllMessageRead() {
  std::lock_guard<std::recursive_mutex> hold(db_lock());
  // The WHERE keeps this from reviving anything: a row in status 3 stays deleted, and sent
  // messages keep their own status.
  return Update(db(), "UPDATE OR ROLLBACK msglog SET msg_status = 2 WHERE msg_status = 1",
                "Error: Set All Messages read{0}{1}", "", [](BoundStatement&) {});
}

bool MsglogService::ClearMsgLog() {
  // Called while the rows are still there, before the deletion; the result itself is not used.
  GetLastMessageTime();
  std::lock_guard<std::recursive_mutex> hold(db_lock());
  // All or nothing: the index must never lose rows the table keeps.
  bool cleared = db().Query("SAVEPOINT clear_msglog") == 0;
  // `cleared &&` stops at the first failure: once one statement has failed, the remaining ones are
  // not run, and the branch below undoes those that did.
  for (const char* statement : kBodyIndexClearStatements)
    cleared = cleared && db().Query(statement) == 0;
  // RELEASE ends the savepoint and keeps its changes. ROLLBACK TO undoes the changes but leaves
  // the savepoint open, so the failure branch needs a RELEASE as well. Without it the transaction
  // would stay open, and SQLite refuses to run VACUUM inside one.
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
  // Equal times pass this check but delete nothing, because both bounds in the SQL are exclusive.
  // With from 100 and to 200 the rows at 101 to 199 go, and those at exactly 100 and 200 stay.
  if (to_time < from_time) {
    YLOG_ERR("Error: Failed to Delete Messages, to time {0} less than from time {1}.") << to_time << from_time;
    return false;
  }
  std::lock_guard<std::recursive_mutex> hold(db_lock());
  return Update(db(),
                "DELETE FROM msglog WHERE to_account = ? AND to_type = ? AND msg_time > ? AND msg_time < ?",
                "Error: Set Messages Deleted For session type {0},{1}", session_type, [&](BoundStatement& s) {
                  // SQLite integers are signed 64-bit, hence the casts. The times must be bound in
                  // the order lower bound, upper bound.
                  s.Text(session_id).Text(session_type).Int(static_cast<int64_t>(from_time));
                  s.Int(static_cast<int64_t>(to_time));
                });
}

// Writes the status without looking at the old one, so by serial even a row marked deleted takes
// the new value. The overload that takes a uuid checks for that first.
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

// Both columns change in one statement, so no reader can see the new status beside the old sub
// status, as two separate calls would allow.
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

// Runs the same update as the SetMsglogBody overload that takes a uuid; the two differ only in the
// text of their failure line. A change to how bodies are stored has to reach both, and the serial
// overload as well.
bool MsglogService::SetMsglogBodyByUUID(const std::string& uuid, const std::string& body) {
  std::lock_guard<std::recursive_mutex> hold(db_lock());
  return Update(db(), "UPDATE OR ROLLBACK msglog SET msg_body = ? WHERE uuid = ?",
                "Error: Set Msglog Body For UUID:{0},Reason : {1}", uuid,
                [&](BoundStatement& s) { s.Text(body).Text(uuid); });
}

// The row is found by its serial because its uuid is the very thing being replaced. Uuid and
// status are written together, so a row never carries the new uuid with its former status.
bool MsglogService::SetMsglogUUID(int64_t serial, const std::string& uuid, int32_t status) {
  std::lock_guard<std::recursive_mutex> hold(db_lock());
  return Update(db(), "UPDATE OR ROLLBACK msglog SET uuid = ?, msg_status = ? WHERE serial = ?",
                "Error: Set Msglog UUID For Serial: {0}, Reason : {1}", std::to_string(serial),
                [&](BoundStatement& s) { s.Text(uuid).Int(status).Int(serial); });
}

namespace {

// The fixed part of a single-column update by uuid: the column to set and the log format for a
// failure.
struct UuidSetter {
  const char* column;
  const char* failure;
};

bool SetByUuid(base::db::SQLiteDB& db, const UuidSetter& setter, const std::string& uuid,
               const std::function<void(BoundStatement&)>& bind_value) {
  // A column name cannot be bound as a value in SQL, so it is joined into the text. That is why
  // `column` must be a literal from this code and never caller input. The new value and the uuid
  // are still bound.
  return Update(db, std::string("UPDATE OR ROLLBACK msglog SET ") + setter.column + " = ? WHERE uuid = ?",
                setter.failure, uuid, [&](BoundStatement& s) {
                  // The value's question mark stands before the uuid's, so `bind_value` must bind
                  // exactly one value. Binding none or two would shift the uuid to the wrong
                  // place.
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
  // Deleted is final here: a late status report for a message the user has removed must not bring
  // it back. The method then answers true, since there is nothing left to do. QueryLogByUUID takes
  // the same lock again, which works because the mutex is recursive, and holding it throughout
  // keeps the row from changing between check and update.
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

// Replaces the whole stored text; nothing is merged with the old value. The body, param and attach
// setters below work the same way, so a caller that wants to change a part must read and rebuild
// the text first.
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
  // One transaction around the loop spares SQLite a commit for each uuid, which would dominate the
  // time for a long list.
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
  // Starts as success so that an empty map skips the failure branch and simply commits a
  // transaction without changes.
  int code = 0;
  for (const auto& entry : settings) {
    BoundStatement update(db(), "UPDATE OR ROLLBACK msglog SET setting = ? WHERE uuid = ?");
    // The map's key is the uuid and its value the setting, while the SQL wants the setting first,
    // hence second before first.
    update.Text(entry.second).Text(entry.first);
    code = update.Run();
    if (IsSqlFailure(code))
      break;
  }
  // One failed row undoes the batch: with three entries and a failure on the second, the first is
  // rolled back and the third is never tried. The code is kept outside the loop so that it can
  // still be logged and passed to ReportStoreFull after the rollback.
  if (IsSqlFailure(code)) {
    YLOG_ERR("***error: BatchSetMsglogSetting , reason : {0}") << code;
    (void)transaction.Rollback();
    ReportStoreFull(code);
    return false;
  }
  return transaction.Commit();
}

// Applies a sent message's outcome: status, server id and, when given, time. A row already marked
// deleted is left alone and counts as success. The session strings are filled only if
// `want_session` is set and the uuid is found; otherwise they keep what the caller put in them. An
// unknown uuid still runs the update, which matches no row and returns true.
bool MsglogService::UpdateMsglogStatusAndTime(const std::string& uuid, int32_t status, int64_t server_msg_id,
                                              int64_t time, bool want_session, std::string& session_id,
                                              std::string& session_type) {
  std::lock_guard<std::recursive_mutex> hold(db_lock());
  // Once the surrounding group transaction is lost, a write here would be stored on its own,
  // outside the unit it belongs to, so it is refused.
  if (GroupLost())
    return false;
  // These must outlive the references below, as WriteStatement is given them as a place for a
  // statement that serves this call alone.
  std::optional<BoundStatement> read_alone, update_alone;
  // Only what this update needs of the row, not the whole row.
  BoundStatement& read = WriteStatement("SELECT to_account, to_type, msg_status FROM msglog WHERE uuid=?", read_alone);
  read.Text(uuid);
  // 100 is SQLITE_ROW: a row is ready to be read.
  if (read.Step() == 100) {
    const base::db::SQLiteStatement& row = read.statement();
    if (want_session) {
      // A NULL column comes back as a null pointer, and building a std::string from null is
      // undefined, so it becomes an empty string. The text is copied here because the pointers do
      // not outlast the rewind below.
      const char* account = row.GetTextField(0);
      const char* type = row.GetTextField(1);
      session_id = account ? account : "";
      session_type = type ? type : "";
    }
    // Read before the rewind, after which the row's columns are no longer available. The rewind
    // itself ends the read, so the statement is not left standing on a row.
    const bool deleted = row.GetIntField(2) == kMsgLogStatusDeleted;
    (void)read.Rewind();
    if (deleted)
      return true;
  }
  (void)read.Rewind();
  // An id of 0 or less is stored as empty text. Both SQL forms write backup_ext1, so such a call
  // also replaces a server id saved earlier.
  const std::string server_id = server_msg_id > 0 ? std::to_string(server_msg_id) : std::string();
  // A time below 1 means none was given and leaves msg_time untouched. With time 0 the statement
  // has three values (status, server id, uuid); with time 5000 it has four, the time standing
  // second. The binding below follows the same test.
  BoundStatement& update = WriteStatement(time < 1 ? "UPDATE OR ROLLBACK msglog SET msg_status = ?, backup_ext1 = ? "
                                                     "WHERE uuid = ?"
                                                   : "UPDATE OR ROLLBACK msglog SET msg_status = ?, msg_time = ?, "
                                                     "backup_ext1 = ? WHERE uuid = ?",
                                          update_alone);
  update.Int(status);
  if (time >= 1)
    update.Int(time);
  update.Text(server_id).Text(uuid);
  // The code is saved before the rewind so that the failure handling sees the result of the update
  // itself.
  const int code = update.Run();
  (void)update.Rewind();
  // Besides the log line, the group is told of the failure, so that the GroupLost check at the top
  // can turn away later writes of the same group.
  if (IsSqlFailure(code)) {
    YLOG_ERR("Error: Set Messages Status For {0},{1}") << uuid << code;
    ReportStoreFull(code);
    NoteGroupFailure(code);
    return false;
  }
  return true;
}

}  // namespace service
}  // namespace yub
