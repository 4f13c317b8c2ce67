/*
 * Carries a backup run from its start to its clean-up. DoDataMigrate fetches the database side,
 * makes the run folder and hands over to the derived cell's OnDoDataMigrate. ApplyHook notes each
 * new path in files_to_delete_, and the destructor works through that list and then
 * dirs_to_delete_. The cell's lifetime therefore bounds the run's files.
 */
#include "yub_service/service/data_migrate/data_migrate_cell.h"

#include <filesystem>

#include "base/files/file_path.h"
#include "base/files/file_util.h"
#include "core/core/service_id.h"
#include "core/core/service_of.h"
#include "extension/log/log.h"
#include "extension/thread/thread_manager.h"
#include "yub_service/yub_service_core_manager.h"

namespace yub {
namespace service {

IBizDataMigrate* GetMessageBizDataMigrate() {
  return base::core::ServiceOf<IBizDataMigrate>(IYubCore_Get(), base::core::SVID_YUB_MSGLOG);
}

DataMigrateDataCellCore::DataMigrateDataCellCore(std::shared_ptr<DataMigrateRunTimeinfo> runtime_info,
                                                 std::shared_ptr<IULKOperator> ulk_operator,
                                                 std::shared_ptr<DataMigrateInfo> info)
    : runtime_info_(std::move(runtime_info)), ulk_operator_(std::move(ulk_operator)), base_info_(std::move(info)) {}

DataMigrateDataCellCore::~DataMigrateDataCellCore() {
  // The database is closed before any deletion, since some platforms, Windows among them, refuse
  // to delete an open file.
  if (temp_db_ && !temp_db_->Close())
    YLOG_ERR("data migrate cannot close its database");
  temp_db_.reset();
  // A hook may answer with a path of the host's own: only what lies in the
  // run folder is the run's to delete.
  const std::string folder = base_info_ ? base_info_->temp_dir : std::string();
  for (const std::string& path : files_to_delete_) {
    if (!IsInsideFolder(folder, path)) {
      YLOG_APP("data migrate keeps {0}, outside the run folder") << path;
      continue;
    }
    base::FilePath file(path);
    if (base::PathExists(file) && !base::DeleteFile(file, false))
      YLOG_ERR("data migrate cannot delete {0}") << path;
  }
  // Deletes recursively, so files in the run folder that were never listed go too.
  for (const std::string& dir : dirs_to_delete_) {
    base::FilePath folder_path(dir);
    if (base::DirectoryExists(folder_path) && !base::DeleteFile(folder_path, true))
      YLOG_ERR("data migrate cannot delete {0}") << dir;
  }
}

bool DataMigrateDataCellCore::IsInsideFolder(const std::string& folder, const std::string& path) {
  if (folder.empty() || path.empty())
    return false;
  namespace fs = std::filesystem;
  const fs::path base_dir = fs::path(folder).lexically_normal();
  // Compares text only and does not resolve links. With folder "/tmp/run/", "/tmp/run/a.db"
  // becomes "a.db" and is inside, while "/tmp/run/../x" becomes "../x" and is not. An empty result
  // means the paths share no root, and "." is the folder itself.
  const fs::path relative = fs::path(path).lexically_normal().lexically_relative(base_dir);
  if (relative.empty() || relative == ".")
    return false;
  return *relative.begin() != "..";
}

void DataMigrateDataCellCore::DoDataMigrate() {
  biz_data_migrate_ = GetBizDataMigrateInstance();
  if (base_info_ && !base_info_->temp_dir.empty()) {
    base::FilePath folder(base_info_->temp_dir);
    if (!base::DirectoryExists(folder) && !base::CreateDirectory(folder))
      YLOG_ERR("data migrate cannot create {0}") << base_info_->temp_dir;
    // Listed even when the folder already existed, so temp_dir must name a folder that holds
    // nothing worth keeping.
    dirs_to_delete_.push_back(base_info_->temp_dir);
  }
  OnDoDataMigrate();
}

void DataMigrateDataCellCore::SetState(DataMigrateState state, const std::string& description) {
  if (runtime_info_)
    runtime_info_->SetDataMigrateState(state, description);
}

void DataMigrateDataCellCore::ApplyHook(const std::function<std::string(const std::string&)>& hook,
                                        std::string& file_path) {
  if (!hook)
    return;
  std::string made = hook(file_path);
  if (made.empty() || made == file_path)
    return;
  // Updated in place, so a following hook given the same variable works on the new file.
  file_path = made;
  AddFileToDelete(made);
}

std::function<bool()> DataMigrateDataCellCore::ContinueTest() const {
  // Holds the record weakly and does not capture the cell, so the test can outlive both and then
  // answers false.
  std::weak_ptr<DataMigrateRunTimeinfo> record = runtime_info_;
  return [record] {
    std::shared_ptr<DataMigrateRunTimeinfo> alive = record.lock();
    return alive && !alive->canceled();
  };
}

void DataMigrateDataCellCore::PostToRun(std::function<void()> task) const {
  nbase::ThreadManager::PostTask(kThreadDataMigrate, ToWeakCallback(std::move(task)));
}

}  // namespace service
}  // namespace yub
