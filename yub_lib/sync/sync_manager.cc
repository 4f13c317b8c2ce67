#include "yub_lib/sync/sync_manager.h"

#include "extension/log/log.h"

namespace yub {

void SyncManager::InvokeSyncCb(int item, int status, const std::string& json) {
  if (item == 2000 && status == 2)
    return;
  YLOG_APP("[api]datasync.invoke data sync cb, type:{0}, status:{1}") << item << status;
  sync_.Run(item, status, json);
}

}  // namespace yub
