/*
 * Hands what the user service reports to the managers that speak to the host. Each handler checks
 * that it runs on the core thread and passes its parameter block on unread, except the set-stat
 * handler, which first turns the result code into JSON. The three relation handlers share one
 * entry point of YubUserProvider and differ only in the change type they name, while the robot
 * list goes to RobotManager. RegisterUserServiceCallbacks ties the handlers to the service and
 * quietly does nothing while the core or the service is absent.
 */
#include "yub_lib/user/user_notifications.h"

#include <json/json.h>

#include "core/core/service_id.h"
#include "core/core/service_of.h"
#include "extension/thread/thread_checker.h"
#include "yub_lib/helper/json_helper.h"
#include "yub_lib/robot/robot_manager.h"
#include "yub_lib/user/yub_user_provider.h"
#include "yub_service/service/user/user_service.h"
#include "yub_service/yub_service_core_manager.h"

namespace yub {

void SetStatCallback(base::core::IAsynCallbackParam* param) {
  DCHECK_ON_THREAD(service::kThreadCore);
  Json::Value value;
  value["err_code"] = static_cast<service::SetStatResultParam*>(param)->res_code;
  YubUserProvider::GetInstance()->RunSetStatCB(GetNoStyledJsonString(value));
}

// The type named here must fit the record: the provider picks its static_cast by the type alone,
// so a wrong pairing would read the block as another struct.
void SyncMuteAndBlackListCallback(base::core::IAsynCallbackParam* param) {
  DCHECK_ON_THREAD(service::kThreadCore);
  YubUserProvider::GetInstance()->InvokeUserSpecialRelationshipChangeCallback(
      service::kUserSpecialRelationshipChangeTypeSyncMuteAndBlackList, param);
}

void SyncBlackUserCallback(base::core::IAsynCallbackParam* param) {
  DCHECK_ON_THREAD(service::kThreadCore);
  YubUserProvider::GetInstance()->InvokeUserSpecialRelationshipChangeCallback(
      service::kUserSpecialRelationshipChangeTypeMarkBlack, param);
}

void SyncMuteUserCallback(base::core::IAsynCallbackParam* param) {
  DCHECK_ON_THREAD(service::kThreadCore);
  YubUserProvider::GetInstance()->InvokeUserSpecialRelationshipChangeCallback(
      service::kUserSpecialRelationshipChangeTypeMarkMute, param);
}

void SyncUserInfoCallback(base::core::IAsynCallbackParam* param) {
  DCHECK_ON_THREAD(service::kThreadCore);
  YubUserProvider::GetInstance()->InvokeUserInfoChangeCallback(param);
}

void SyncDonnopCallback(base::core::IAsynCallbackParam* param) {
  DCHECK_ON_THREAD(service::kThreadCore);
  YubUserProvider::GetInstance()->InvokeSyncDonnopCallback(param);
}

void SyncRobotListCallback(base::core::IAsynCallbackParam* param) {
  DCHECK_ON_THREAD(service::kThreadCore);
  RobotManager::GetInstance()->InvokeSyncRobotListCallback(param);
}

// Gives no sign when it returns early, so a caller cannot tell that the handlers were not
// registered.
void RegisterUserServiceCallbacks() {
  auto core = service::IYubCore_Get();
  if (!core)
    return;
  auto* user = base::core::ServiceOf<service::IUserService>(core);
  if (!user)
    return;
  user->RegisterSetStatCallback(SetStatCallback);
  user->RegisterSyncBlackUserCallback(SyncBlackUserCallback);
  user->RegisterSyncMuteUserCallback(SyncMuteUserCallback);
  user->RegisterSyncMuteBlackListCallback(SyncMuteAndBlackListCallback);
  user->RegisterSyncUInfoCallback(SyncUserInfoCallback);
  user->RegisterSyncDonnopCallback(SyncDonnopCallback);
  user->RegisterSyncRobotListCallback(SyncRobotListCallback);
}

}  // namespace yub
