// The receiving road of the talk manager: host filters, history write, unread
// decision, recent session, type cell and delivery, for single pushes (core
// thread) and session batches (core thread, or 104 once their history write
// completes), and the name-card checks of senders (106).
#include <chrono>
#include <memory>
#include <utility>

#include "core/core/global_config.h"
#include "core/core/service_id.h"
#include "core/core/service_of.h"
#include "core/core/system_info.h"
#include "core/core/yub_core.h"
#include "extension/json/json_writer.h"
#include "extension/log/log.h"
#include "extension/thread/thread_checker.h"
#include "extension/thread/thread_manager.h"
#include "yub_lib/helper/json_helper.h"
#include "yub_lib/helper/json_member.h"
#include "yub_lib/helper/talk_helper.h"
#include "yub_lib/msglog/msglog_manager.h"
#include "yub_lib/session/session_manager.h"
#include "yub_lib/talk/host_named_message.h"
#include "yub_lib/talk/talk_manager.h"
#include "yub_lib/talk/talk_msg_feature.h"
#include "yub_lib/talk/talk_team_event.h"
#include "yub_lib/talk/talk_type_cell.h"
#include "yub_service/service/msglog/msglog_def.h"
#include "yub_service/service/sync/sync_service_interface.h"
#include "yub_service/service/talk/talk_service.h"
#include "yub_service/service/user/user_info_db.h"
#include "yub_service/service/user/user_service.h"
#include "yub_service/yub_service_core_manager.h"

namespace yub {

namespace {

constexpr uint32_t kTagSenderUInfoTimetag = 14;
constexpr uint32_t kTagFeature = 1002;
constexpr int32_t kMsgTypeNotification = 5;
constexpr int32_t kMsgTypeRobot = 11;
constexpr int32_t kMissedCallId = 101;
// A message-filter call slower than this is logged with its timing.
constexpr int64_t kSlowFilterMicros = 2999;

const base::core::GlobalConfig& Config() { return *base::core::GlobalConfig::GetInstance(); }

std::string StyledMessageJson(const base::core::Property& msg) {
  Json::Value json;
  TalkMsgPropertyToJson(msg, json);
  return base::extension::WriteStyledJson(json);
}

int64_t MonotonicMicros() {
  return std::chrono::duration_cast<std::chrono::microseconds>(
             std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

// The parameter of one message of a batch, its origin read from tag 1002.
service::ReceiveMsgParam BatchParam(const base::core::Property& msg, bool last) {
  service::ReceiveMsgParam param = ReceiveParamFromFeature(msg, /*with_custom=*/false);
  param.is_last = last;
  return param;
}

// Senders whose name card may be stale, with the newest card time seen.
struct SenderCards {
  std::set<std::string> accounts;
  std::map<std::string, uint64_t> timetags;

  void Add(const base::core::Property& msg) {
    if (msg.get_int32(kTalkTagMsgType) == kMsgTypeNotification)
      return;
    const std::string sender = msg.get_string(kTalkTagFromId);
    accounts.insert(sender);
    timetags[sender] = msg.get_uint64(kTagSenderUInfoTimetag);
  }
};

bool IsMissedCall(const base::core::Property& msg) {
  if (msg.get_int32(kTalkTagMsgType) != kMsgTypeNotification)
    return false;
  Json::Value attach;
  if (!ParseJsonString(msg.get_string(kTalkTagAttach), attach) || !attach.isObject())
    return false;
  const Json::Value& id = attach["id"];
  return id.isIntegral() && id.asInt64() == kMissedCallId;
}

// The messages the history did not hold before the write.
std::list<base::core::Property> Unrepeated(const std::list<base::core::Property>& msgs) {
  std::list<base::core::Property> out;
  for (const base::core::Property& msg : msgs)
    if (msg.get_int32(kTalkTagRepeated) != 1)
      out.push_back(msg);
  return out;
}

service::ITalkService* TalkServiceOfCore() {
  return base::core::ServiceOf<service::ITalkService>(service::IYubCore_Get());
}

}  // namespace

// ---------------------------------------------------------------------------
// Filters

bool TalkManager::TeamNotificationFilter(const base::core::Property& msg, bool& is_team_notification) {
  is_team_notification = false;
  if (!team_notification_filter_cb.IsSet() || !IsTeamNotification(msg, msg.get_string(kTalkTagToType)))
    return false;
  is_team_notification = true;
  const std::string id = msg.get_string(kTalkTagClientMsgId);
  YLOG_APP("[api]talk.invoke notification filter start, id:{0}") << id;
  const bool drop = team_notification_filter_cb.Ask(StyledMessageJson(msg));
  if (drop)
    YLOG_APP("[api]talk.invoke notification filter end, id:{0}") << id;
  return drop;
}

bool TalkManager::MessageFilter(const base::core::Property& msg, bool& out) {
  if (!message_filter_cb.IsSet())
    return false;
  const std::string text = StyledMessageJson(msg);
  const int64_t t1 = MonotonicMicros();
  const bool drop = message_filter_cb.Ask(text);
  const int64_t t2 = MonotonicMicros();
  if (t2 - t1 > kSlowFilterMicros)
    YLOG_APP("[api]talk.invoke message filter, id:{0} t1{1} t2:{2} ret:{3} time block:{4}")
        << msg.get_string(kTalkTagClientMsgId) << t1 << t2 << drop << (t2 - t1);
  if (drop)
    out = false;
  return drop;
}

bool TalkManager::FilterDrops(const base::core::Property& msg) {
  // The host could never name it, its sender, its session (a peer or a
  // team) or the members a team notification speaks of: every text it gets
  // is JSON, which cannot carry such an id unchanged. Dropped as a filter
  // drops one, it is settled with the server all the same.
  if (!HostCanNameMessage(msg, msg.get_string(kTalkTagToType), "a received message"))
    return true;
  bool is_team_notification = false;
  bool drop = TeamNotificationFilter(msg, is_team_notification);
  bool kept = true;
  if (!drop && !is_team_notification)
    drop = MessageFilter(msg, kept);
  if (drop && msg.has_tag(kTalkTagTime))
    MsglogManager::GetInstance()->UpdateMsglogExtent(static_cast<int64_t>(msg.get_uint64(kTalkTagTime)));
  return drop;
}

// ---------------------------------------------------------------------------
// Unread decision and delivery of one message

bool TalkManager::NeedCountUnreadNumber(base::core::Property& msg, bool is_sync, bool is_roam, bool& skip) {
  skip = false;
  const bool missed_call = IsMissedCall(msg) && Config().vchat_miss_unread_count_;
  const bool badge = msg.get_int32(kTalkTagPushNeedBadge) == 1;
  const std::string sender = msg.get_string(kTalkTagFromId);
  const std::string uid = CurrentAccount();
  const std::string to_type = msg.get_string(kTalkTagToType);
  if (is_sync || is_roam || missed_call) {
    if ((!badge && !missed_call) || sender == uid)
      return false;
    const std::string session_id = to_type == "0" ? sender : msg.get_string(kTalkTagToAccid);
    if (!SessionManager::GetInstance()->CheckRecentSessionNeedCountUnreadBlock(
            to_type, session_id, static_cast<int64_t>(msg.get_uint64(kTalkTagTime))))
      return false;
    msg.put_int32(kTalkTagLogStatus, service::kMsgLogStatusUnread);
    return true;
  }
  if (!badge)
    return false;
  if (to_type != "0")
    return true;
  if (msg.get_string(kTalkTagFromDeviceId) != base::core::GetLoginDeviceIDEx())
    return true;
  if (sender == uid && msg.get_string(kTalkTagToAccid) == uid && msg.get_int32(kTalkTagMsgType) != kMsgTypeRobot) {
    skip = true;
    YLOG_WAR("Msg sent to myself was received as sending msg.");
    return false;
  }
  return true;
}

bool TalkManager::OnReceiveMsgCb(service::ReceiveMsgParam& param, bool last, bool batch, Json::Value& out,
                                 std::vector<HeldSessionUpdate>* held) {
  if (!param.is_custom) {
    bool skip = false;
    const bool counted = NeedCountUnreadNumber(param.msg, param.is_sync, param.is_roam, skip);
    if (held)
      held->push_back(HeldSessionUpdate{param.msg, counted ? 1 : 0, last});
    else
      SessionManager::GetInstance()->UpdateRecentSession(param.msg, counted ? 1 : 0, last,
                                                         service::kMsgLogStatusUnread);
    if (skip)
      return false;
  }
  Json::Value json;
  TypeCellFollowUp follow_up =
      ITalkTypeCell::GetTalkTypeCell(param.msg.get_int32(kTalkTagMsgType))->MachiningMessage(param, json);
  bool delivered = false;
  if (batch && receive_msgs_cb.IsSet()) {
    out = std::move(json);
    delivered = true;
  } else {
    delivered = receive_msg_cb.Run(GetNoStyledJsonString(json));
  }
  if (follow_up)
    follow_up();
  return delivered;
}

void TalkManager::QueueHeldSessionUpdates(std::vector<HeldSessionUpdate>& held) {
  for (const HeldSessionUpdate& update : held)
    SessionManager::GetInstance()->UpdateRecentSession(update.msg, update.unread_increment, update.notify,
                                                       service::kMsgLogStatusUnread);
  held.clear();
}

// ---------------------------------------------------------------------------
// Single messages

void TalkManager::InvokeReceiveMsgCb(base::core::IAsynCallbackParam* param) {
  DCHECK_ON_THREAD(service::kThreadCore);
  auto* received = static_cast<service::ReceiveMsgParam*>(param);
  if (!received)
    return;
  if (!received->is_custom) {
    if (FilterDrops(received->msg))
      return;
    // Marked read at the server only once its row is committed: a process
    // that dies before is handed it again rather than missing it for good.
    service::MarkReadRelease release = received->hold_mark_read ? received->hold_mark_read() : nullptr;
    MsglogManager::GetInstance()->WriteMsgDBAsync(received->msg, false, std::move(release));
    // A card time of 0 is never newer than a stored one.
    const uint64_t timetag = received->msg.get_uint64(kTagSenderUInfoTimetag);
    if (timetag != 0) {
      const std::string sender = received->msg.get_string(kTalkTagFromId);
      nbase::ThreadManager::PostTask(service::kThreadUInfoIO, ToWeakCallback([this, sender, timetag] {
                                       OnCheckUInfoTimetag(sender, timetag);
                                     }));
    }
  }
  // Taken before the delivery, which may hand the message on.
  const TeamMsgUnreadCount unread = TeamMsgUnreadCount::OfMessage(received->msg);
  Json::Value unused;
  OnReceiveMsgCb(*received, true, false, unused);
  // Also when the host took nothing: the count is the team's news, not the message's.
  unread.Raise();
}

// ---------------------------------------------------------------------------
// Batches of one session

void TalkManager::InvokeReceiveMsgsCb(base::core::IAsynCallbackParam* param) {
  DCHECK_ON_THREAD(service::kThreadCore);
  auto* batch = static_cast<service::ReceiveMsgsParam*>(param);
  if (!batch)
    return;
  const bool mark_after_save = Config().enable_markread_after_save_db_;
  const bool deliver_now = batch->is_offline && !mark_after_save;
  // The batch's messages are this callback's to take: the service reads
  // nothing of them once the callback ran.
  std::list<base::core::Property> kept;
  for (base::core::Property& msg : batch->msgs)
    if (!FilterDrops(msg))
      kept.push_back(std::move(msg));

  Json::Value delivered;  // null until something is appended
  SenderCards senders;
  std::vector<HeldSessionUpdate> held;
  std::string feature_name;
  std::string ids;
  for (auto it = kept.begin(); it != kept.end(); ++it) {
    const bool last = std::next(it) == kept.end();
    feature_name = GetMsgFeatureString(static_cast<MsgFeature>(it->get_int32(kTagFeature)));
    const std::string id = it->get_string(kTalkTagClientMsgId);
    ids += ids.empty() ? id : "," + id;
    if (last)
      YLOG_APP("Receive last {0} msg and update session: {1}") << feature_name << id;
    if (deliver_now) {
      // Its own copy: a message the host did not take stays as it arrived.
      service::ReceiveMsgParam one = BatchParam(*it, last);
      Json::Value json;
      if (OnReceiveMsgCb(one, last, true, json, &held)) {
        if (!json.isNull())
          delivered.append(std::move(json));
        *it = std::move(one.msg);
      }
    }
    senders.Add(*it);
  }
  YLOG_APP("Receive {0} msgs(count:{1}): {2}") << feature_name << kept.size() << ids;

  const MsgFeature feature = batch->is_offline ? kMsgFeatureLeaveMsg : kMsgFeatureRoamMsg;
  // The batch is marked read once its rows are committed; what the filters
  // dropped has no row and goes with them, or at once when nothing is left.
  service::MarkReadRelease release = batch->hold_mark_read ? batch->hold_mark_read() : nullptr;
  if (release && kept.empty()) {
    release(true);
    release = nullptr;
  }
  // Shared, not copied, by the completion and every copy made of it.
  auto arrived = std::make_shared<const std::list<base::core::Property>>(std::move(kept));
  MsglogManager::GetInstance()->WriteMsgsDBAsync(
      *arrived, true, feature,
      [mark_after_save, arrived, release](int32_t res, MsgFeature written_feature,
                                          const std::list<base::core::Property>& written) {
        CallbackSaveMsglogs(mark_after_save, *arrived, release, res, written_feature, written);
      },
      [release] { release.Committing(); });
  QueueHeldSessionUpdates(held);
  if (!deliver_now)
    return;
  receive_msgs_cb.Run(GetNoStyledJsonString(delivered));
  if (!senders.accounts.empty())
    nbase::ThreadManager::PostTask(service::kThreadUInfoIO, ToWeakCallback([this, senders] {
                                     OnCheckUInfosTimetag(senders.accounts, senders.timetags);
                                   }));
}

void TalkManager::InvokeReceiveMsgs(const std::list<base::core::Property>& msgs) {
  DCHECK_ON_THREAD(service::kThreadMsglogIO);
  Json::Value delivered;
  SenderCards senders;
  for (auto it = msgs.begin(); it != msgs.end(); ++it) {
    const bool last = std::next(it) == msgs.end();
    service::ReceiveMsgParam one = BatchParam(*it, last);
    if (last)
      YLOG_APP("Receive last {0} msg and update session: {1}")
          << GetMsgFeatureString(static_cast<MsgFeature>(it->get_int32(kTagFeature)))
          << it->get_string(kTalkTagClientMsgId);
    Json::Value json;
    if (OnReceiveMsgCb(one, last, true, json) && !json.isNull())
      delivered.append(json);
    senders.Add(*it);
  }
  receive_msgs_cb.Run(GetNoStyledJsonString(delivered));
  if (!senders.accounts.empty())
    nbase::ThreadManager::PostTask(service::kThreadUInfoIO, ToWeakCallback([this, senders] {
                                     OnCheckUInfosTimetag(senders.accounts, senders.timetags);
                                   }));
}

void CallbackSaveMsglogs(bool mark_after_save, const std::list<base::core::Property>& arrived,
                         const service::MarkReadRelease& release, int32_t res, int32_t feature,
                         const std::list<base::core::Property>& written) {
  // Stored (or there before): the server may forget the batch now. Not
  // stored: it keeps it and sends it again, and the history may store it then.
  if (release)
    release(res == 200);
  // A batch delivered when it arrived needs nothing more here.
  const bool held_back = feature == kMsgFeatureRoamMsg || mark_after_save;
  if (res == 0) {
    YLOG_APP("###Save msglogs res:{0}, msg:{1}") << res << feature;
    // The host still hears a batch it has not had yet.
    if (held_back && TalkServiceOfCore()) {
      const std::list<base::core::Property> report = Unrepeated(written.empty() ? arrived : written);
      YLOG_ERR("###Report unsaved msgs(count:{0})") << report.size();
      if (!report.empty())
        TalkManager::GetInstance()->InvokeReceiveMsgs(report);
    }
    return;
  }
  if (!TalkServiceOfCore() || written.empty())
    return;
  YLOG_APP("###Save msglogs res:{0}, msg:{1}, count:{2}") << res << feature << written.size();
  service::ISyncService* sync = service::GetSyncService();
  if (res == 200 && feature == kMsgFeatureRoamMsg && sync)
    sync->DelayedResetMsglogTempData(2000);
  else if (feature != kMsgFeatureRoamMsg && !mark_after_save)
    return;
  const std::list<base::core::Property> report = Unrepeated(written);
  YLOG_APP("###Report msgs(count:{0})") << report.size();
  if (!report.empty())
    TalkManager::GetInstance()->InvokeReceiveMsgs(report);
}

// ---------------------------------------------------------------------------
// Name-card freshness (106)

void TalkManager::OnCheckUInfoTimetag(const std::string& account, uint64_t timetag) {
  auto* users = base::core::ServiceOf<service::IUserService>(service::IYubCore_Get());
  if (!users)
    return;
  base::core::Property card;
  if (service::UInfoDB::GetInstance()->QueryUserInfo(account, card) &&
      card.get_uint64(service::kUInfoTagUpdateTime) < timetag)
    users->Invoke_GetUInfo(account, nullptr, nullptr);
}

void TalkManager::OnCheckUInfosTimetag(const std::set<std::string>& accounts,
                                       const std::map<std::string, uint64_t>& timetags) {
  std::list<base::core::Property> cards;
  service::UInfoDB::GetInstance()->QueryUsersInfo(accounts, cards);
  std::set<std::string> stale;
  for (const base::core::Property& card : cards) {
    auto found = timetags.find(card.get_string(service::kUInfoTagAccid));
    if (found != timetags.end() && found->second > card.get_uint64(service::kUInfoTagUpdateTime))
      stale.insert(found->first);
  }
  if (stale.empty())
    return;
  if (auto* users = base::core::ServiceOf<service::IUserService>(service::IYubCore_Get()))
    users->Invoke_GetUInfos(stale, nullptr, nullptr);
}

}  // namespace yub
