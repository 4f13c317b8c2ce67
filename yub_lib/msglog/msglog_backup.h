// What a host's history backup request comes to once the C interface has
// wrapped its functions: the key and the hooks of an export or an import.
// The hooks run on the data-migration thread (61000).
#ifndef YUB_LIB_MSGLOG_MSGLOG_BACKUP_H_
#define YUB_LIB_MSGLOG_MSGLOG_BACKUP_H_

#include <functional>
#include <memory>
#include <string>

#include "yub_service/service/data_migrate/data_migrate_def.h"

namespace yub {

struct MsglogBackupHooks {
  // (operate, progress) and (operate, final state).
  std::function<void(int, float)> progress;
  std::function<void(int, int)> complete;
};

struct MsglogBackupExportRequest : MsglogBackupHooks {
  std::string key;
  std::function<std::string(const std::string&)> package;
  std::function<std::string(const std::string&, const std::string&)> encrypt;
  // The message's compact JSON; unset, every message goes into the backup.
  std::function<bool(const std::string&)> filter;
};

// The import's decrypt hook gets the key text of the server's record (empty
// for this library's backups: the export's key never leaves the host).
struct MsglogBackupImportRequest : MsglogBackupHooks {
  std::function<std::string(const std::string&)> unpackage;
  std::function<std::string(const std::string&, const std::string&)> decrypt;
};

// The object-storage operator of the backup runs, over the object-storage
// manager's uploads and downloads.
std::shared_ptr<service::IULKOperator> MakeBackupUlkOperator();

// The folder of a run started now by the logged-in account.
std::string BackupTempDirectory();

}  // namespace yub

#endif  // YUB_LIB_MSGLOG_MSGLOG_BACKUP_H_
