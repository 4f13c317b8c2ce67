// The functions the service centre registers on the talk service: each hands
// the service's parameter to the talk manager. They run on the core thread;
// the parameter lives only for the call.
#ifndef YUB_LIB_TALK_TALK_NOTIFY_CALLBACKS_H_
#define YUB_LIB_TALK_TALK_NOTIFY_CALLBACKS_H_

#include "core/core/core_callback_param.h"

namespace yub {

void SendMsgCallback(base::core::IAsynCallbackParam* param);
void SendSysMsgCallback(base::core::IAsynCallbackParam* param);
void ReceiveMsgCallback(base::core::IAsynCallbackParam* param);
void ReceiveReceiptCallback(base::core::IAsynCallbackParam* param);
void ReceiveRecallMsgCallback(base::core::IAsynCallbackParam* param);
void ReceiveAckSessionCallback(base::core::IAsynCallbackParam* param);
void ReceiveMsgsCallback(base::core::IAsynCallbackParam* param);
void ReceiveSysMsgCallback(base::core::IAsynCallbackParam* param);
void ReceiveSysMsgsCallback(base::core::IAsynCallbackParam* param);
void ReceiveNetCallMsgsCallback(base::core::IAsynCallbackParam* param);
void ReceiveBroadcastMsgCallback(base::core::IAsynCallbackParam* param);
void ReceiveBroadcastMsgsCallback(base::core::IAsynCallbackParam* param);

// Gives the recent-session manager its road to the talk manager (read acks,
// server-side deletions, the sending check).
void InstallSessionTalkHooks();

// Registers the callbacks above on the talk service of core 0, when it exists,
// after installing the session hooks.
void RegisterTalkServiceCallbacks();

}  // namespace yub

#endif  // YUB_LIB_TALK_TALK_NOTIFY_CALLBACKS_H_
