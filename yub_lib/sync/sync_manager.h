#ifndef YUB_LIB_SYNC_SYNC_MANAGER_H_
#define YUB_LIB_SYNC_SYNC_MANAGER_H_

#include <functional>
#include <string>

#include "core/core/core_callback_param.h"
#include "extension/memory/singleton.h"
#include "yub_service/callback_slot.h"

namespace yub {

// The data-sync notices of the host. The sync service reports each synced
// item on the core thread; the registration may come from any thread.
class SyncManager : public nbase::Singleton<SyncManager, true> {
 public:
  using Notice = std::function<void(int, int, std::string)>;
  ~SyncManager() override = default;

  void SetSyncCallback(Notice notice) { sync_.Set(std::move(notice)); }
  // A failed sync (item 2000, status 2) never reaches the host: the library
  // logs out for a relogin and logs in again.
  void InvokeSyncCb(int item, int status, const std::string& json);

 private:
  CallbackSlot<int, int, std::string> sync_;
};

// The sync service's report callback (a SyncDataParam), registered by the
// service centre after each login.
void SyncDataCallback(base::core::IAsynCallbackParam* param);

}  // namespace yub

#endif  // YUB_LIB_SYNC_SYNC_MANAGER_H_
