#include "yub_service/service/lbs/host_db.h"

#include <mutex>

#include "extension/db/sqlite_statement.h"
#include "extension/file_util/path_util.h"
#include "extension/log/log.h"

namespace yub {
namespace service {
namespace {

bool StepSucceeded(int code) { return code == 0 || code == 100 || code == 101; }

}  // namespace

bool HostDB::Load() {
  std::lock_guard<std::recursive_mutex> hold(db_lock());
  known_rows_.clear();
  return CreateDB();
}

bool HostDB::Close() {
  std::lock_guard<std::recursive_mutex> hold(db_lock());
  known_rows_.clear();
  return CloseDB();
}

std::string HostDB::GetDBPath() { return base::extension::GetAppDataPath() + "host.db"; }

bool HostDB::OnBeforCreateDatabase(PretreatmentConfig& config) {
  // The default link address is worth a backup, never a restore from an older
  // copy: a stale address is worse than the built-in one.
  config.enable_backup = true;
  config.enable_restore = false;
  config.use_default_restore_procedure = false;
  AddCreateDBSql(
      "CREATE TABLE IF NOT EXISTS serverhostdata(hosttype INTEGER PRIMARY KEY, address TEXT, port INTEGER, "
      "extension_param1 INTEGER, extension_param2 TEXT)");
  AddCreateDBSql("CREATE INDEX IF NOT EXISTS serverhosttypeindex ON serverhostdata(hosttype)");
  return true;
}

bool HostDB::WriteHostData(const HostData& data) {
  std::lock_guard<std::recursive_mutex> hold(db_lock());
  base::db::SQLiteStatement statement;
  (void)db().Query(statement,
                   "INSERT INTO serverhostdata(hosttype, address, port, extension_param1, extension_param2) "
                   "VALUES (?, ?, ?, ?, ?);");
  statement.BindInt(1, data.type);
  statement.BindText(2, data.address.c_str(), static_cast<int>(data.address.size()));
  statement.BindInt(3, data.port);
  statement.BindInt(4, 0);
  statement.BindText(5, "", 0);
  const int result = statement.NextRow();
  if (!StepSucceeded(result)) {
    YLOG_ERR("error: insert serverhostdata failed reason : {0}") << result;
    known_rows_.erase(data.type);
    return false;
  }
  known_rows_[data.type] = data;
  return true;
}

bool HostDB::UpdateHostData(const HostData& data) {
  std::lock_guard<std::recursive_mutex> hold(db_lock());
  base::db::SQLiteStatement statement;
  (void)db().Query(statement, "UPDATE OR ROLLBACK serverhostdata SET address = ?, port = ? WHERE hosttype = ?");
  statement.BindText(1, data.address.c_str(), static_cast<int>(data.address.size()));
  statement.BindInt(2, data.port);
  statement.BindInt(3, data.type);
  const int result = statement.NextRow();
  if (!StepSucceeded(result)) {
    YLOG_ERR("Error: Update serverhostdata failed, Reason: {0}") << result;
    known_rows_.erase(data.type);
    return false;
  }
  // Updated, the row holds what was written; a type not known to have a row
  // (the update then changed nothing) is read from the file next time.
  auto known = known_rows_.find(data.type);
  if (known != known_rows_.end() && known->second)
    known->second = data;
  else
    known_rows_.erase(data.type);
  return true;
}

void HostDB::SaveHostData(const HostData& data) {
  std::lock_guard<std::recursive_mutex> hold(db_lock());
  HostData existing;
  if (!GetHostDataByType(static_cast<DefaultHostType>(data.type), existing)) {
    (void)WriteHostData(data);
    return;
  }
  // Every discovery reply names the default link again, almost always the
  // one stored: rewriting it would put a write transaction on the login road
  // for a row that stays as it is.
  if (existing.address == data.address && existing.port == data.port)
    return;
  (void)UpdateHostData(data);
}

bool HostDB::GetHostDataByType(DefaultHostType type, HostData& data) {
  std::lock_guard<std::recursive_mutex> hold(db_lock());
  data.type = 0;
  auto known = known_rows_.find(type);
  if (known == known_rows_.end()) {
    base::db::SQLiteStatement statement;
    if (db().Query(statement, "SELECT * FROM serverhostdata WHERE hosttype = ?") != 0)
      return false;  // not open: nothing to remember
    statement.BindInt(1, type);
    const int result = statement.NextRow();
    if (result == 100) {
      HostData row;
      row.type = statement.GetIntField(0);
      const char* address = statement.GetTextField(1);
      row.address = address ? address : "";
      row.port = static_cast<uint16_t>(statement.GetIntField(2));
      known = known_rows_.emplace(type, row).first;
    } else if (result == 101) {
      known = known_rows_.emplace(type, std::nullopt).first;
    } else {
      return false;
    }
  }
  if (!known->second)
    return false;
  data = *known->second;
  return true;
}

}  // namespace service
}  // namespace yub
