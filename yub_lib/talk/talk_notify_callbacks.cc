#include "yub_lib/talk/talk_notify_callbacks.h"

#include "core/core/service_id.h"
#include "yub_lib/talk/talk_manager.h"
#include "yub_service/service/talk/talk_service.h"
#include "yub_service/yub_service_core_manager.h"

namespace yub {

void SendMsgCallback(base::core::IAsynCallbackParam* param) { TalkManager::GetInstance()->InvokeSendMsgAckCb(param); }

void SendSysMsgCallback(base::core::IAsynCallbackParam* param) {
  TalkManager::GetInstance()->InvokeSendSysMsgAckCb(param);
}

void ReceiveMsgCallback(base::core::IAsynCallbackParam* param) {
  TalkManager::GetInstance()->InvokeReceiveMsgCb(param);
}

void RegisterTalkServiceCallbacks() {
  auto* talk = dynamic_cast<service::ITalkService*>(service::GetServiceFromCore(base::core::SVID_YUB_TALK));
  if (!talk)
    return;
  talk->RegisterCallback(service::kTalkCbSendMsgAck, SendMsgCallback);
  talk->RegisterCallback(service::kTalkCbSendSysMsgAck, SendSysMsgCallback);
  talk->RegisterCallback(service::kTalkCbReceiveMsg, ReceiveMsgCallback);
}

}  // namespace yub
