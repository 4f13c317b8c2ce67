#include "yub_lib/talk/talk_manager.h"

#include "core/core/service_id.h"
#include "core/core/service_of.h"
#include "extension/log/log.h"
#include "extension/thread/thread_checker.h"
#include "extension/thread/thread_manager.h"
#include "yub_lib/api/yub_res_code.h"
#include "yub_lib/helper/json_helper.h"
#include "yub_lib/helper/talk_helper.h"
#include "yub_lib/http/ulk_manager.h"
#include "yub_lib/msglog/msglog_manager.h"
#include "yub_lib/talk/talk_team_event.h"
#include "yub_lib/talk/talk_type_cell.h"
#include "yub_service/core_pace.h"
#include "yub_service/service/msglog/msglog_def.h"
#include "yub_service/service/talk/talk_protocol.h"
#include "yub_service/service/talk/talk_service.h"
#include "yub_service/service/talk/talk_sysmsg_protocol.h"
#include "yub_service/service/team/super_team_service.h"
#include "yub_service/yub_service_core_manager.h"

namespace yub {

namespace {

// Ends the send of `id` among `sends` (texts or custom notifications, under
// `lock`): true once, for whoever answers it. Its place is given back after
// the lock and before the answer, so a host thread waiting for it goes on
// while the host's callback runs.
template <typename Sends>
bool TakeUnderWay(std::recursive_mutex& lock, Sends& sends, const std::string& id) {
  service::CorePace::Ticket place;
  std::lock_guard<std::recursive_mutex> hold(lock);
  auto found = sends.find(id);
  if (found == sends.end())
    return false;
  place = std::move(found->second.place);
  sends.erase(found);
  return true;
}

}  // namespace

void FilterSlot::Set(Function function) {
  std::shared_ptr<const Function> next;
  if (function)
    next = std::make_shared<const Function>(std::move(function));
  std::atomic_store(&function_, std::move(next));
}

bool FilterSlot::Ask(const std::string& text) const {
  const std::shared_ptr<const Function> function = std::atomic_load(&function_);
  return function && (*function)(text);
}

TalkManager::TalkManager() {
  Init();
  // The type cells ask whether a message is still being sent and store the
  // status they decide on.
  TypeCellHooks hooks = GetTypeCellHooks();
  hooks.is_msg_sending = [](const std::string& id) { return TalkManager::GetInstance()->IsMsgSending(id); };
  hooks.set_status = [](const std::string& id, int32_t status) {
    MsglogManager::GetInstance()->SetMsglogStatusAsync(id, status, nullptr);
  };
  // Received attachments and thumbnails download without callbacks of their
  // own: they end through the host's global download callback.
  hooks.download = [](const Json::Value& msg, const std::string&, const std::string&) {
    UlkManager::GetInstance()->InvokeDownloadAttachmentV2(msg, std::string(), nullptr, nullptr, nullptr, nullptr);
  };
  SetTypeCellHooks(hooks);
}

void TalkManager::Init() { receipts_.Reset(); }

void TalkManager::AddSendingQueue(const std::string& client_msg_id, const std::string& talk_id,
                                  service::CorePace::Ticket place) {
  std::lock_guard<std::recursive_mutex> hold(sending_mutex_);
  sending_msgs_[client_msg_id] = SendUnderWay{talk_id, std::move(place)};
}

bool TalkManager::TakeSending(const std::string& client_msg_id) {
  return TakeUnderWay(sending_mutex_, sending_msgs_, client_msg_id);
}

bool TalkManager::IsMsgSending(const std::string& client_msg_id) {
  std::lock_guard<std::recursive_mutex> hold(sending_mutex_);
  return sending_msgs_.count(client_msg_id) != 0;
}

void TalkManager::AnswerUnfinishedSends(int32_t code) {
  std::map<std::string, SendUnderWay> unfinished;
  std::multimap<std::string, SendUnderWay> notifications;
  {
    std::lock_guard<std::recursive_mutex> hold(sending_mutex_);
    unfinished.swap(sending_msgs_);
    notifications.swap(sending_notifications_);
  }
  if (!unfinished.empty() || !notifications.empty())
    YLOG_APP("Answer {0} sends and {1} notifications left without their ack with {2}")
        << static_cast<unsigned long>(unfinished.size()) << static_cast<unsigned long>(notifications.size()) << code;
  // The history store may be closed by now: the rows keep "sending", which a
  // later reading of them shows as failed since no send is under way.
  for (const auto& send : unfinished)
    RunSendMsgAckCb(send.second.talk_id, send.first, code, 0, false, 0);
  for (const auto& notification : notifications)
    DeliverSysMsgAck(notification.second.talk_id, notification.first, code);
}

void TalkManager::EndQueuedSends() {
  YLOG_APP("Sends still queued on their way out end before the logout");
  end_for_cleanup_.store(true);
}

void TalkManager::SendQueuedSendsAgain() {
  end_for_cleanup_.store(false);
  end_for_logout_.store(false);
}

void TalkManager::EndQueuedSendsForLogout() {
  YLOG_APP("Sends still queued on their way out, and those made until the logout ends, end with it");
  end_for_logout_.store(true);
}

void TalkManager::LogoutEnded() { end_for_logout_.store(false); }

bool TalkManager::EndsQueuedSends() const { return end_for_cleanup_.load() || end_for_logout_.load(); }

bool TalkManager::EndedInQueue(const std::string& talk_id, const std::string& msg_id) {
  if (!EndsQueuedSends())
    return false;
  // The host hears it here, on this library thread; without a row nothing is
  // stored to mark.
  if (TakeSending(msg_id))
    RunSendMsgAckCb(talk_id, msg_id, kResNotLogined, 0, false, 0);
  return true;
}

bool TalkManager::EndedNotificationInQueue(const std::string& talk_id, const std::string& msg_id) {
  if (!EndsQueuedSends())
    return false;
  RunSendSysMsgAckCb(talk_id, msg_id, kResNotLogined, false, 0);
  return true;
}

// ---------------------------------------------------------------------------
// Message acknowledgements

void TalkManager::InvokeSendMsgAckCb(base::core::IAsynCallbackParam* param) {
  DCHECK_ON_THREAD(service::kThreadCore);
  auto* ack = static_cast<service::SendMsgAckParam*>(param);
  if (!ack)
    return;
  // A second ack of a message already answered (a resent copy acknowledged
  // as well, an ack after its expiry, or one of a send a logout ended): the
  // host has heard the outcome once and the row holds it.
  if (ack->client_msg_id.empty()) {
    // Names no message (a refusal that arrived after a logout had ended its
    // send, say): nobody waits for it.
    YLOG_WAR("Send msg ack({0}) of serial {1} names no message, dropped") << ack->res_code << ack->serial;
    return;
  }
  if (!TakeSending(ack->client_msg_id)) {
    YLOG_WAR("Send msg ack({0}) of {1} came again, answered already") << ack->res_code << ack->client_msg_id;
    return;
  }
  RunSendMsgAckCb(ack->talk_id, ack->client_msg_id, ack->res_code, ack->server_msg_id, ack->update_msglog,
                  ack->msg_timetag);
  // The ack of a team message that asked for read receipts says how many
  // members have not read it yet.
  TeamMsgUnreadCount::OfAck(ack->body, ack->talk_id, ack->client_msg_id).Raise();
}

void TalkManager::RunSendMsgAckCb(const std::string& talk_id, const std::string& msg_id, int32_t code,
                                  uint64_t server_msg_id, bool save, uint64_t time) {
  if (talk_id.empty() || msg_id.empty())
    YLOG_ERR("**************send msg ack error({0}), sid:{1}, id:{2}, save:{3}, time:{4}")
        << code << talk_id << msg_id << save << time;
  Json::Value ack;
  ack["talk_id"] = talk_id;
  ack["msg_id"] = msg_id;
  ack["rescode"] = code;
  ack["msg_timetag"] = Json::UInt64(time);
  if (save && !msg_id.empty()) {
    int32_t status = service::kMsgLogStatusSendFailed;
    if (code == 200)
      status = service::kMsgLogStatusSent;
    else if (code == service::kTalkResultRefused)
      status = service::kMsgLogStatusRefused;
    MsglogManager::GetInstance()->UpdateMsglogStatusAndTime(msg_id, status, static_cast<int64_t>(server_msg_id),
                                                            static_cast<int64_t>(time), false, nullptr);
  }
  if (!send_msg_ack_cb.Run(GetNoStyledJsonString(ack)))
    YLOG_WAR("SendMsgAckCb Null.");
}

// ---------------------------------------------------------------------------
// Custom notifications

void TalkManager::InvokeSendCustomSysMsg(const std::string& json) {
  // Read on the caller's thread: from here the notification is under way, and
  // whatever ends its road (an ack, a refusal, a logout or the clean-up) it
  // is answered once, by the ids every answer names.
  SysMessage msg;
  (void)ParseAndFulfillSysMessage(json, msg);
  // Held to the pace of the core thread and of the server, as a text is: its
  // place lasts until it is answered.
  service::CorePace::Ticket ticket = service::ImCorePace().Take();
  {
    std::lock_guard<std::recursive_mutex> hold(sending_mutex_);
    sending_notifications_.emplace(msg.client_msg_id, SendUnderWay{msg.to_account, ticket});
  }
  nbase::ThreadManager::PostTask(service::kThreadCore,
                                 ToWeakCallback([this, msg, ticket]() mutable {
                                   DoInvokeSendSysMsg(std::move(msg));
                                 }),
                                 FROM_HERE);
}

bool TalkManager::TakeSendingNotification(const std::string& client_msg_id) {
  return TakeUnderWay(sending_mutex_, sending_notifications_, client_msg_id);
}

void TalkManager::DoInvokeSendSysMsg(SysMessage msg) {
  DCHECK_ON_THREAD(service::kThreadCore);
  if (EndedNotificationInQueue(msg.to_account, msg.client_msg_id))
    return;
  // A notification always goes out in the name of the account that is logged
  // in, whatever sender the host wrote.
  msg.from_account = CurrentAccount();
  DoSendSysMsg(msg);
}

void TalkManager::DoSendSysMsg(const SysMessage& msg) {
  DCHECK_ON_THREAD(service::kThreadCore);
  base::core::Property property;
  if (!AssembleSysmsgProperty(msg, property)) {
    RunSendSysMsgAckCb(msg.to_account, msg.client_msg_id, kResMsgNotConvertible, false, 0);
    return;
  }
  // Notifications of super teams go through their own service. Without a
  // service to carry it the host hears at once rather than never.
  if (msg.msg_type == service::kSysMsgTypeSuperTeamCustom) {
    service::SuperTeamService* super_teams = service::GetSuperTeamService();
    if (!super_teams) {
      YLOG_ERR("No service to send custom notification {0} of type {1}") << msg.client_msg_id << msg.msg_type;
      RunSendSysMsgAckCb(msg.to_account, msg.client_msg_id, kResParameterError, false, 0);
      return;
    }
    super_teams->Invoke_SendCustomizedMsg(property, msg.client_msg_id);
    return;
  }
  auto* talk = base::core::ServiceOf<service::ITalkService>(service::IYubCore_Get());
  if (!talk) {
    YLOG_ERR("No service to send custom notification {0} of type {1}") << msg.client_msg_id << msg.msg_type;
    RunSendSysMsgAckCb(msg.to_account, msg.client_msg_id, kResParameterError, false, 0);
    return;
  }
  talk->Invoke_SendCustomizedMsg(std::move(property), msg.client_msg_id);
}

void TalkManager::InvokeSendSysMsgAckCb(base::core::IAsynCallbackParam* param) {
  DCHECK_ON_THREAD(service::kThreadCore);
  auto* ack = static_cast<service::SendMsgAckParam*>(param);
  if (ack)
    RunSendSysMsgAckCb(ack->talk_id, ack->client_msg_id, ack->res_code, ack->update_msglog, ack->msg_timetag);
}

void TalkManager::RunSendSysMsgAckCb(const std::string& talk_id, const std::string& msg_id, int32_t code, bool save,
                                     uint64_t time) {
  if (talk_id.empty() || msg_id.empty())
    YLOG_ERR("**************send customized msg ack error({0}), sid:{1}, id:{2}, save:{3}, time:{4}")
        << code << talk_id << msg_id << save << time;
  // A second ack, or one of a notification a logout or the clean-up answered.
  if (!TakeSendingNotification(msg_id)) {
    YLOG_WAR("Custom notification ack({0}) of {1} came again, answered already") << code << msg_id;
    return;
  }
  DeliverSysMsgAck(talk_id, msg_id, code);
}

void TalkManager::DeliverSysMsgAck(const std::string& talk_id, const std::string& msg_id, int32_t code) {
  Json::Value ack;
  ack["talk_id"] = talk_id;
  ack["msg_id"] = msg_id;
  ack["rescode"] = code;
  if (!custom_sysmsg_ack_cb.Run(GetNoStyledJsonString(ack)))
    YLOG_WAR("SendSysMsgAckCb Null.");
}

}  // namespace yub
