/*
 * Joins the talk and super-team services to the talk manager: plain functions of the services'
 * callback type pass the parameter on, untouched, to an Invoke method of the manager's singleton.
 * RegisterTalkServiceCallbacks is the way in; it installs the session hooks, binds the functions
 * to the talk service's callback ids, then gives some of them to the super-team service as well.
 * No state is kept here, so the order of registration and the pairing of id and function are what
 * a change has to preserve.
 */
#include "yub_lib/talk/talk_notify_callbacks.h"

#include "core/core/service_id.h"
#include "core/core/service_of.h"
#include "yub_lib/session/session_manager.h"
#include "yub_lib/talk/talk_manager.h"
#include "yub_service/service/talk/talk_service.h"
#include "yub_service/service/team/super_team_service.h"
#include "yub_service/yub_service_core_manager.h"

namespace yub {

void SendMsgCallback(base::core::IAsynCallbackParam* param) { TalkManager::GetInstance()->InvokeSendMsgAckCb(param); }

// Bound to both services, so the ack of a super team's custom notification ends in the same
// manager method as any other.
void SendSysMsgCallback(base::core::IAsynCallbackParam* param) {
  TalkManager::GetInstance()->InvokeSendSysMsgAckCb(param);
}

void ReceiveMsgCallback(base::core::IAsynCallbackParam* param) {
  TalkManager::GetInstance()->InvokeReceiveMsgCb(param);
}

void ReceiveReceiptCallback(base::core::IAsynCallbackParam* param) {
  TalkManager::GetInstance()->InvokeReceiveReceipt(param);
}

void ReceiveRecallMsgCallback(base::core::IAsynCallbackParam* param) {
  TalkManager::GetInstance()->InvokeReceiveRecallMsg(param);
}

void ReceiveAckSessionCallback(base::core::IAsynCallbackParam* param) {
  TalkManager::GetInstance()->InvokeReceiveAckSession(param);
}

// The hooks capture nothing and look the manager up when they are called, so the session manager
// holds no pointer to it. All three are filled before the struct is moved over.
void InstallSessionTalkHooks() {
  SessionTalkHooks hooks;
  hooks.set_session_ack = [](const service::SessionData& session) {
    TalkManager::GetInstance()->InvokeSetSessionAck(session);
  };
  hooks.del_remote_session_list = [](const std::list<base::core::Property>& sessions) {
    TalkManager::GetInstance()->InvokeDelRemoteSessionList(sessions);
  };
  hooks.is_msg_sending = [](const std::string& id) { return TalkManager::GetInstance()->IsMsgSending(id); };
  SessionManager::GetInstance()->SetTalkHooks(std::move(hooks));
}

void ReceiveMsgsCallback(base::core::IAsynCallbackParam* param) {
  TalkManager::GetInstance()->InvokeReceiveMsgsCb(param);
}

void ReceiveSysMsgCallback(base::core::IAsynCallbackParam* param) {
  TalkManager::GetInstance()->InvokeReceiveSysMsgCb(param);
}

void ReceiveSysMsgsCallback(base::core::IAsynCallbackParam* param) {
  TalkManager::GetInstance()->InvokeReceiveSysMsgsCb(param);
}

void ReceiveNetCallMsgsCallback(base::core::IAsynCallbackParam* param) {
  TalkManager::GetInstance()->InvokeReceiveNetCallMsgsCb(param);
}

void ReceiveBroadcastMsgCallback(base::core::IAsynCallbackParam* param) {
  TalkManager::GetInstance()->InvokeReceiveBroadcastMsgCb(param);
}

void ReceiveBroadcastMsgsCallback(base::core::IAsynCallbackParam* param) {
  TalkManager::GetInstance()->InvokeReceiveBroadcastMsgsCb(param);
}

void RegisterTalkServiceCallbacks() {
  // Done before the service is looked up: the session manager gets its hooks even when there is no
  // talk service.
  InstallSessionTalkHooks();
  auto* talk = base::core::ServiceOf<service::ITalkService>(service::IYubCore_Get());
  if (!talk)
    return;
  // All these functions share one signature, so a swapped pair would still compile, and the
  // manager would cast the parameter to the wrong type.
  talk->RegisterCallback(service::kTalkCbSendMsgAck, SendMsgCallback);
  talk->RegisterCallback(service::kTalkCbSendSysMsgAck, SendSysMsgCallback);
  talk->RegisterCallback(service::kTalkCbReceiveMsg, ReceiveMsgCallback);
  talk->RegisterCallback(service::kTalkCbReceiveReceipt, ReceiveReceiptCallback);
  talk->RegisterCallback(service::kTalkCbReceiveRecallMsg, ReceiveRecallMsgCallback);
  talk->RegisterCallback(service::kTalkCbReceiveSessionAck, ReceiveAckSessionCallback);
  talk->RegisterCallback(service::kTalkCbReceiveMsgs, ReceiveMsgsCallback);
  talk->RegisterCallback(service::kTalkCbReceiveSysMsg, ReceiveSysMsgCallback);
  talk->RegisterCallback(service::kTalkCbReceiveSysMsgs, ReceiveSysMsgsCallback);
  talk->RegisterCallback(service::kTalkCbReceiveNetCallMsgs, ReceiveNetCallMsgsCallback);
  talk->RegisterCallback(service::kTalkCbReceiveBroadcastMsg, ReceiveBroadcastMsgCallback);
  talk->RegisterCallback(service::kTalkCbReceiveBroadcastMsgs, ReceiveBroadcastMsgsCallback);
  // Super teams' recalls, custom notifications and session acks take the
  // talk road too.
  if (auto* super_teams = service::GetSuperTeamService()) {
    // The manager casts without asking who called, so the super-team service has to push the same
    // parameter types as the talk service, such as ReceiveRecallMsgsParam for a recall.
    super_teams->RegisterReceiveRecallMsgCallback(ReceiveRecallMsgCallback);
    super_teams->RegisterSendSysMsgAckCallback(SendSysMsgCallback);
    super_teams->RegisterReceiveSysMsgCallback(ReceiveSysMsgCallback);
    super_teams->RegisterReceiveSessionAckCallback(ReceiveAckSessionCallback);
  }
}

}  // namespace yub
