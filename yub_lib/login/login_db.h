#ifndef YUB_LIB_LOGIN_LOGIN_DB_H_
#define YUB_LIB_LOGIN_LOGIN_DB_H_

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "extension/db/sqlite_statement.h"
#include "extension/memory/singleton.h"
#include "yub_lib/login/login_data.h"
#include "yub_service/db/biz_service_database.h"

namespace yub {

// index.db in the application data folder: one row per account that logged
// in on this machine, the last one marked current, its token enciphered. Any
// thread: every row operation holds the store's lock. This store is the
// file's only writer: the rows its last full read found stay known until it
// writes, so a login's save (read at the manager's start, compared when the
// login succeeds) does not read them again.
class LoginDB : public service::BizServiceDatabaseSingleton<LoginDB>, public nbase::Singleton<LoginDB, true> {
 public:
  LoginDB();
  ~LoginDB() override = default;

  bool Load();
  bool Close();
  base::db::SQLiteDB& GetSQLiteDB() { return db(); }

  bool WriteLoginData(const LoginData& data);
  bool UpdateLoginData(const std::string& uid, const LoginData* data, uint8_t status, bool password_changed);
  bool SetStatus(const std::string& uid, uint8_t status);
  bool SetRemember(const std::string& uid, uint8_t remember);
  bool SetAutoLogin(const std::string& uid, uint8_t autologin);
  bool SetAllLoginDataDeleted();
  bool QueryLoginDataByUid(const std::string& uid, LoginData& out);
  int QueryAllLoginData(std::vector<LoginData>& out);
  // True when the rows already read as saving `current` as the logged-in
  // account would leave them: its row up to date with status 1, its remember
  // and autologin flags, and every other row status 2.
  bool HoldsAsCurrent(const LoginData& current);
  static bool RowsHoldAsCurrent(const std::vector<LoginData>& rows, const LoginData& current);
  static bool IsNeedUpdateData(const LoginData* stored, const LoginData* current, bool& password_changed);
  static bool GetAESPassword(const std::string& plain, std::string& out);
  static bool GetOrgPassword(const std::string& hex, std::string& out);
  static void GetLoginDataFromStatement(base::db::SQLiteStatement& statement, LoginData& out);

  bool OnBeforCreateDatabase(PretreatmentConfig& config) override;
  std::string GetEncryptKey() override;
  std::string GetDBPath() override;

 private:
  bool SetColumn(const char* sql, const std::string& uid, int value, const char* failure);

  // Under db_lock(): every row as the last full read found it, until a write.
  std::optional<std::vector<LoginData>> rows_as_read_;
};

}  // namespace yub

#endif  // YUB_LIB_LOGIN_LOGIN_DB_H_
