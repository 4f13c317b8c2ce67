#ifndef YUB_SERVICE_DB_BIZ_DATABASE_H_
#define YUB_SERVICE_DB_BIZ_DATABASE_H_

#include <atomic>
#include <cstdint>
#include <list>
#include <memory>
#include <string>

#include "extension/callback/weak_callback.h"
#include "yub_service/db/biz_data_migrate.h"
#include "yub_service/db/biz_db_pretreatment.h"
#include "yub_service/db/runtime_data.h"

namespace yub {
namespace service {

// The part of every store that does not depend on the store's class: the
// open sequence, the hooks and the `runtime_data` table. Stores derive from
// the templates below, not from this class. Runs on the owner's thread; the
// open and the close hold db_lock().
class BizDatabaseBase : public BizDBPretreatment, public IBizDataMigrate, public virtual nbase::SupportWeakCallback {
 public:
  using RunTimeDataItem = yub::service::RunTimeDataItem;
  using RunTimeData = yub::service::RunTimeData;

  explicit BizDatabaseBase(int base_version) : base_version_(base_version) {}
  ~BizDatabaseBase() override;

  // Opens the store's file: true when it is open and verified (also when it
  // already was). False without a path, when OnBeforCreateDatabase refuses,
  // or when the file can be neither opened nor repaired.
  [[nodiscard]] bool CreateDB();
  // Closes the file and forgets what the last open collected, so the next
  // CreateDB asks the hooks afresh. Always true.
  bool CloseDB() override;
  void OnClear() override;
  PretreatmentConfig CreatePretreatmentConfig();
  // The backup waits while a login's stores open (StoreBackups).
  void OnBackupDue() override;
  [[nodiscard]] bool BackUpIfDue() override;
  // The numbered thread a waiting backup runs on: by default the one that
  // opened the store; a store with a thread of its own names it.
  virtual int64_t BackupThread() const { return opened_on_; }

  std::shared_ptr<base::db::SQLiteDB> CreateEmptyDBAndOpen(const std::string& path) override;
  std::shared_ptr<base::db::SQLiteDB> CopyCurrentDBAndOpen(const std::string& path) override;
  int GetDBVersion() override { return GetNewestVersion(); }

  virtual bool LoadRunTimeData();
  virtual void AddCreateDBSql(const std::string& statement) { pending_statements_.push_back(statement); }
  virtual void AddCreateDBSql(std::string&& statement) { pending_statements_.push_back(std::move(statement)); }
  // A version that already has a function keeps its first one.
  virtual void AddUpdateFunction(const int& version, const UpdateFunction& function) {
    pending_upgrades_.emplace(version, function);
  }
  virtual void AddUpdateFunction(int&& version, UpdateFunction&& function) {
    pending_upgrades_.emplace(version, std::move(function));
  }
  // Registers the store's statements and upgrades; may change the switches.
  virtual bool OnBeforCreateDatabase(PretreatmentConfig& config) {
    (void)config;
    return true;
  }
  virtual void OnAfterOpenDatabase() {}
  virtual bool OnBeforCloseDatabase() { return true; }
  virtual std::string GetEncryptKey() { return std::string(); }
  virtual std::string GetDBPath() = 0;
  virtual int GetNewestVersion() = 0;

  // The store's `runtime_data`; null before the first open.
  RunTimeData* runtime_data() { return runtime_data_.get(); }
  int base_version() const { return base_version_; }

 private:
  std::shared_ptr<base::db::SQLiteDB> OpenCopy(const std::string& path, bool with_schema);

  std::list<std::string> pending_statements_;
  UpdateFunctions pending_upgrades_;
  int base_version_;
  std::unique_ptr<RunTimeData> runtime_data_;
  std::atomic<int64_t> opened_on_{-1};
};

// A store whose class supplies its own path and newest version (databases
// outside the user's folder). T is the store's class.
template <typename T>
class BizDatabase : public BizDatabaseBase {
 public:
  explicit BizDatabase(int base_version) : BizDatabaseBase(base_version) {}
  ~BizDatabase() override = default;
};

template <typename T>
class BizDatabaseSingleton : public BizDatabase<T> {
 public:
  explicit BizDatabaseSingleton(int base_version) : BizDatabase<T>(base_version) {}
  ~BizDatabaseSingleton() override = default;
};

}  // namespace service
}  // namespace yub

#endif  // YUB_SERVICE_DB_BIZ_DATABASE_H_
