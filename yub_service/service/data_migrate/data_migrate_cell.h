// The base of the cells that do a backup run's steps: the run's record, the
// operator, the database copies it works on, and the files it made, which
// go when the cell goes. Runs on the data-migration thread (61000).
#ifndef YUB_SERVICE_SERVICE_DATA_MIGRATE_DATA_MIGRATE_CELL_H_
#define YUB_SERVICE_SERVICE_DATA_MIGRATE_DATA_MIGRATE_CELL_H_

#include <functional>
#include <list>
#include <memory>
#include <string>

#include "extension/callback/weak_callback.h"
#include "extension/db/sqlite_db.h"
#include "yub_service/db/biz_data_migrate.h"
#include "yub_service/service/data_migrate/data_migrate_def.h"
#include "yub_service/service/data_migrate/data_migrate_runtime_info.h"

namespace yub {
namespace service {

class DataMigrateDataCellCore : public nbase::SupportWeakCallback {
 public:
  DataMigrateDataCellCore(std::shared_ptr<DataMigrateRunTimeinfo> runtime_info,
                          std::shared_ptr<IULKOperator> ulk_operator, std::shared_ptr<DataMigrateInfo> info);
  // Closes the database and deletes the run's files and folder.
  ~DataMigrateDataCellCore() override;

  // Makes the run folder and starts the first step.
  void DoDataMigrate();

  // Whether `path` lies inside the run folder; only such files are deleted.
  static bool IsInsideFolder(const std::string& folder, const std::string& path);

 protected:
  virtual IBizDataMigrate* GetBizDataMigrateInstance() = 0;
  virtual void OnDoDataMigrate() = 0;
  virtual void OnClear() {}

  bool Canceled() const { return !runtime_info_ || runtime_info_->canceled(); }
  void SetState(DataMigrateState state, const std::string& description);
  void AddFileToDelete(const std::string& path) { files_to_delete_.push_back(path); }
  // Runs `step` with the path a hook made of `file_path`; a new path becomes
  // the run's file and is deleted with the run.
  void ApplyHook(const std::function<std::string(const std::string&)>& hook, std::string& file_path);
  // A continue test for the archive that answers false once the run is
  // cancelled or gone.
  std::function<bool()> ContinueTest() const;
  // Posts `task` to the data-migration thread, dropped once the run is gone.
  void PostToRun(std::function<void()> task) const;

  std::shared_ptr<DataMigrateRunTimeinfo> runtime_info_;
  std::shared_ptr<IULKOperator> ulk_operator_;
  IBizDataMigrate* biz_data_migrate_ = nullptr;
  std::list<std::string> files_to_delete_;
  std::list<std::string> dirs_to_delete_;
  std::shared_ptr<base::db::SQLiteDB> temp_db_;

 private:
  std::shared_ptr<DataMigrateInfo> base_info_;
};

// The cell over the run's own record type.
template <typename T>
class DataMigrateDataCellBase : public DataMigrateDataCellCore {
 public:
  DataMigrateDataCellBase(std::shared_ptr<DataMigrateRunTimeinfo> runtime_info,
                          std::shared_ptr<IULKOperator> ulk_operator, std::shared_ptr<T> info)
      : DataMigrateDataCellCore(std::move(runtime_info), std::move(ulk_operator), info), info_(std::move(info)) {}

 protected:
  std::shared_ptr<T> info_;
};

// The message-log service's migration side, or null without core or service.
IBizDataMigrate* GetMessageBizDataMigrate();

template <typename T>
class DataMigrateDataCell_Message : public DataMigrateDataCellBase<T> {
 public:
  using DataMigrateDataCellBase<T>::DataMigrateDataCellBase;

 protected:
  IBizDataMigrate* GetBizDataMigrateInstance() override { return GetMessageBizDataMigrate(); }
};

}  // namespace service
}  // namespace yub

#endif  // YUB_SERVICE_SERVICE_DATA_MIGRATE_DATA_MIGRATE_CELL_H_
