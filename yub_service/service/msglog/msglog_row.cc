/*
 * Moves message records between `MsgLog` and the rows of `msglog` purely by column position. The
 * SQL texts fix one order, the reader takes result columns from 0 with `serial` first, and the
 * binder numbers parameters in the same order without `serial`. Nothing checks names at run time,
 * so a column added or moved in one place must change in all of them, or values land in the wrong
 * fields.
 */
#include "yub_service/service/msglog/msglog_row.h"

namespace yub {
namespace service {

// An existing table is left as it is, so a column added here reaches older files only through an
// upgrade step. `serial` is SQLite's row id itself, which the body index uses as its key.
const char kMsglogCreateTable[] =
    "CREATE TABLE IF NOT EXISTS msglog(serial INTEGER PRIMARY KEY, uuid TEXT, to_account TEXT, from_account TEXT, "
    "from_nick TEXT, from_device_id TEXT, from_client_type INTEGER, msg_body TEXT, to_type TEXT, msg_attach TEXT, "
    "msg_content_type INTEGER, msg_time INTEGER, msg_status INTEGER, msg_sub_status INTEGER, msg_param TEXT, "
    "local_ext TEXT, remote_ext TEXT, setting TEXT, backup_ext1 TEXT, backup_ext2 TEXT)";
const char kMsglogColumns[] =
    "serial, uuid, to_account, from_account, from_nick, from_device_id, from_client_type, msg_body, to_type, "
    "msg_attach, msg_content_type, msg_time, msg_status, msg_sub_status, msg_param, local_ext, remote_ext, "
    "setting, backup_ext1, backup_ext2";
const char kMsglogColumnsWithoutSerial[] =
    "uuid, to_account, from_account, from_nick, from_device_id, from_client_type, msg_body, to_type, "
    "msg_attach, msg_content_type, msg_time, msg_status, msg_sub_status, msg_param, local_ext, remote_ext, "
    "setting, backup_ext1, backup_ext2";
// The NULL lets SQLite assign the serial. A row whose uuid the unique index already holds is
// skipped without an error, so a finished step does not prove that a row was added.
const char kMsglogInsertOrIgnore[] =
    "INSERT OR IGNORE INTO msglog(serial, uuid, to_account, from_account, from_nick, from_device_id, "
    "from_client_type, msg_body, to_type, msg_attach, msg_content_type, msg_time, msg_status, msg_sub_status, "
    "msg_param, local_ext, remote_ext, setting, backup_ext1, backup_ext2) "
    "VALUES(NULL, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?);";

namespace {

// Into the field's own string: a record read again and again (a page
// buffer) keeps its storage.
void ReadText(const base::db::SQLiteStatement& statement, int column, std::string& out) {
  // The text is fetched before its length, because reading a value as text can convert it and
  // change its byte count.
  const char* text = statement.GetTextField(column);
  if (text)
    out.assign(text, static_cast<size_t>(statement.GetBytesField(column)));
  else
    out.clear();
}

void Bind(base::db::SQLiteStatement& statement, int index, const std::string& text) {
  statement.BindText(index, text.data(), static_cast<int>(text.size()));
}

}  // namespace

// The statement must stand on a row. Every field is overwritten, so a reused record keeps nothing
// of the row before.
void GetMsglogFromStatement(const base::db::SQLiteStatement& statement, MsgLog& out) {
  out.serial = statement.GetInt64Field(0);
  ReadText(statement, 1, out.uuid);
  ReadText(statement, 2, out.to_account);
  ReadText(statement, 3, out.from_account);
  ReadText(statement, 4, out.from_nick);
  ReadText(statement, 5, out.from_device_id);
  out.from_client_type = statement.GetIntField(6);
  ReadText(statement, 7, out.msg_body);
  ReadText(statement, 8, out.to_type);
  ReadText(statement, 9, out.msg_attach);
  out.msg_content_type = statement.GetIntField(10);
  out.msg_time = statement.GetInt64Field(11);
  out.msg_status = statement.GetIntField(12);
  out.msg_sub_status = statement.GetIntField(13);
  ReadText(statement, 14, out.msg_param);
  ReadText(statement, 15, out.local_ext);
  ReadText(statement, 16, out.remote_ext);
  ReadText(statement, 17, out.setting);
  ReadText(statement, 18, out.backup_ext1);
  ReadText(statement, 19, out.backup_ext2);
}

// With `first` = 1, `uuid` is parameter 1 and `backup_ext2` is 19; a parameter after these columns
// is then number 20.
void BindMsglogColumns(base::db::SQLiteStatement& statement, int first, const MsgLog& log) {
  int i = first;
  Bind(statement, i++, log.uuid);
  Bind(statement, i++, log.to_account);
  Bind(statement, i++, log.from_account);
  Bind(statement, i++, log.from_nick);
  Bind(statement, i++, log.from_device_id);
  statement.BindInt(i++, log.from_client_type);
  Bind(statement, i++, log.msg_body);
  Bind(statement, i++, log.to_type);
  Bind(statement, i++, log.msg_attach);
  statement.BindInt(i++, log.msg_content_type);
  statement.BindInt64(i++, log.msg_time);
  statement.BindInt(i++, log.msg_status);
  statement.BindInt(i++, log.msg_sub_status);
  Bind(statement, i++, log.msg_param);
  Bind(statement, i++, log.local_ext);
  Bind(statement, i++, log.remote_ext);
  Bind(statement, i++, log.setting);
  Bind(statement, i++, log.backup_ext1);
  Bind(statement, i++, log.backup_ext2);
}

// An image (type 1) with an empty body gets its attachment text as body; text (0) and
// notifications (5) stay unchanged, as does a body already set. Call it before binding, since the
// binder passes pointers into the record.
void ApplyAttachmentBodyRule(MsgLog& log) {
  if (IsAttachmentContentType(log.msg_content_type) && log.msg_body.empty() && !log.msg_attach.empty())
    log.msg_body = log.msg_attach;
}

}  // namespace service
}  // namespace yub
