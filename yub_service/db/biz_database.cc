#include "yub_service/db/biz_database.h"

#include <algorithm>

#include "core/core/global_config.h"
#include "extension/log/log.h"

namespace yub {
namespace service {

BizDatabaseBase::PretreatmentConfig BizDatabaseBase::CreatePretreatmentConfig() {
  const base::core::GlobalConfig* global = base::core::GlobalConfig::GetInstance();
  PretreatmentConfig config;
  config.backup_folder = global->user_datafile_localbackup_folder_;
  config.enable_backup = global->enable_user_datafile_backup_;
  config.enable_restore = global->enable_user_datafile_restore_;
  config.use_default_restore_procedure = global->enable_user_datafile_defrestoreproc_;
  return config;
}

bool BizDatabaseBase::CreateDB() {
  std::lock_guard<std::recursive_mutex> hold(db_lock());
  // An open store is left as it is: asking the hooks again would only pile
  // up their statements a second time. One opened ahead is now wanted.
  if (IsPretreatmentDone()) {
    ConfirmTentativeOpen();
    return true;
  }
  return Open(GetDBPath(), GetEncryptKey(), false);
}

bool BizDatabaseBase::CreateDBTentatively(const std::string& path, const std::string& key) {
  std::lock_guard<std::recursive_mutex> hold(db_lock());
  if (IsPretreatmentDone())
    return false;
  if (Open(path, key, true)) {
    OnOpenedAhead();
    EndTentativeRead();
    return true;
  }
  // Forgets what the hooks registered: the usual open asks them afresh.
  (void)CloseDB();
  return false;
}

bool BizDatabaseBase::Open(const std::string& path, const std::string& key, bool tentative) {
  PretreatmentConfig config = CreatePretreatmentConfig();
  config.db_path = path;
  config.base_version = base_version_;
  config.newest_version = std::max(GetNewestVersion(), base_version_);
  if (config.db_path.empty() || !OnBeforCreateDatabase(config))
    return false;
  Init(config);
  AddCreateDBSql(kCreateRunTimeDataTableSql);
  const std::list<std::string> statements = pending_statements_;
  if (tentative) {
    if (!DoTentativePretreatment(this, key, statements, pending_upgrades_))
      return false;
  } else if (!DoPretreatment(this, key, statements, pending_upgrades_)) {
    YLOG_ERR("CreateDB failed, the store works without its database");
    return false;
  }
  LoadRunTimeData();
  OnAfterOpenDatabase();
  return true;
}

bool BizDatabaseBase::IsOpenedAhead() {
  std::lock_guard<std::recursive_mutex> hold(db_lock());
  return IsTentativeOpen();
}

void BizDatabaseBase::CommitBackupOfOpeningAhead() {
  std::string staged;
  std::string backup;
  {
    std::lock_guard<std::recursive_mutex> hold(db_lock());
    if (!TakeConfirmedBackup(staged, backup))
      return;
  }
  // Renaming the copy needs nothing of the store: its statements go on
  // meanwhile instead of waiting for the file system.
  if (!staged.empty()) {
    if (DefaultDBRestore::ReplaceKeepingAside(this, staged, backup, true))
      return;
    (void)DeleteFile(staged);
  }
  std::lock_guard<std::recursive_mutex> hold(db_lock());
  if (IsPretreatmentDone())
    (void)BackupNow();
}

bool BizDatabaseBase::CloseDB() {
  std::lock_guard<std::recursive_mutex> hold(db_lock());
  (void)OnBeforCloseDatabase();
  return DBPretreatment<int>::CloseDB();
}

void BizDatabaseBase::OnClear() {
  pending_statements_.clear();
  pending_upgrades_.clear();
}

bool BizDatabaseBase::LoadRunTimeData() {
  if (!runtime_data_)
    runtime_data_ = std::make_unique<RunTimeData>(&db_lock());
  return runtime_data_->LoadData(&db());
}

std::shared_ptr<base::db::SQLiteDB> BizDatabaseBase::OpenCopy(const std::string& path, bool with_schema) {
  auto copy = std::make_shared<base::db::SQLiteDB>();
  if (!base::db::OpenPrivateDatabase(*copy, path, GetEncryptKey()))
    return nullptr;
  if (with_schema) {
    for (const std::string& statement : pending_statements_)
      (void)copy->Query(statement.c_str());
    (void)copy->Query(base::db::kCreateVersionTableSql);
  }
  return copy;
}

std::shared_ptr<base::db::SQLiteDB> BizDatabaseBase::CreateEmptyDBAndOpen(const std::string& path) {
  return OpenCopy(path, true);
}

std::shared_ptr<base::db::SQLiteDB> BizDatabaseBase::CopyCurrentDBAndOpen(const std::string& path) {
  const std::string source = config().db_path.empty() ? GetDBPath() : config().db_path;
  LockDBFile();
  (void)CopyFile(source, path, false);
  UnLockDBFile();
  return OpenCopy(path, false);
}

}  // namespace service
}  // namespace yub
