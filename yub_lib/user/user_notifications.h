#ifndef YUB_LIB_USER_USER_NOTIFICATIONS_H_
#define YUB_LIB_USER_USER_NOTIFICATIONS_H_

#include "core/core/core_callback_param.h"

namespace yub {

// The user service's notifications (and the friend service's card sync)
// handed to the managers that speak to the host. Registered by the service
// centre after login; they run on the core thread.
void SetStatCallback(base::core::IAsynCallbackParam* param);
void SyncMuteAndBlackListCallback(base::core::IAsynCallbackParam* param);
void SyncBlackUserCallback(base::core::IAsynCallbackParam* param);
void SyncMuteUserCallback(base::core::IAsynCallbackParam* param);
void SyncUserInfoCallback(base::core::IAsynCallbackParam* param);
void SyncDonnopCallback(base::core::IAsynCallbackParam* param);
void SyncRobotListCallback(base::core::IAsynCallbackParam* param);

// Registers the seven on the user service when it is there.
void RegisterUserServiceCallbacks();

}  // namespace yub

#endif  // YUB_LIB_USER_USER_NOTIFICATIONS_H_
