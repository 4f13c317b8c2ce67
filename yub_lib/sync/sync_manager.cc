#include "yub_lib/sync/sync_manager.h"

#include "extension/log/log.h"
#include "extension/thread/thread_checker.h"
#include "extension/thread/thread_manager.h"
#include "yub_lib/login/login_helper.h"
#include "yub_lib/login/login_manager.h"
#include "yub_service/service/sync/sync_service_interface.h"
#include "yub_service/yub_service_core_manager.h"

namespace yub {
namespace {

// The link is torn down and the login made again; the login callbacks tell
// the host. Posted behind the report so that the sync service's packet
// handling has finished before the link goes.
void ReloginAfterFailedSync() {
  if (auto core = service::IYubCore_Get())
    core->SetLoginStatus(base::core::kLoginStatusNone);
  nbase::ThreadManager::PostTask(service::kThreadCore, [] {
    DoLogout(kLogoutForRelogin);
    if (auto core = service::IYubCore_Get())
      core->CanceThisCall(false);
    LoginManager::GetInstance()->DoReloginOnce(true, false);
  });
}

}  // namespace

void SyncManager::InvokeSyncCb(int item, int status, const std::string& json) {
  DCHECK_ON_THREAD(service::kThreadCore);
  YLOG_APP("[api]datasync.invoke data sync cb, type:{0}, status:{1}") << item << status;
  if (item == service::kSyncItemSyncAll && status == service::kSyncDataStatusFailed) {
    ReloginAfterFailedSync();
    return;
  }
  sync_.Run(item, status, json);
}

void SyncDataCallback(base::core::IAsynCallbackParam* param) {
  auto* sync = dynamic_cast<service::SyncDataParam*>(param);
  if (!sync)
    return;
  SyncManager::GetInstance()->InvokeSyncCb(sync->item, sync->status, sync->data);
}

}  // namespace yub
