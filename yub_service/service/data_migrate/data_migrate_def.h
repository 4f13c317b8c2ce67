// The records a history backup run shares between the history manager, the
// data-migration service, the run and its cell: the run's parameters and
// hooks, its final states, and the object-storage operator it moves files
// through. Filled on the caller's thread, used on the data-migration thread.
#ifndef YUB_SERVICE_SERVICE_DATA_MIGRATE_DATA_MIGRATE_DEF_H_
#define YUB_SERVICE_SERVICE_DATA_MIGRATE_DATA_MIGRATE_DEF_H_

#include <cstdint>
#include <functional>
#include <string>

#include "yub_service/service/data_migrate/logs_archive.h"
#include "yub_service/service/msglog/msglog_def.h"

namespace yub {
namespace service {

// The thread every step of a run executes on.
constexpr int64_t kThreadDataMigrate = 61000;

// -1 while a run lives; 5 to 18 are final.
enum DataMigrateState : int32_t {
  kDataMigrateStateNone = -1,
  kDataMigrateStateCanceled = 5,
  kDataMigrateStateServiceMissing = 6,
  kDataMigrateStateNoBackup = 7,
  kDataMigrateStateListFailed = 8,
  kDataMigrateStateDownloadFailed = 9,
  kDataMigrateStateOpenArchiveFailed = 10,
  kDataMigrateStateParseArchiveFailed = 11,
  kDataMigrateStateMergeFailed = 12,
  kDataMigrateStateLocalDBFailed = 13,
  kDataMigrateStateWriteArchiveFailed = 14,
  kDataMigrateStateUploadFailed = 15,
  kDataMigrateStateRegisterFailed = 16,
  kDataMigrateStateSucceeded = 17,
  kDataMigrateStateNoLogs = 18,
};

using DataMigrateProgressCallback = std::function<void(DataMigrateOperate, float)>;
using DataMigrateCompleteCallback = std::function<void(DataMigrateOperate, DataMigrateState)>;

// One run's parameters. The backup record on the server carries `url` as
// tag 1 and the record tags 3 to 7; the key stays on the device.
class DataMigrateInfo {
 public:
  explicit DataMigrateInfo(DataMigrateOperate op) : operate(op) {}
  virtual ~DataMigrateInfo() = default;

  DataMigrateOperate operate;
  std::string key;
  std::string file_path;
  std::string temp_dir;  // ends in "/"
  std::string url;
  std::string record_tag3;
  uint64_t record_tag7 = 0;
  int32_t record_tag5 = 0;
  int32_t record_tag6 = 0;
  std::string record_tag4;
  DataMigrateProgressCallback progress_callback;
  DataMigrateCompleteCallback complete_callback;
};

// A hook returns the path of the file it made, or its input when it made none.
using DataMigratePathHook = std::function<std::string(const std::string& path)>;
using DataMigrateKeyedPathHook = std::function<std::string(const std::string& path, const std::string& key)>;

class ExportInfo : public DataMigrateInfo {
 public:
  ExportInfo() : DataMigrateInfo(kDataMigrateOperateExport) {}
  std::function<bool(const MsgLog&)> filter;
  DataMigratePathHook package;
  DataMigrateKeyedPathHook encrypt;
};

class ImportInfo : public DataMigrateInfo {
 public:
  ImportInfo() : DataMigrateInfo(kDataMigrateOperateImport) {}
  DataMigratePathHook unpackage;
  DataMigrateKeyedPathHook decrypt;
};

// How a run moves files to and from object storage. The functions may call
// back on any thread. Progress: (total, done, task id). Completion: (ok,
// code, ignore, result, task id): a completion whose third value is true is
// ignored; code 200 means the result (a local path or the object's URL) is
// good.
struct IULKOperator {
  using Progress = std::function<void(int64_t total, int64_t done, const std::string& text)>;
  using Completion =
      std::function<void(bool ok, int32_t code, bool ignore, const std::string& result, const std::string& task_id)>;

  std::function<std::string(const std::string& url, const std::string& target, Progress, Completion)> download_file;
  std::function<void(const std::string& task_id)> stop_download;
  std::function<std::string(const std::string& source, Progress, Completion)> upload_file;
  std::function<void(const std::string& task_id)> stop_upload;
};

}  // namespace service
}  // namespace yub

#endif  // YUB_SERVICE_SERVICE_DATA_MIGRATE_DATA_MIGRATE_DEF_H_
