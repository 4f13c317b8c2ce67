// The data-sync family: one row of the C adaptor around the sync manager.
#include "yub_sdk/yub_data_sync.h"

#include "c_sdk/common/yub_api_adaptor.h"
#include "yub_lib/sync/sync_manager.h"

extern "C" {

void yub_data_sync_reg_complete_cb(yub_data_sync_cb_func cb, const void* user_data) {
  YUB_API_DOOR_REG();
  YUB_API_LOG("[api]datasync.reg data sync cb");
  yub::SyncManager::GetInstance()->SetSyncCallback(
      yub::capi::BindNotice<int, int, std::string>(nullptr, cb, user_data));
}

}  // extern "C"
