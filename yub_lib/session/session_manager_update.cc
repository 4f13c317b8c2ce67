// Recent-session updates from messages and read acknowledgements from
// another device.
#include <json/value.h>

#include <algorithm>

#include "core/core/global_config.h"
#include "extension/log/log.h"
#include "extension/thread/thread_checker.h"
#include "yub_lib/helper/json_member.h"
#include "yub_lib/helper/talk_helper.h"
#include "yub_lib/msglog/msglog_manager.h"
#include "yub_lib/session/session_helper.h"
#include "yub_lib/session/session_manager.h"

namespace yub {

namespace {

constexpr int32_t kMsgTypeNotification = 5;
constexpr int32_t kMsgTypeRobot = 11;

bool IsRecallOrDeleted(int32_t status) { return status == service::kMsgLogStatusDeleted; }

// A robot message whose attachment names this session's account as the robot.
bool IsRobotMessageOf(const base::core::Property& msg, const std::string& session_id) {
  if (msg.get_int32(kTalkTagMsgType) != kMsgTypeRobot)
    return false;
  Json::Value attach;
  if (!JsonParseObject(msg.get_string(kTalkTagAttach), attach))
    return false;
  const Json::Value& robot = attach["robotAccid"];
  return robot.isConvertibleTo(Json::stringValue) && robot.asString() == session_id;
}

bool CountsAsUnread(const base::core::Property& msg, const std::string& type, int32_t unread_increment) {
  if (unread_increment == 0)
    return false;
  if (msg.get_int32(kTalkTagMsgType) != kMsgTypeNotification || type != "1")
    return true;
  return base::core::GlobalConfig::GetInstance()->team_notification_unread_count_;
}

}  // namespace

void SessionManager::UpdateRecentSession(std::shared_ptr<const Json::Value> msg, int32_t unread_increment,
                                         bool notify, int32_t status) {
  if (!msg)
    return;
  // The key the converted message will have: a to_type that cannot be read
  // fails the conversion, and the update then goes with its mark.
  uint32_t type = 0;
  const std::string type_text = JsonAsUInt(JsonMember(*msg, "to_type"), type) ? std::to_string(type) : std::string();
  const std::string key = AssembleSessionListItemId(GetTalkId(*msg), type_text);
  SessionUpdate update{base::core::Property(), std::move(msg), unread_increment, notify, status, unsettled_.Queue(key)};
  update_batch_.Add(std::move(update));
}

void SessionManager::UpdateRecentSession(const base::core::Property& msg, int32_t unread_increment, bool notify,
                                         int32_t status) {
  const std::string key = AssembleSessionListItemId(GetTalkId(msg), msg.get_string(kTalkTagToType));
  update_batch_.Add(SessionUpdate{msg, nullptr, unread_increment, notify, status, unsettled_.Queue(key)});
}

bool SessionManager::TakeMessage(SessionUpdate& update) {
  if (!update.json)
    return true;
  const std::shared_ptr<const Json::Value> json = std::move(update.json);
  if (!TalkMsgJsonStrToProperty(*json, update.msg, false))
    return false;
  // The sending road's conversion leaves the sender out (it is always this
  // account there); a message the host stores may come from anyone, and the
  // sender decides which session it belongs to.
  std::string sender;
  if (JsonAsString(JsonMember(*json, "from_id"), sender) && !sender.empty())
    update.msg.put_string(kTalkTagFromId, sender);
  return true;
}

// The updates of one batch are planned and written in order inside one
// transaction, each seeing what the earlier ones wrote; the cache and the
// total follow only once the transaction has ended, so a batch that is not
// committed leaves the cache as the store is and reports every update as a
// failed write. The cache lock is held from the first fetch to the last cache
// change, as one update held it; the host hears of the updates, in order and
// each with the total it left, after the lock is released, so a host that
// waits in its callback for a thread reading the sessions stalls neither.
void SessionManager::RunUpdateBatch(std::vector<SessionUpdate>& updates) {
  DCHECK_ON_THREAD(kSessionThreadId);
  service::ISessionService* store = Store();
  if (!store)
    return;
  // Converted here, outside the cache lock, not on the thread that queued them.
  updates.erase(std::remove_if(updates.begin(), updates.end(),
                               [](SessionUpdate& update) { return !TakeMessage(update); }),
                updates.end());
  std::vector<SessionReport> reports;
  {
    std::lock_guard<std::recursive_mutex> hold(cache_lock_);
    std::vector<PlannedUpdate> planned;
    std::vector<bool> written;
    planned.reserve(updates.size());
    const bool committed = store->RunInTransaction([&](const std::function<bool()>& open) {
      StagedSessions staged;
      for (const SessionUpdate& update : updates) {
        PlannedUpdate next;
        if (!PlanUpdate(update, staged, next))
          continue;
        const bool ok =
            open() && (next.insert ? store->WriteSessionData(next.record) : store->UpdateSessionData(next.record));
        if (ok)
          staged[next.key] = next.record;
        planned.push_back(std::move(next));
        written.push_back(ok);
      }
    });
    for (size_t i = 0; i < planned.size(); ++i)
      FinishUpdate(planned[i], committed && written[i], reports);
  }
  for (const SessionReport& report : reports)
    InvokeSessionChangeCb(report.code, report.command, report.total, report.record, nullptr);
}

bool SessionManager::PlanUpdate(const SessionUpdate& update, const StagedSessions& staged, PlannedUpdate& out) {
  DCHECK_ON_THREAD(kSessionThreadId);
  const base::core::Property& msg = update.msg;
  const int32_t status = update.status;
  const std::string id = GetTalkId(msg);
  const std::string type = msg.get_string(kTalkTagToType);
  if (id.empty()) {
    YLOG_ERR("Update session uuid empty. accid:{0}, type:{1}, f:{2}, t:{3}")
        << CurrentAccount() << type << msg.get_string(kTalkTagFromId) << msg.get_string(kTalkTagToAccid);
  }
  out.update = &update;
  out.key = AssembleSessionListItemId(id, type);
  service::SessionFields record(id, type);
  auto earlier = staged.find(out.key);
  if (earlier != staged.end()) {
    record = earlier->second;
    out.found = true;
  } else {
    out.found = FetchSessionFields(type, id, record);
  }
  const bool found = out.found;
  if (!record.is_robot_session && IsRobotMessageOf(msg, id))
    record.is_robot_session = true;

  const int64_t time = static_cast<int64_t>(msg.get_uint64(kTalkTagTime));
  const bool recall = IsRecallOrDeleted(status);
  const bool sending = status == service::kMsgLogStatusSending;
  if (found && !recall && !sending && time <= record.last_readed_msg_timetag && time < record.msg_time)
    return false;
  if (!found || recall || sending || time > record.msg_time) {
    record.UpdateSessionData(msg);
    record.last_updated_msg = update.notify;
  } else {
    YLOG_APP("Update recent session encounter incoming msg timetag is older than cached one, it's fine.");
  }

  out.unread_before = record.unread_count;
  const bool counted = !recall && CountsAsUnread(msg, type, update.unread_increment);
  if (counted) {
    ++record.unread_count;
  } else if (recall && base::core::GlobalConfig::GetInstance()->reset_unread_count_when_recall_) {
    const int64_t lowered = static_cast<int64_t>(record.unread_count) + update.unread_increment;
    record.unread_count = lowered < 0 ? 0 : static_cast<uint32_t>(lowered);
  }

  if (found || recall) {
    out.insert = record.id.empty() || record.type.empty();
    if (out.insert) {
      YLOG_WAR(
          "*********Update session, cached uuid/type should not be empty, cached:{0}-{1}, uuid:{2}, id:{3}, "
          "accid:{4}, type:{5}")
          << record.id << record.type << id << msg.get_string(kTalkTagClientMsgId) << CurrentAccount() << type;
      record.id = id;
      record.type = type;
    }
  } else {
    out.insert = true;
    record.id = id;
    record.type = type;
    record.last_readed_msg_timetag = record.msg_time - 1;
  }

  // Only a message that was counted waits for a read acknowledgement; the
  // acknowledgement lowers the count by the messages it covers.
  const std::string sender = msg.get_string(kTalkTagFromId);
  out.waits_for_ack = counted && !sender.empty() && sender != CurrentAccount();
  if (out.waits_for_ack)
    out.unread_time = time;
  out.record = std::move(record);
  return true;
}

void SessionManager::FinishUpdate(const PlannedUpdate& planned, bool stored, std::vector<SessionReport>& reports) {
  DCHECK_ON_THREAD(kSessionThreadId);
  if (stored) {
    service::SessionData& cached = CacheFields(planned.key, planned.record);
    if (planned.waits_for_ack)
      cached.unread_times.Add(planned.unread_time);
    MoveTotal(planned.unread_before, planned.record.unread_count);
  }
  const SessionUpdate& update = *planned.update;
  if (!update.notify)
    return;
  SessionReport report;
  report.record = planned.record;
  report.record.UpdateSessionData(update.msg);
  report.record.last_updated_msg = true;
  report.code = stored ? 200 : 0;
  report.command = !planned.found ? service::kSessionCommandAdd
                                  : (IsRecallOrDeleted(update.status) ? service::kSessionCommandMsgDeleted
                                                                      : service::kSessionCommandUpdate);
  report.total = GetTotalUnreadCounts();
  reports.push_back(std::move(report));
}

void SessionManager::UpdateRecentSessionContent(const base::core::Property& msg) {
  PostTo(kSessionThreadId, [this, msg] {
    if (!Store())
      return;
    const std::string id = GetTalkId(msg);
    const std::string type = msg.get_string(kTalkTagToType);
    if (id.empty()) {
      YLOG_ERR("Update session uuid empty. accid:{0}, type:{1}, f:{2}, t:{3}")
          << CurrentAccount() << type << msg.get_string(kTalkTagFromId) << msg.get_string(kTalkTagToAccid);
    }
    std::lock_guard<std::recursive_mutex> hold(cache_lock_);
    service::SessionFields record;
    if (!FetchSessionFields(type, id, record)) {
      YLOG_APP("DoUpdateRecentSessionContent has no session content yet, session_id:{0}, type:{1}") << id << type;
      return;
    }
    const std::string msg_id = msg.get_string(kTalkTagClientMsgId);
    if (msg_id != record.msg_client_id) {
      YLOG_APP(
          "DoUpdateRecentSessionContent is not last msg yet, session_id:{0}, type:{1}, session_msg_id:{2}, "
          "msg_id:{3}")
          << id << type << record.msg_client_id << msg_id;
      return;
    }
    record.UpdateSessionData(msg);
    record.last_updated_msg = true;
    InvokeSessionChangeCb(200, service::kSessionCommandUpdate, GetTotalUnreadCounts(), record, nullptr);
  });
}

void SessionManager::UpdateRecentSessionMsgStatusAndTime(const std::string& id, int32_t type,
                                                         const std::string& client_msg_id, int32_t status,
                                                         int64_t time) {
  const std::string type_text = std::to_string(type);
  PostTo(kSessionThreadId, [this, id, type_text, client_msg_id, status, time] {
    service::ISessionService* store = Store();
    if (!store)
      return;
    if (!store->UpdateSessionDataMsgStatusAndTime(id, type_text, client_msg_id, status, time)) {
      YLOG_ERR("DoUpdateRecentSessionMsgStatusAndTime not find record, res:{0}, uuid:{1}, type:{2}, mid:{3}")
          << 0 << id << type_text << client_msg_id;
      return;
    }
    std::lock_guard<std::recursive_mutex> hold(cache_lock_);
    const std::string key = AssembleSessionListItemId(id, type_text);
    auto it = cache_.find(key);
    if (it == cache_.end()) {
      YLOG_ERR("DoUpdateRecentSessionMsgStatusAndTime not find record, res:{0}, uuid:{1}, type:{2}, mid:{3}")
          << 200 << id << type_text << client_msg_id;
      return;
    }
    it->second.msg_status = status;
    if (time > 0)
      it->second.msg_time = time;
    if (it->second.id.empty()) {
      YLOG_WAR("Update msg status and time: find session id empty, id:{0}") << key;
      it->second.id = id;
    }
    InvokeSessionChangeCb(200, service::kSessionCommandUpdate, GetTotalUnreadCounts(), it->second, nullptr);
  });
}

void SessionManager::UpdateAckSession(const std::string& type, const std::string& id, int64_t ack_time,
                                      const ChangeCallback& callback) {
  service::SessionFields record;
  bool found = false;
  {
    std::lock_guard<std::recursive_mutex> hold(cache_lock_);
    const std::string key = AssembleSessionListItemId(id, type);
    auto entry = cache_.try_emplace(key, id, type);
    found = !entry.second;
    service::SessionData& cached = entry.first->second;
    if (!cached.unread_times.empty()) {
      const uint32_t covered = cached.unread_times.TakeUpTo(ack_time);
      if (covered > 0) {
        // The history marks the covered messages read by time, in one write.
        MsglogManager::GetInstance()->SetMessagesReadUpToAsync(id, type, ack_time);
        const uint32_t lowered = std::min(covered, cached.unread_count);
        cached.unread_count -= lowered;
        LowerTotal(lowered);
        cached.last_updated_msg = true;
      }
      cached.last_readed_msg_timetag = ack_time;
    } else {
      YLOG_APP(
          "Update ack session without unread msgs. cached:{0}, unread_count:{1}, total_count:{2}, last_time:{3}, "
          "incoming_time:{4}")
          << found << cached.unread_count << GetTotalUnreadCounts() << cached.last_readed_msg_timetag << ack_time;
      if (cached.last_readed_msg_timetag < ack_time) {
        LowerTotal(cached.unread_count);
        cached.unread_count = 0;
        cached.last_readed_msg_timetag = ack_time;
        cached.last_updated_msg = false;
      }
    }
    last_read_.Set(key, cached.last_readed_msg_timetag);
    record = cached.fields();
  }
  if (found)
    InvokeSessionChangeCb(200, service::kSessionCommandUpdate, GetTotalUnreadCounts(), record, callback);
  PostTo(kSessionThreadId, [record, found] {
    service::ISessionService* store = Store();
    if (!store)
      return;
    if (found)
      (void)store->UpdateSessionData(record);
    else
      (void)store->WriteSessionData(record);
  });
}

}  // namespace yub
