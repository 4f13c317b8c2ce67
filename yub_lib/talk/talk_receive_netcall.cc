// The talk manager's road for off-line net-call messages: cleaned up, stored
// (a call keeps one row) and delivered like a batch of messages, without
// filters, name-card checks or team events. Runs on the core thread, inside
// the talk service's push handling; the history write is not waited for.
#include <json/value.h>

#include <list>

#include "extension/log/log.h"
#include "yub_lib/helper/json_helper.h"
#include "yub_lib/helper/talk_helper.h"
#include "yub_lib/msglog/msglog_manager.h"
#include "yub_lib/session/session_manager.h"
#include "yub_lib/talk/talk_manager.h"
#include "yub_lib/talk/talk_msg_feature.h"
#include "yub_lib/talk/talk_vchat_msg.h"

namespace yub {

void TalkManager::InvokeReceiveNetCallMsgsCb(base::core::IAsynCallbackParam* param) {
  auto* received = static_cast<service::ReceiveMsgsParam*>(param);
  if (!received)
    return;
  std::list<base::core::Property> msgs(received->msgs);
  ParseVChatMsgs(msgs, true);
  MsglogManager::GetInstance()->WriteMsgsDBAsync(msgs, true, kMsgFeatureDefault, nullptr);
  // Stays null (the text "null") when nothing was delivered.
  Json::Value delivered;
  size_t left = msgs.size();
  for (const base::core::Property& msg : msgs) {
    service::ReceiveMsgParam one = ReceiveParamFromFeature(msg, false);
    one.is_last = --left == 0;
    Json::Value out;
    if (OnReceiveMsgCb(one, one.is_last, true, out))
      delivered.append(out);
  }
  receive_msgs_cb.Run(GetNoStyledJsonString(delivered));
}

void TalkManager::InvokeReceiveNetCallMsgCb(base::core::IAsynCallbackParam* param, bool update_only) {
  auto* received = static_cast<service::ReceiveMsgParam*>(param);
  if (!received)
    return;
  service::ReceiveMsgParam one(*received);
  if (ParseVChatMsg(one.msg)) {
    YLOG_APP("one mulit vchat notify, return");
    return;
  }
  if (update_only) {
    // The call's row (client message id = channel) gets the newest state.
    MsglogManager::GetInstance()->SetMsglogAttachAsync(one.msg.get_string(kTalkTagClientMsgId),
                                                       one.msg.get_string(kTalkTagAttach), nullptr);
    SessionManager::GetInstance()->UpdateRecentSessionContent(one.msg);
    return;
  }
  MsglogManager::GetInstance()->WriteMsgDBAsync(one.msg, false);
  Json::Value unused;
  (void)OnReceiveMsgCb(one, true, false, unused);
}

}  // namespace yub
