/*
 * Stores login records in an SQLite file and tells a login whether anything has to be written. A
 * full read leaves a copy of the rows in memory; HoldsAsCurrent judges a login against that copy,
 * and a save goes on to the row writers only when it says no. Each writer drops the copy before it
 * touches the table, so the copy never outlives a change. Passwords are enciphered on the way into
 * a row and deciphered on the way out, so a LoginData in memory carries the plain text on both
 * paths.
 */
#include "yub_lib/login/login_db.h"

#include <mutex>

#include "extension/encrypt/encrypt_impl.h"
#include "extension/file_util/path_util.h"
#include "extension/log/log.h"
#include "extension/strings/hex.h"
#include "yub_service/yub_config_defaults.h"

namespace yub {
namespace {

// SQLite's codes for OK (0), a row ready (100) and done (101). An UPDATE that matches no row also
// ends in 101, so success from the setters below does not prove that the uid is stored.
bool StepSucceeded(int code) { return code == 0 || code == 100 || code == 101; }

// Callers pass strings that live past NextRow, not temporaries.
void BindString(base::db::SQLiteStatement& statement, int index, const std::string& text) {
  statement.BindText(index, text.c_str(), static_cast<int>(text.size()));
}

}  // namespace

LoginDB::LoginDB() : BizServiceDatabaseSingleton<LoginDB>(1, 1, "index.db") {}

bool LoginDB::OnBeforCreateDatabase(PretreatmentConfig& /*config*/) {
  // GetLoginDataFromStatement reads SELECT * by position, so this column order is part of the
  // contract: a column added anywhere but at the end shifts the fields. IF NOT EXISTS lets the
  // statement run again on a file that already has the table.
  AddCreateDBSql(
      "CREATE TABLE IF NOT EXISTS logindata(uid TEXT PRIMARY KEY, \t\t\t\t\t\t\t \t\t\t\t\t\t\t "
      "\t\t\t\t\t\t\t\t  name TEXT, password TEXT, type INTEGER, status INTEGER, remember INTEGER, "
      "autologin INTEGER)");
  AddCreateDBSql("CREATE INDEX IF NOT EXISTS logindatauidindex ON logindata(uid)");
  AddCreateDBSql(
      "CREATE TABLE IF NOT EXISTS proxysettingdata(proxytype INTEGER PRIMARY KEY, \t\t\t\t\t\t\t "
      "\t\t\t\t\t\t\t \t\t\t\t\t\t\t\t address TEXT, port TEXT,name TEXT, password TEXT, domain "
      "TEXT,valid INTEGER)");
  AddCreateDBSql("CREATE INDEX IF NOT EXISTS proxydataindex ON proxysettingdata(proxytype)");
  return true;
}

std::string LoginDB::GetEncryptKey() { return kLoginDBEncryptKey; }

// No separator is added here: the folder path has to bring its own.
std::string LoginDB::GetDBPath() { return base::extension::GetAppDataPath() + "index.db"; }

// The enciphered bytes are binary, so they are turned into hex to fit the TEXT column. On failure
// out is emptied, leaving nothing of an earlier value in it.
bool LoginDB::GetAESPassword(const std::string& plain, std::string& out) {
  nbase::Encrypt_Impl cipher;
  std::string sealed;
  if (!cipher.SetMethod(nbase::ENC_AES128_ECB) || !cipher.SetEncryptKey(kLoginDBPasswordKey) ||
      !cipher.Encrypt(plain, sealed)) {
    out.clear();
    return false;
  }
  out = nbase::BinaryToHexString(sealed);
  return true;
}

// Undoes GetAESPassword in reverse order: hex to bytes, then decipher with the same key. Clearing
// out first means a key that cannot be set leaves it empty.
bool LoginDB::GetOrgPassword(const std::string& hex, std::string& out) {
  nbase::Encrypt_Impl cipher;
  out.clear();
  return cipher.SetMethod(nbase::ENC_AES128_ECB) && cipher.SetDecryptKey(kLoginDBPasswordKey) &&
         cipher.Decrypt(nbase::HexStringToBinary(hex), out);
}

bool LoginDB::Load() {
  std::lock_guard<std::recursive_mutex> hold(db_lock());
  // Rows read before a reopening say nothing sure about the file opened now, so the next
  // comparison has to read again.
  rows_as_read_.reset();
  return CreateDB();
}

bool LoginDB::Close() {
  std::lock_guard<std::recursive_mutex> hold(db_lock());
  rows_as_read_.reset();
  return CloseDB();
}

// A plain INSERT: uid is the primary key, so a uid already stored makes the step fail and returns
// false. Callers look the uid up first and update an existing row instead.
bool LoginDB::WriteLoginData(const LoginData& data) {
  std::lock_guard<std::recursive_mutex> hold(db_lock());
  // Dropped before the step rather than after it, so a failed write also forces a fresh read.
  rows_as_read_.reset();
  std::string password;
  GetAESPassword(data.password, password);
  base::db::SQLiteStatement statement;
  (void)db().Query(statement,
                   "INSERT INTO logindata(uid, name, password, type, status, remember, autologin) VALUES "
                   "(?, ?, ?, ?, ?, ?, ?);");
  BindString(statement, 1, data.uid);
  BindString(statement, 2, data.name);
  BindString(statement, 3, password);
  statement.BindInt(4, data.type);
  statement.BindInt(5, data.status);
  statement.BindInt(6, data.remember);
  statement.BindInt(7, data.autologin);
  const int result = statement.NextRow();
  if (!StepSucceeded(result)) {
    YLOG_ERR("error: insert login data for uid : {0}, \t\t\t\t reason : {1}") << data.uid << result;
    return false;
  }
  return true;
}

// The status written is the argument, not data->status. The remember and autologin columns stay as
// they are and need their own setters.
bool LoginDB::UpdateLoginData(const std::string& uid, const LoginData* data, uint8_t status,
                              bool password_changed) {
  if (!data)
    return false;
  std::lock_guard<std::recursive_mutex> hold(db_lock());
  rows_as_read_.reset();
  // Bound texts are not copied: they must outlive the step.
  std::string password;
  base::db::SQLiteStatement statement;
  // Placeholders count from 1, and the running index lets both statements share the binds below.
  // With a password, type is 3, status 4 and uid 5; without one, they are 2, 3 and 4.
  int index = 1;
  if (password_changed) {
    GetAESPassword(data->password, password);
    (void)db().Query(statement,
                     "UPDATE OR ROLLBACK logindata SET name = ?, password = ?, type = ?, status = ? WHERE uid = ?");
    BindString(statement, index++, data->name);
    BindString(statement, index++, password);
  } else {
    (void)db().Query(statement, "UPDATE OR ROLLBACK logindata SET name = ?, type = ?, status = ? WHERE uid = ?");
    BindString(statement, index++, data->name);
  }
  statement.BindInt(index++, data->type);
  statement.BindInt(index++, status);
  BindString(statement, index, uid);
  const int result = statement.NextRow();
  if (!StepSucceeded(result)) {
    YLOG_ERR("Error: Set LoginData password For uid: {0},  \t\t\t\t  \t\t\t   Reason : {1}") << uid << result;
    return false;
  }
  return true;
}

// The sql must have the value as its first placeholder and the uid as its second; failure must
// take the uid as {0} and the result code as {1}.
bool LoginDB::SetColumn(const char* sql, const std::string& uid, int value, const char* failure) {
  std::lock_guard<std::recursive_mutex> hold(db_lock());
  rows_as_read_.reset();
  base::db::SQLiteStatement statement;
  (void)db().Query(statement, sql);
  statement.BindInt(1, value);
  BindString(statement, 2, uid);
  const int result = statement.NextRow();
  if (!StepSucceeded(result)) {
    YLOG_ERR(failure) << uid << result;
    return false;
  }
  return true;
}

bool LoginDB::SetStatus(const std::string& uid, uint8_t status) {
  return SetColumn("UPDATE OR ROLLBACK logindata SET status = ? WHERE uid = ?", uid, status,
                   "Error: Set LoginData status For uid: {0},  \t\t\t\t  \t\t\t\t\t\t\t\t\t\t\t\t\t\t\t\tReason : {1}");
}

bool LoginDB::SetRemember(const std::string& uid, uint8_t remember) {
  return SetColumn("UPDATE OR ROLLBACK logindata SET remember = ? WHERE uid = ?", uid, remember,
                   "Error: Set LoginData remember For uid: {0},  \t\t\t\t  \t\t\t\t\t\t\t\t\t\t\t\t\t\t\t\tReason : {1}");
}

bool LoginDB::SetAutoLogin(const std::string& uid, uint8_t autologin) {
  return SetColumn("UPDATE OR ROLLBACK logindata SET autologin = ? WHERE uid = ?", uid, autologin,
                   "Error: Set LoginData autologin For uid: {0},  \t\t\t\t  \t\t\t\t\t\t\t\t\t\t\t\t\t\t\t\tReason : {1}");
}

// Removes no row: each one, the current account's included, gets status 2. A save must therefore
// mark its own row 1 afterwards; the other way round, no account would be current.
bool LoginDB::SetAllLoginDataDeleted() {
  std::lock_guard<std::recursive_mutex> hold(db_lock());
  rows_as_read_.reset();
  base::db::SQLiteStatement statement;
  (void)db().Query(statement, "UPDATE OR ROLLBACK logindata SET status = ?");
  statement.BindInt(1, 2);
  if (!StepSucceeded(statement.NextRow())) {
    YLOG_ERR("Error: Set All Login Data Deleted");
    return false;
  }
  return true;
}

// Fields count from 0, unlike the binds. A NULL text becomes an empty string, since building a
// std::string from a null pointer is undefined.
void LoginDB::GetLoginDataFromStatement(base::db::SQLiteStatement& statement, LoginData& out) {
  const char* uid = statement.GetTextField(0);
  const char* name = statement.GetTextField(1);
  const char* password = statement.GetTextField(2);
  out.uid = uid ? uid : "";
  out.name = name ? name : "";
  GetOrgPassword(password ? password : "", out.password);
  out.type = static_cast<uint8_t>(statement.GetIntField(3));
  out.status = static_cast<uint8_t>(statement.GetIntField(4));
  out.remember = static_cast<uint8_t>(statement.GetIntField(5));
  out.autologin = static_cast<uint8_t>(statement.GetIntField(6));
}

bool LoginDB::QueryLoginDataByUid(const std::string& uid, LoginData& out) {
  std::lock_guard<std::recursive_mutex> hold(db_lock());
  base::db::SQLiteStatement statement;
  (void)db().Query(statement, "SELECT * FROM logindata WHERE uid=?");
  BindString(statement, 1, uid);
  // Only 100 means a row was found. No match and an error both return false and leave out
  // untouched.
  if (statement.NextRow() != 100)
    return false;
  GetLoginDataFromStatement(statement, out);
  return true;
}

int LoginDB::QueryAllLoginData(std::vector<LoginData>& out) {
  std::lock_guard<std::recursive_mutex> hold(db_lock());
  out.clear();
  base::db::SQLiteStatement statement;
  const bool prepared = db().Query(statement, "SELECT * FROM logindata") == 0;
  int result = 0;
  // Ends on 101 after the last row, but on an error code too, so the rows gathered may be only
  // some of them.
  while ((result = statement.NextRow()) == 100) {
    LoginData data;
    GetLoginDataFromStatement(statement, data);
    out.push_back(std::move(data));
  }
  // Only a read that ran to its end is kept; a partial one could hide an account from later
  // comparisons.
  if (prepared && result == 101)
    rows_as_read_ = out;
  else
    rows_as_read_.reset();
  return static_cast<int>(out.size());
}

bool LoginDB::HoldsAsCurrent(const LoginData& current) {
  // The lock is recursive, so QueryAllLoginData can take it again below.
  std::lock_guard<std::recursive_mutex> hold(db_lock());
  if (rows_as_read_)
    return RowsHoldAsCurrent(*rows_as_read_, current);
  std::vector<LoginData> rows;
  QueryAllLoginData(rows);
  return RowsHoldAsCurrent(rows, current);
}

// With rows A (status 1) and B (status 2), and the rest equal, current A holds. Current B does
// not, because A still has status 1. An empty table gives false, so a first login gets written.
bool LoginDB::RowsHoldAsCurrent(const std::vector<LoginData>& rows, const LoginData& current) {
  bool found = false;
  for (const LoginData& row : rows) {
    if (row.uid != current.uid) {
      if (row.status != 2)
        return false;
      continue;
    }
    bool password_changed = false;
    // The flags are compared here because IsNeedUpdateData looks only at password, name and type.
    // current.status is ignored: the row itself must say 1.
    if (row.status != 1 || IsNeedUpdateData(&row, &current, password_changed) || row.remember != current.remember ||
        row.autologin != current.autologin)
      return false;
    found = true;
  }
  return found;
}

// The password is compared first so that password_changed is right even when the name differs too;
// UpdateLoginData writes name and type in either case. A null record on either side means no
// update.
bool LoginDB::IsNeedUpdateData(const LoginData* stored, const LoginData* current, bool& password_changed) {
  password_changed = false;
  if (!stored || !current)
    return false;
  if (stored->password != current->password) {
    password_changed = true;
    return true;
  }
  if (stored->name != current->name)
    return true;
  return stored->type != current->type;
}

}  // namespace yub
