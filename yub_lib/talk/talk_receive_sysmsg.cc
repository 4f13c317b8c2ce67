// The talk manager's road for system messages, custom notifications and
// broadcasts. Entries run on the core thread (2), called synchronously by the
// talk service's push handling; a system message's row and count are worked
// out on the message-log thread (104), whose queue keeps them behind its
// write, and the host is called back on 2.
#include <json/value.h>

#include <memory>
#include <utility>

#include "extension/json/json_writer.h"
#include "extension/log/log.h"
#include "extension/thread/thread_checker.h"
#include "extension/thread/thread_manager.h"
#include "yub_lib/helper/json_helper.h"
#include "yub_lib/helper/sysmsg_helper.h"
#include "yub_lib/helper/talk_helper.h"
#include "yub_lib/sysmsg/sysmsg_manager.h"
#include "yub_lib/talk/talk_manager.h"
#include "yub_lib/talk/talk_msg_feature.h"
#include "yub_service/yub_service_core_manager.h"

namespace yub {

namespace {

// Shared by the single and the batch broadcast entry, so one array element has the same four keys
// as a lone broadcast. The numbers are property tags read from the message, and they must match
// the tags the sender of this property filled.
Json::Value BroadcastJson(const base::core::Property& msg) {
  Json::Value value(Json::objectValue);
  value["body"] = msg.get_string(5);
  value["from_accid"] = msg.get_string(2);
  // The explicit type picks jsoncpp's unsigned 64-bit value, so an id above 4294967295 keeps all
  // its digits.
  value["id"] = Json::UInt64(msg.get_uint64(1));
  value["time"] = Json::UInt64(msg.get_uint64(4));
  return value;
}

}  // namespace

// ---------------------------------------------------------------------------
// System messages and custom notifications

void TalkManager::InvokeReceiveSysMsgCb(base::core::IAsynCallbackParam* param) {
  DCHECK_ON_THREAD(service::kThreadCore);
  auto* received = static_cast<service::ReceiveMsgParam*>(param);
  // The cast is unchecked: this catches a null pointer, not a parameter of another type, which the
  // caller must rule out.
  if (!received)
    return;
  // Marked read at the server once its row is kept; one of a type that is
  // not stored is marked as this callback returns.
  if (SysMsgManager::IsStoredType(received->msg.get_int32(kSysMsgTagType)))
    SysMsgManager::GetInstance()->WriteMsgDBAsync(received->msg,
                                                  received->hold_mark_read ? received->hold_mark_read() : nullptr);
  // The count step runs after this method has returned, so the task carries its own copy instead
  // of the caller's pointer.
  service::ReceiveMsgParam copy(*received);
  auto count = ToWeakCallback([this, copy] { OnFetchSysMsgUnreadCountCb(copy); });
  // Without the message-log thread (between logins) the host still hears of
  // the message, with the count as it stands.
  if (!nbase::ThreadManager::PostTask(service::kThreadMsglogIO, count)) {
    YLOG_WAR("SysMsg {0} delivered without its count step") << received->msg.get_string(kSysMsgTagMsgId);
    OnReceiveSysMsgCb(copy, SysMsgManager::GetInstance()->GetUnreadCount());
  }
}

// The list is handed over as one write, but each message then gets its own count step and its own
// host callback: three messages make three callbacks, not one with an array.
void TalkManager::InvokeReceiveSysMsgsCb(base::core::IAsynCallbackParam* param) {
  DCHECK_ON_THREAD(service::kThreadCore);
  auto* received = static_cast<service::ReceiveMsgsParam*>(param);
  if (!received)
    return;
  SysMsgManager::GetInstance()->WriteMsgsDBAsync(received->msgs,
                                                 received->hold_mark_read ? received->hold_mark_read() : nullptr);
  for (const base::core::Property& msg : received->msgs) {
    // Wrapped as a single received message so that the batch shares the count and delivery steps
    // of InvokeReceiveSysMsgCb.
    service::ReceiveMsgParam one = ReceiveParamFromFeature(msg, true);
    auto count = ToWeakCallback([this, one] { OnFetchSysMsgUnreadCountCb(one); });
    if (!nbase::ThreadManager::PostTask(service::kThreadMsglogIO, count))
      OnReceiveSysMsgCb(one, SysMsgManager::GetInstance()->GetUnreadCount());
  }
}

// Middle step between the write and the host callback. The count is taken here and travels with
// the message, so the host gets the value from this message's own turn even if later ones change
// it before delivery.
void TalkManager::OnFetchSysMsgUnreadCountCb(const service::ReceiveMsgParam& param) {
  DCHECK_ON_THREAD(service::kThreadMsglogIO);
  SysMsgManager* sysmsgs = SysMsgManager::GetInstance();
  // Only a stored type raises the count; another type just reports the current one.
  const uint32_t count = SysMsgManager::IsStoredType(param.msg.get_int32(kSysMsgTagType))
                             ? sysmsgs->AddUnreadCount()
                             : sysmsgs->GetUnreadCount();
  auto deliver = ToWeakCallback([this, param, count] { OnReceiveSysMsgCb(param, count); });
  // The host callback belongs on the core thread, so a failed post is logged and not replaced by a
  // direct call from here.
  if (!nbase::ThreadManager::PostTask(service::kThreadCore, deliver))
    YLOG_WAR("SysMsg {0} not delivered: no core thread") << param.msg.get_string(kSysMsgTagMsgId);
}

std::string TalkManager::SysMsgJson(const service::ReceiveMsgParam& param, uint32_t unread_count) {
  const base::core::Property& msg = param.msg;
  Json::Value content(Json::objectValue);
  // Converted to signed, unlike a broadcast's id: 18446744073709551615 would reach the host as -1.
  content["msg_id"] = Json::Int64(static_cast<int64_t>(msg.get_uint64(kSysMsgTagMsgId)));
  content["to_account"] = msg.get_string(kSysMsgTagToAccount);
  content["msg_time"] = Json::UInt64(msg.get_uint64(kSysMsgTagTime));
  content["msg_type"] = Json::UInt(msg.get_uint32(kSysMsgTagType));
  content["msg"] = msg.get_string(kSysMsgTagMsg);
  content["attach"] = msg.get_string(kSysMsgTagAttach);
  content["from_account"] = msg.get_string(kSysMsgTagFromAccount);
  content["custom_save_flag"] = Json::UInt(msg.get_uint32(kSysMsgTagCustomSaveFlag));
  content["custom_apns_text"] = msg.get_string(kSysMsgTagCustomApnsText);
  content["log_status"] = Json::UInt(msg.get_uint32(kSysMsgTagLogStatus));
  content["push_payload"] = msg.get_string(kSysMsgTagPushPayload);
  // The push members go out as the integers the message holds, not as JSON booleans.
  content["push_enable"] = msg.get_int32(kSysMsgTagPushEnable);
  content["push_need_badge"] = msg.get_int32(kSysMsgTagPushNeedBadge);
  content["push_prefix"] = msg.get_int32(kSysMsgTagPushPrefix);
  Json::Value value(Json::objectValue);
  value["rescode"] = 200;
  value["unread_count"] = Json::UInt(unread_count);
  // Taken from the whole parameter, not from the message alone, which is why ReceiveMsgParam is
  // carried through each step.
  value["feature"] = FeatureOfReceiveParam(param);
  value["content"] = content;
  return GetNoStyledJsonString(value);
}

void TalkManager::OnReceiveSysMsgCb(const service::ReceiveMsgParam& param, uint32_t unread_count) {
  DCHECK_ON_THREAD(service::kThreadCore);
  // A false result is only logged; the message's row and count stay as the earlier steps left
  // them.
  if (!receive_sysmsg_cb.Run(SysMsgJson(param, unread_count)))
    YLOG_WAR("ReceiveSysMsgCb Null.");
}

// ---------------------------------------------------------------------------
// Broadcasts: neither stored nor counted

void TalkManager::InvokeReceiveBroadcastMsgCb(base::core::IAsynCallbackParam* param) {
  // The host callback runs directly inside the push handling, so a slow host holds up the core
  // thread.
  DCHECK_ON_THREAD(service::kThreadCore);
  auto* received = static_cast<service::ReceiveBroadcastMsgParam*>(param);
  if (received)
    receive_broadcast_cb.Run(base::extension::WriteStyledJson(BroadcastJson(received->msg)));
}

void TalkManager::InvokeReceiveBroadcastMsgsCb(base::core::IAsynCallbackParam* param) {
  DCHECK_ON_THREAD(service::kThreadCore);
  auto* received = static_cast<service::ReceiveBroadcastMsgsParam*>(param);
  if (!received)
    return;
  // Created as an array so that an empty batch is written as [] and not as null.
  Json::Value list(Json::arrayValue);
  for (const base::core::Property& msg : received->msgs)
    list.append(BroadcastJson(msg));
  // One callback carries the whole batch in its received order, unlike a batch of system messages.
  receive_broadcast_msgs_cb.Run(base::extension::WriteStyledJson(list));
}

}  // namespace yub
