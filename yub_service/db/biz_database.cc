/*
 * Opens, closes, backs up and copies a store's database file around hooks that the derived store
 * supplies. CreateDB gathers settings, statements and upgrades from those hooks, lets the
 * pretreatment open and verify the file, then loads the runtime data. Open, close and backup take
 * the same recursive lock, so a hook may call back into them on the same thread.
 */
#include "yub_service/db/biz_database.h"

#include <algorithm>

#include "core/core/global_config.h"
#include "extension/log/log.h"
#include "extension/thread/thread_manager.h"
#include "yub_service/db/store_backups.h"

namespace yub {
namespace service {

// Withdraws the store from StoreBackups, which was given a raw pointer to it.
BizDatabaseBase::~BizDatabaseBase() { StoreBackups::Forget(this); }

// The thread id is stored before Take because BackupThread() returns it by default.
void BizDatabaseBase::OnBackupDue() {
  opened_on_ = nbase::ThreadManager::QueryThreadId(nbase::ThreadManager::CurrentThread());
  StoreBackups::Take(this);
}

bool BizDatabaseBase::BackUpIfDue() {
  std::lock_guard<std::recursive_mutex> hold(db_lock());
  return DBPretreatment<int>::BackUpIfDue();
}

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
  // up their statements a second time.
  if (IsPretreatmentDone())
    return true;
  PretreatmentConfig config = CreatePretreatmentConfig();
  config.db_path = GetDBPath();
  config.base_version = base_version_;
  // The target version never falls below the base: base 3 with newest 2 gives 3.
  config.newest_version = std::max(GetNewestVersion(), base_version_);
  if (config.db_path.empty() || !OnBeforCreateDatabase(config))
    return false;
  Init(config);
  AddCreateDBSql(kCreateRunTimeDataTableSql);
  // A copy, so the list being executed stays whole even if OnClear empties the member meanwhile.
  const std::list<std::string> statements = pending_statements_;
  if (!DoPretreatment(this, GetEncryptKey(), statements, pending_upgrades_)) {
    YLOG_ERR("CreateDB failed, the store works without its database");
    return false;
  }
  LoadRunTimeData();
  OnAfterOpenDatabase();
  return true;
}

// The hook runs while the file is still open, and its result cannot stop the close.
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
  // Created once and reloaded on each later open, so pointers from runtime_data() survive a
  // reopen.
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
  // The file lock covers only the copying; it is released before the copy is opened.
  LockDBFile();
  (void)CopyFile(source, path, false);
  UnLockDBFile();
  return OpenCopy(path, false);
}

}  // namespace service
}  // namespace yub
