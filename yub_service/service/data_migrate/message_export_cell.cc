/*
 * Runs a history export as a chain of steps in which each one starts the next, ends the run
 * through `SetState`, or simply returns once `Canceled()` is true. The steps share `info_`: the
 * archive step sets `file_path`, the package and encrypt hooks work on it, and the upload sends
 * it. The upload and the server registration answer through callbacks, which post to the run
 * before they touch its state. Registration comes last because the record needs the url that the
 * finished upload returns.
 */
#include "yub_service/service/data_migrate/message_export_cell.h"

#include <chrono>
#include <climits>
#include <cstdlib>

#include "extension/db/sqlite_statement.h"
#include "extension/thread/thread_checker.h"
#include "yub_service/service/misc/misc_protocol.h"
#include "yub_service/service/misc/misc_service_interface.h"
#include "yub_service/yub_service_core_manager.h"

namespace yub {
namespace service {

namespace {

int64_t NowMs() {
  return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::system_clock::now().time_since_epoch())
      .count();
}

}  // namespace

// The numbers are the record's field keys, and `ReadBackupRecord` in the import cell reads the url
// and these tags back under the same ones, so both sides must change together. Taking the time as
// an argument makes the result depend on the arguments alone.
base::core::Property DataMigrateDataCell_Message_Export::MakeBackupRecord(const DataMigrateInfo& info,
                                                                         int64_t now_ms) {
  base::core::Property record;
  record.put_string(1, info.url);
  // Without a tag the time stands in, cut to the whole second but still in milliseconds:
  // 1700000123456 / 1000 * 1000 gives 1700000123000.
  record.put_string(3, info.record_tag3.empty() ? std::to_string(now_ms / 1000 * 1000) : info.record_tag3);
  if (!info.record_tag4.empty())
    record.put_string(4, info.record_tag4);
  return record;
}

void DataMigrateDataCell_Message_Export::OnDoDataMigrate() {
  DCHECK_ON_THREAD(kThreadDataMigrate);
  if (Canceled())
    return;
  Invoke_CreateTempDBFile();
}

void DataMigrateDataCell_Message_Export::Invoke_CreateTempDBFile() {
  const std::string path = info_->temp_dir + "msgexp" + ".db";
  if (biz_data_migrate_)
    temp_db_ = biz_data_migrate_->CopyCurrentDBAndOpen(path);
  // One test covers both a copy that failed and a missing `biz_data_migrate_`, which leaves
  // `temp_db_` unset.
  if (!temp_db_) {
    SetState(kDataMigrateStateLocalDBFailed, "open local db error");
    return;
  }
  AddFileToDelete(path);
  base::db::SQLiteStatement version;
  // Proves the copy readable before any archive work: 0 is SQLite's OK and 100 its "row ready", so
  // a missing or empty version table ends the run here.
  if (temp_db_->Query(version, "SELECT * FROM version") != 0 || version.NextRow() != 100 ||
      version.GetIntField(0) == INT32_MIN) {
    SetState(kDataMigrateStateLocalDBFailed, "open local db error");
    return;
  }
  // An open statement would keep its read on the database going while the archive step works on
  // the same connection.
  version.Finalize();
  runtime_info_->OnCreateTempDBFroExportOver();
  if (Canceled())
    return;
  Invoke_ExportToRawFile();
}

void DataMigrateDataCell_Message_Export::Invoke_ExportToRawFile() {
  info_->file_path = info_->temp_dir + "msgexp" + ".raw";
  AddFileToDelete(info_->file_path);
  archive_ = std::make_shared<LogsArchive>(kDataMigrateOperateExport, temp_db_, info_->file_path);
  if (!archive_->Init(ContinueTest())) {
    SetState(kDataMigrateStateWriteArchiveFailed, "export to raw file error");
    return;
  }
  // Only a negative count is an error. Zero goes on, and the number of messages written decides
  // whether there was anything to back up.
  const int64_t count = archive_->DoQueryLogCountFromDB();
  if (count < 0) {
    SetState(kDataMigrateStateLocalDBFailed, "db error");
    return;
  }
  runtime_info_->SetLogsCount(count);
  // The batch callback holds the progress record weakly, so it neither prolongs the record's life
  // nor touches it once it is gone.
  std::weak_ptr<DataMigrateRunTimeinfo> record = runtime_info_;
  std::function<bool(const MsgLog&)> filter = info_->filter ? info_->filter : [](const MsgLog&) { return true; };
  const int written = archive_->DoArchive(filter, [record](int batch) {
    if (std::shared_ptr<DataMigrateRunTimeinfo> alive = record.lock())
      alive->AddProcFroExportLogCount(batch);
  });
  if (written == 0) {
    SetState(kDataMigrateStateNoLogs, "no logs to backup");
    return;
  }
  if (Canceled())
    return;
  Invoke_CustomPackage();
}

// Packaging precedes encryption; the import undoes the two in reverse order.
void DataMigrateDataCell_Message_Export::Invoke_CustomPackage() {
  ApplyHook(info_->package, info_->file_path);
  runtime_info_->OnZipOver();
  if (Canceled())
    return;
  Invoke_CustomEncrypt();
}

void DataMigrateDataCell_Message_Export::Invoke_CustomEncrypt() {
  // The hook is tested here because the lambda around it is never empty and would hide that no
  // hook was set. The lambda refers to the local `key`, so it must not be kept beyond this call.
  if (info_->encrypt) {
    const std::string key = info_->key;
    ApplyHook([this, &key](const std::string& path) { return info_->encrypt(path, key); }, info_->file_path);
  }
  runtime_info_->OnEncryptOver();
  if (Canceled())
    return;
  Invoke_UploadBackupFile();
}

void DataMigrateDataCell_Message_Export::Invoke_UploadBackupFile() {
  if (!ulk_operator_ || !ulk_operator_->upload_file) {
    SetState(kDataMigrateStateUploadFailed, "upload file error");
    return;
  }
  auto progress = ToWeakCallback([this](int64_t total, int64_t done, const std::string&) {
    // An unknown total of 0 shows as half done, which also avoids a division by zero; 50 of 200
    // bytes gives 0.25.
    const float fraction = total == 0 ? 0.5f : static_cast<float>(done) / static_cast<float>(total);
    PostToRun([this, fraction] { OnUploadBackupFileProgreess(fraction); });
  });
  auto completion =
      ToWeakCallback([this](bool, int32_t code, bool ignore, const std::string& url, const std::string&) {
        // An ignored completion posts nothing, so it neither advances nor fails the run.
        if (ignore)
          return;
        PostToRun([this, code, url] { OnUploadBackupFileComplete(code, url); });
      });
  upload_task_id_ = ulk_operator_->upload_file(info_->file_path, progress, completion);
}

// A cancel during the transfer is noticed here, at the next progress report, and only then is the
// host told to stop.
void DataMigrateDataCell_Message_Export::OnUploadBackupFileProgreess(float fraction) {
  if (Canceled()) {
    Invoke_StopUploadBackupFile();
    return;
  }
  runtime_info_->OnUploadProgreess(fraction);
}

void DataMigrateDataCell_Message_Export::OnUploadBackupFileComplete(int code, const std::string& url) {
  // Tested before the code, so an upload that ends after a cancel is not reported as a failed one.
  if (Canceled())
    return;
  if (code != 200) {
    SetState(kDataMigrateStateUploadFailed, "upload file error");
    return;
  }
  // Must be set before the next step, where `MakeBackupRecord` reads it.
  info_->url = url;
  Invoke_SyncToSrv();
}

void DataMigrateDataCell_Message_Export::Invoke_SyncToSrv() {
  if (!IYubCore_Get()) {
    SetState(kDataMigrateStateServiceMissing, "core empty");
    return;
  }
  IMiscService* misc = GetMiscService();
  if (!misc) {
    // Without a misc service no answer would ever come and the run would
    // hold the service for good.
    SetState(kDataMigrateStateRegisterFailed, "misc service empty");
    return;
  }
  misc->Invoke_LocalLogsBackupUpload(
      MakeBackupRecord(*info_, NowMs()), nullptr, ToWeakCallback([this](base::core::IAsynCallbackParam* param) {
        auto* reply = dynamic_cast<LocalLogsBackupUploadParam*>(param);
        if (!reply)
          return;
        // The posted task runs later, so it gets copies of the reply's values instead of the
        // callback's pointer.
        const int32_t code = reply->code;
        const base::core::Property bag = reply->bag;
        PostToRun([this, code, bag] {
          if (code != 200) {
            SetState(kDataMigrateStateRegisterFailed, "timeout");
            return;
          }
          // The tags arrive as decimal text; text that does not start with a number yields 0. Tag
          // 7 is parsed as unsigned 64-bit, the other two are narrowed to 32 bits.
          info_->record_tag5 = static_cast<int32_t>(std::strtol(bag.get_string(5).c_str(), nullptr, 10));
          info_->record_tag6 = static_cast<int32_t>(std::strtol(bag.get_string(6).c_str(), nullptr, 10));
          info_->record_tag7 = std::strtoull(bag.get_string(7).c_str(), nullptr, 10);
          OnSyncToSrvComplete();
        });
      }));
}

// The one place where an export is marked as succeeded, reached only after the server answered
// 200.
void DataMigrateDataCell_Message_Export::OnSyncToSrvComplete() {
  runtime_info_->OnSyncSrvOver();
  SetState(kDataMigrateStateSucceeded, "success");
}

void DataMigrateDataCell_Message_Export::Invoke_StopUploadBackupFile() {
  if (ulk_operator_ && ulk_operator_->stop_upload)
    ulk_operator_->stop_upload(upload_task_id_);
}

}  // namespace service
}  // namespace yub
