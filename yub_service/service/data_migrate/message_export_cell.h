// The steps of a history export run: a snapshot of msg.db, the archive file,
// the host's package and encrypt hooks, the upload and the backup's record
// on the server. Runs on the data-migration thread (61000); transfer and
// server answers are posted back to it.
#ifndef YUB_SERVICE_SERVICE_DATA_MIGRATE_MESSAGE_EXPORT_CELL_H_
#define YUB_SERVICE_SERVICE_DATA_MIGRATE_MESSAGE_EXPORT_CELL_H_

#include <memory>
#include <string>

#include "core/core/property.h"
#include "yub_service/service/data_migrate/data_migrate_cell.h"

namespace yub {
namespace service {

class DataMigrateDataCell_Message_Export : public DataMigrateDataCell_Message<ExportInfo> {
 public:
  using DataMigrateDataCell_Message<ExportInfo>::DataMigrateDataCell_Message;

  // The record registered on the server: where the file lies and the record
  // tags; the key is the device's alone and is never part of it.
  static base::core::Property MakeBackupRecord(const DataMigrateInfo& info, int64_t now_ms);

 protected:
  void OnDoDataMigrate() override;

 private:
  void Invoke_CreateTempDBFile();
  void Invoke_ExportToRawFile();
  void Invoke_CustomPackage();
  void Invoke_CustomEncrypt();
  void Invoke_UploadBackupFile();
  void Invoke_SyncToSrv();
  void OnUploadBackupFileProgreess(float fraction);
  void OnUploadBackupFileComplete(int code, const std::string& url);
  void OnSyncToSrvComplete();
  void Invoke_StopUploadBackupFile();

  std::string upload_task_id_;
  std::shared_ptr<LogsArchive> archive_;
};

}  // namespace service
}  // namespace yub

#endif  // YUB_SERVICE_SERVICE_DATA_MIGRATE_MESSAGE_EXPORT_CELL_H_
