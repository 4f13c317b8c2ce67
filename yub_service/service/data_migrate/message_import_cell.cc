/*
 * Runs a history import as a chain of steps: ask the server for its backups, download the first
 * one, pass it through the decrypt and unpackage hooks, read the archive into a scratch database
 * and merge that into the local store. Each step starts the next or ends the run through
 * `SetState`, and most return early once `Canceled()` is true. `info_` carries the url, key and
 * current file path along the chain, while `temp_db_path_` outlives the open database because the
 * merge takes a path. List and transfer callbacks only post to the run, so the steps themselves do
 * the work in order.
 */
#include "yub_service/service/data_migrate/message_import_cell.h"

#include <cstdlib>
#include <ctime>
#include <string>
#include <vector>

#include "core/core/service_id.h"
#include "core/core/service_of.h"
#include "extension/db/sqlite_db.h"
#include "extension/db/sqlite_statement.h"
#include "extension/log/log.h"
#include "extension/thread/thread_checker.h"
#include "yub_service/service/misc/misc_protocol.h"
#include "yub_service/service/misc/misc_service_interface.h"
#include "yub_service/service/msglog/msglog_service_interface.h"
#include "yub_service/yub_service_core_manager.h"

namespace yub {
namespace service {

namespace {

// The import's database lives for this run only, in its folder, and feeds
// the merge, which reads it in row order: it needs no journal on disk, no
// write that waits for the disk, and none of the store's search indexes,
// each of which only slows its filling. The unique index on the client id
// stays: there, as in msg.db, the first copy of a message wins.
void MakeScratch(base::db::SQLiteDB& db) {
  (void)db.Query("PRAGMA journal_mode=MEMORY");
  (void)db.Query("PRAGMA synchronous=OFF");
  // The names are gathered first and the inner scope then ends the query, since SQLite refuses to
  // drop an index while a SELECT is still running on the same connection.
  std::vector<std::string> search_indexes;
  {
    base::db::SQLiteStatement list;
    // `unique` is an SQL keyword and has to be quoted to be read as a column. The condition passes
    // over every unique index, so the one that rejects duplicate messages is never dropped.
    if (db.Query(list, "SELECT name FROM pragma_index_list('msglog') WHERE \"unique\" = 0") == 0) {
      while (list.NextRow() == 100) {
        const char* name = list.GetTextField(0);
        if (name)
          search_indexes.emplace_back(name);
      }
    }
  }
  // The result of a drop is ignored: an index that stays costs time but does not change what is
  // stored.
  for (const std::string& name : search_indexes) {
    // Names of the store's own schema, quoted as identifiers.
    std::string quoted = "\"";
    // A quote inside a name is doubled so that it does not end the identifier: a"b becomes "a""b".
    for (char c : name)
      quoted += c == '"' ? std::string("\"\"") : std::string(1, c);
    (void)db.Query(("DROP INDEX " + quoted + "\"").c_str());
  }
}

}  // namespace

// Counterpart of the export's `MakeBackupRecord`, which writes fields 1, 3 and 4. The url and key
// put into `info` here are what the download and the decrypt hook use later, so this has to run
// before both.
void DataMigrateDataCell_Message_Import::ReadBackupRecord(const base::core::Property& record, DataMigrateInfo& info) {
  info.url = record.get_string(1);
  // What the record names as its key (this library registers none, so it
  // is empty for its own backups); the host's decrypt hook decides.
  info.key = record.get_string(2);
  info.record_tag3 = record.get_string(3);
  info.record_tag4 = record.get_string(4);
  // Fields 5 to 7 are decimal text, as in the reply the export gets when it registers a backup;
  // text that does not start with a number gives 0.
  info.record_tag5 = static_cast<int32_t>(std::strtol(record.get_string(5).c_str(), nullptr, 10));
  info.record_tag6 = static_cast<int32_t>(std::strtol(record.get_string(6).c_str(), nullptr, 10));
  info.record_tag7 = std::strtoull(record.get_string(7).c_str(), nullptr, 10);
}

void DataMigrateDataCell_Message_Import::OnDoDataMigrate() {
  DCHECK_ON_THREAD(kThreadDataMigrate);
  // `runtime_info_` is tested only here; the later steps use it without asking again.
  if (!runtime_info_ || Canceled())
    return;
  Invoke_SyncBackupFileFromSrv();
}

void DataMigrateDataCell_Message_Import::Invoke_SyncBackupFileFromSrv() {
  if (!IYubCore_Get()) {
    SetState(kDataMigrateStateServiceMissing, "core empty");
    return;
  }
  IMiscService* misc = GetMiscService();
  if (!misc) {
    // Without a misc service no answer would ever come and the run would
    // hold the service for good.
    SetState(kDataMigrateStateListFailed, "misc service empty");
    return;
  }
  misc->Invoke_LocalLogsBackupDownload(
      base::core::Property(), nullptr, ToWeakCallback([this](base::core::IAsynCallbackParam* param) {
        auto* reply = dynamic_cast<LocalLogsBackupSyncListFromSrvParam*>(param);
        if (!reply)
          return;
        const int code = reply->code;
        // The list is copied because the posted task runs after this callback has returned.
        const std::list<base::core::Property> records = reply->records;
        PostToRun([this, code, records] { OnBackupList(code, records); });
      }));
}

void DataMigrateDataCell_Message_Import::OnBackupList(int code, const std::list<base::core::Property>& records) {
  if (code != 200) {
    SetState(kDataMigrateStateListFailed, "timeout");
    return;
  }
  // A good answer with no records gets its own state, so that "nothing to restore" can be told
  // from a failed request.
  if (records.empty()) {
    SetState(kDataMigrateStateNoBackup, "no backup file");
    return;
  }
  // Only the first record is used, however many the server lists.
  ReadBackupRecord(records.front(), *info_);
  OnSyncBackupFileFromSrv();
}

void DataMigrateDataCell_Message_Import::OnSyncBackupFileFromSrv() {
  if (Canceled())
    return;
  runtime_info_->OnSyncFromSrvOver();
  Invoke_DownloadBackFile();
}

void DataMigrateDataCell_Message_Import::Invoke_DownloadBackFile() {
  if (!ulk_operator_ || !ulk_operator_->download_file) {
    SetState(kDataMigrateStateDownloadFailed, "down load backup file error");
    return;
  }
  const std::string target = info_->temp_dir + "msgimp.aes";
  // Registered before the transfer starts, so that a partly written file is on the list too.
  AddFileToDelete(target);
  auto progress = ToWeakCallback([this](int64_t total, int64_t done, const std::string&) {
    // The casts keep the division from being done in integers, where 30 of 120 would give 0
    // instead of 0.25. A total of 0 is shown as half done.
    const float fraction = total == 0 ? 0.5f : static_cast<float>(done) / static_cast<float>(total);
    PostToRun([this, fraction] { OnDownloadBackupFileProgreess(fraction); });
  });
  auto completion =
      ToWeakCallback([this](bool, int32_t code, bool ignore, const std::string& path, const std::string&) {
        if (ignore)
          return;
        PostToRun([this, code, path] { OnDownloadBackupFileComplete(code, path); });
      });
  download_task_id_ = ulk_operator_->download_file(info_->url, target, progress, completion);
}

// Progress reports double as the point where a cancel stops the running transfer.
void DataMigrateDataCell_Message_Import::OnDownloadBackupFileProgreess(float fraction) {
  if (Canceled()) {
    Invoke_StopDownloadBackFile();
    return;
  }
  runtime_info_->OnDownloadProgreess(fraction);
}

void DataMigrateDataCell_Message_Import::OnDownloadBackupFileComplete(int code, const std::string& path) {
  if (code != 200) {
    SetState(kDataMigrateStateDownloadFailed, "down load backup file error");
    return;
  }
  // The later steps use the path the host reports, which need not be the target it was asked for.
  info_->file_path = path;
  if (Canceled())
    return;
  Invoke_CustomDecrypt();
}

// Runs before unpackaging because the export encrypts last. The stage is reported even when no
// hook is set, so progress moves on either way.
void DataMigrateDataCell_Message_Import::Invoke_CustomDecrypt() {
  if (info_->decrypt) {
    const std::string key = info_->key;
    ApplyHook([this, &key](const std::string& path) { return info_->decrypt(path, key); }, info_->file_path);
  }
  runtime_info_->OnDecryptOver();
  if (Canceled())
    return;
  Invoke_CustomUnPackage();
}

void DataMigrateDataCell_Message_Import::Invoke_CustomUnPackage() {
  ApplyHook(info_->unpackage, info_->file_path);
  runtime_info_->OnUnZipOver();
  if (Canceled())
    return;
  Invoke_CreateTempDBFile();
}

void DataMigrateDataCell_Message_Import::Invoke_CreateTempDBFile() {
  // The time in seconds sets the names of successive runs apart. The path is kept in a member
  // because the merge needs it after the database is closed.
  temp_db_path_ = info_->temp_dir + "message_for_import_" + std::to_string(std::time(nullptr)) + ".db";
  AddFileToDelete(temp_db_path_);
  if (biz_data_migrate_)
    temp_db_ = biz_data_migrate_->CreateEmptyDBAndOpen(temp_db_path_);
  if (!temp_db_) {
    // An archive read into no database would merge nothing and report
    // success.
    SetState(kDataMigrateStateLocalDBFailed, "open local db error");
    return;
  }
  // Has to come before the archive is read, as dropping the indexes saves time only while the
  // tables are still to be filled.
  MakeScratch(*temp_db_);
  runtime_info_->OnCreateTempDBFroImportOver();
  if (Canceled())
    return;
  Invoke_ImportToTempDB();
}

void DataMigrateDataCell_Message_Import::Invoke_ImportToTempDB() {
  LogsArchive archive(kDataMigrateOperateImport, temp_db_, info_->file_path);
  if (!archive.Init(ContinueTest())) {
    SetState(kDataMigrateStateOpenArchiveFailed, "open raw file error");
    return;
  }
  std::weak_ptr<DataMigrateRunTimeinfo> record = runtime_info_;
  // The first callback sets the total, the second adds each batch to the messages done. Both hold
  // the progress record weakly and do nothing once it is gone.
  const int n = archive.DoArchive(
      [record](int count) {
        if (std::shared_ptr<DataMigrateRunTimeinfo> alive = record.lock())
          alive->SetLogsCount(count);
      },
      [record](int batch) {
        if (std::shared_ptr<DataMigrateRunTimeinfo> alive = record.lock())
          alive->AddProcFroImportLogCount(batch);
      });
  if (n == 0) {
    SetState(kDataMigrateStateNoLogs, "no logs to backup");
    return;
  }
  if (n == LogsArchive::kBadHeader) {
    SetState(kDataMigrateStateParseArchiveFailed, "parse raw file error");
    return;
  }
  Invoke_ImportTempDBToLocalDB();
}

void DataMigrateDataCell_Message_Import::Invoke_ImportTempDBToLocalDB() {
  if (!IYubCore_Get()) {
    SetState(kDataMigrateStateServiceMissing, "core empty");
    return;
  }
  auto* msglog = base::core::ServiceOf<IMsglogService>(IYubCore_Get());
  if (!msglog) {
    SetState(kDataMigrateStateServiceMissing, "msglog service empty");
    return;
  }
  // The merge is given the file's path, so this run's own connection is closed first. `reset()`
  // alone would close it only if no other owner were left, and the caller's `archive`, which was
  // handed the same pointer, is still in scope.
  if (temp_db_ && !temp_db_->Close())
    YLOG_ERR("data migrate cannot close the import database");
  temp_db_.reset();
  // The last look at a cancel: once the merge has started, this cell lets it finish.
  if (Canceled())
    return;
  std::weak_ptr<DataMigrateRunTimeinfo> record = runtime_info_;
  // Starts as a failure, so a merge that returns without setting a code is not taken for a
  // success. The code is read right after the call, so the merge must be finished by then.
  ImportDBResCode code = kImportDBResOpenFailed;
  (void)msglog->ImportDB(
      temp_db_path_,
      [record](base::core::IAsynCallbackParam* param) {
        auto* page = dynamic_cast<ImportDBProgressCallbackParam*>(param);
        std::shared_ptr<DataMigrateRunTimeinfo> alive = record.lock();
        if (!page || !alive)
          return;
        // Unlike the transfers, an empty total counts as 0 here and not as half; 250 of 1000
        // messages gives 0.25.
        const float fraction =
            page->total_count == 0 ? 0.f
                                   : static_cast<float>(page->imported_count) / static_cast<float>(page->total_count);
        alive->OnImportToLocalDBProgreess(fraction);
      },
      code, false);
  // Both failures end in the same state, and only the text tells a database that could not be
  // opened from a merge that broke off.
  if (code == kImportDBResOk)
    SetState(kDataMigrateStateSucceeded, "success");
  else if (code == kImportDBResOpenFailed)
    SetState(kDataMigrateStateMergeFailed, "check db failed");
  else
    SetState(kDataMigrateStateMergeFailed, "import db failed");
}

void DataMigrateDataCell_Message_Import::Invoke_StopDownloadBackFile() {
  if (ulk_operator_ && ulk_operator_->stop_download)
    ulk_operator_->stop_download(download_task_id_);
}

}  // namespace service
}  // namespace yub
