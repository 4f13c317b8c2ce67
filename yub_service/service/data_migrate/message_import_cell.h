// The steps of a history import run: the server's backup record, the
// download, the host's decrypt and unpackage hooks, the archive read into
// an empty database and the merge of that database into msg.db. Runs on the
// data-migration thread (61000); transfer and server answers are posted
// back to it.
#ifndef YUB_SERVICE_SERVICE_DATA_MIGRATE_MESSAGE_IMPORT_CELL_H_
#define YUB_SERVICE_SERVICE_DATA_MIGRATE_MESSAGE_IMPORT_CELL_H_

#include <list>
#include <memory>
#include <string>

#include "core/core/property.h"
#include "yub_service/service/data_migrate/data_migrate_cell.h"

namespace yub {
namespace service {

class DataMigrateDataCell_Message_Import : public DataMigrateDataCell_Message<ImportInfo> {
 public:
  using DataMigrateDataCell_Message<ImportInfo>::DataMigrateDataCell_Message;

  // Copies where the backup lies and its record tags into `info`; a key the
  // record may carry is not taken (the host holds the key).
  static void ReadBackupRecord(const base::core::Property& record, DataMigrateInfo& info);

 protected:
  void OnDoDataMigrate() override;

 private:
  void Invoke_SyncBackupFileFromSrv();
  void OnBackupList(int code, const std::list<base::core::Property>& records);
  void OnSyncBackupFileFromSrv();
  void Invoke_DownloadBackFile();
  void OnDownloadBackupFileProgreess(float fraction);
  void OnDownloadBackupFileComplete(int code, const std::string& path);
  void Invoke_CustomDecrypt();
  void Invoke_CustomUnPackage();
  void Invoke_CreateTempDBFile();
  void Invoke_ImportToTempDB();
  void Invoke_ImportTempDBToLocalDB();
  void Invoke_StopDownloadBackFile();

  std::string download_task_id_;
  std::string temp_db_path_;
};

}  // namespace service
}  // namespace yub

#endif  // YUB_SERVICE_SERVICE_DATA_MIGRATE_MESSAGE_IMPORT_CELL_H_
