// The list queries (composed from the message history on 104) and the query
// of one session.
#include <set>
#include <string>

#include "core/core/service_of.h"
#include "extension/log/log.h"
#include "extension/thread/thread_checker.h"
#include "yub_lib/msglog/msglog_manager.h"
#include "yub_lib/session/session_helper.h"
#include "yub_lib/session/session_manager.h"
#include "yub_service/service/msglog/msglog_service_interface.h"

namespace yub {

namespace {

std::list<service::QueryLastMsgParams> LastMsgParams(const SessionManager::SessionMap& sessions, bool by_read_time,
                                                     const std::set<std::string>& left_out = {}) {
  std::list<service::QueryLastMsgParams> params;
  for (const auto& entry : sessions) {
    if (left_out.count(entry.first))
      continue;
    service::QueryLastMsgParams one;
    one.session_id = entry.second.id;
    one.session_type = entry.second.type;
    one.read_time = by_read_time ? entry.second.last_readed_msg_timetag : entry.second.msg_time;
    params.push_back(std::move(one));
  }
  return params;
}

}  // namespace

void SessionManager::AnswerEmptyList(const ListCallback& callback) {
  if (callback)
    callback(static_cast<int32_t>(GetTotalUnreadCounts()), SessionListToJsonStr(SessionMap(), GetTotalUnreadCounts()),
             std::string());
}

uint32_t SessionManager::ComposeLastMsgToSessionData(const std::vector<service::MsgItem>& items,
                                                     SessionMap& sessions) {
  SessionTalkHooks hooks = talk_hooks();
  uint32_t sum = 0;
  for (const service::MsgItem& item : items) {
    const service::MsgLog& last = item.last_msglog;
    int32_t status = last.msg_status;
    if (status == service::kMsgLogStatusSending && !(hooks.is_msg_sending && hooks.is_msg_sending(last.uuid)))
      status = service::kMsgLogStatusSendFailed;
    service::SessionData& record = sessions[AssembleSessionListItemId(item.session_id, last.to_type)];
    record.msg_client_id = last.uuid;
    record.msg_sender_id = last.from_account;
    record.msg_body = last.msg_body;
    record.msg_attach = last.msg_attach;
    record.msg_type = last.msg_content_type;
    record.msg_status = status;
    record.msg_sub_status = last.msg_sub_status;
    record.msg_time = last.msg_time;
    record.unread_count = item.unread_count < 0 ? 0 : static_cast<uint32_t>(item.unread_count);
    record.type = last.to_type;
    record.unread_times.Clear();
    for (int64_t time : item.unread_times)
      record.unread_times.Add(time);
    sum += record.unread_count;
  }
  return sum;
}

std::string SessionManager::SessionListText(uint32_t total, const SessionMap& sessions) {
  if (!sessions.empty())
    return SessionListToJsonStr(sessions, total);
  std::lock_guard<std::recursive_mutex> hold(cache_lock_);
  return SessionListToJsonStr(cache_, total);
}

void SessionManager::InvokeQueryRecentSessionCb(const ListCallback& callback, uint32_t total,
                                                const SessionMap& sessions) {
  const std::string text = SessionListText(total, sessions);
  if (callback)
    callback(static_cast<int32_t>(total), text, std::string());
}

void SessionManager::QueryLastFewSession(const ListCallback& callback, int32_t limit) {
  PostTo(
      kSessionThreadId,
      [this, callback, limit] {
        service::ISessionService* store = Store();
        if (!store) {
          AnswerEmptyList(callback);
          return;
        }
        std::vector<service::SessionData> rows;
        store->QueryLastFewSessionData(rows, limit);
        SessionMap sessions;
        for (service::SessionData& row : rows) {
          const std::string key = AssembleSessionListItemId(row.id, row.type);
          sessions[key] = std::move(row);
        }
        PostTo(
            kMsglogThreadId, [this, callback, sessions] { DoQueryLastFewSession(callback, sessions); },
            [this, callback] { AnswerEmptyList(callback); });
      },
      [this, callback] { AnswerEmptyList(callback); });
}

void SessionManager::DoQueryLastFewSession(const ListCallback& callback, const SessionMap& sessions) {
  DCHECK_ON_THREAD(kMsglogThreadId);
  service::IMsglogService* history = base::core::ServiceOf<service::IMsglogService>(service::IYubCore_Get());
  if (!history) {
    AnswerEmptyList(callback);
    return;
  }
  std::vector<service::MsgItem> items;
  history->GetLastMessageList(LastMsgParams(sessions, false), items, service::kSessionNoLastMsgType);
  SessionMap composed = sessions;
  const uint32_t total = ComposeLastMsgToSessionData(items, composed);
  InvokeQueryRecentSessionCb(callback, total, composed);
}

void SessionManager::QueryAllRecentSessionAsync(const ListCallback& callback, int32_t excluded_msg_type) {
  PostTo(
      kSessionThreadId,
      [this, callback, excluded_msg_type] {
        if (!Store()) {
          AnswerEmptyList(callback);
          return;
        }
        LoadRecentSession(excluded_msg_type);
        const uint64_t since = unsettled_.Now();
        PostTo(
            kMsglogThreadId,
            [this, callback, excluded_msg_type, since] { DoQueryAllRecentSession(callback, excluded_msg_type, since); },
            [this, callback] { AnswerEmptyList(callback); });
      },
      [this, callback] { AnswerEmptyList(callback); });
}

void SessionManager::DoQueryAllRecentSession(const ListCallback& callback, int32_t excluded_msg_type,
                                             uint64_t since) {
  DCHECK_ON_THREAD(kMsglogThreadId);
  service::IMsglogService* history = base::core::ServiceOf<service::IMsglogService>(service::IYubCore_Get());
  if (!history) {
    AnswerEmptyList(callback);
    return;
  }
  // The list text is built under the cache lock; the host hears it after the
  // lock is released, so a host that blocks in its callback stalls no session
  // task.
  // The history store's lock is taken before the cache lock, the one order
  // of the two: history tasks may read the sessions while they hold the
  // store's lock (the unread checks of a batch write read only LastReadTimes,
  // whose lock is never held while another is taken); the other order could
  // deadlock.
  std::string text;
  uint32_t total = 0;
  bool write_back = false;
  (void)history->RunInTransaction([&] {
    std::lock_guard<std::recursive_mutex> hold(cache_lock_);
    if (cache_.empty()) {
      total = GetTotalUnreadCounts();
      text = SessionListText(total, cache_);
    } else {
      total = ComposeAllRecentSession(history, excluded_msg_type, since, text, write_back);
    }
  });
  if (callback)
    callback(static_cast<int32_t>(total), text, std::string());
  if (write_back)
    PostTo(kSessionThreadId, [this] { SaveRecentSession(); });
}

// The history is asked about the settled sessions only; an unsettled one
// (UnsettledSessions) is taken as cached, and its cached unread count goes
// into the total, so that the total stays the sum the later updates of that
// session move. The total is set once, at the end: readers never see a
// partial sum.
uint32_t SessionManager::ComposeAllRecentSession(service::IMsglogService* history, int32_t excluded_msg_type,
                                                 uint64_t since, std::string& text, bool& write_back) {
  DCHECK_ON_THREAD(kMsglogThreadId);
  const std::set<std::string> unsettled = unsettled_.Among(cache_, since);
  std::vector<service::MsgItem> items;
  history->GetLastMessageList(LastMsgParams(cache_, true, unsettled), items, excluded_msg_type);
  bool into_cache = true;
  write_back = true;
  if (excluded_msg_type != service::kSessionNoLastMsgType) {
    if (items.size() != cache_.size() - unsettled.size()) {
      into_cache = false;
      write_back = false;
    } else {
      for (const service::MsgItem& item : items) {
        auto it = cache_.find(AssembleSessionListItemId(item.session_id, item.last_msglog.to_type));
        if (it == cache_.end() || it->second.msg_client_id != item.last_msglog.uuid) {
          into_cache = false;
          break;
        }
      }
    }
  }
  SessionMap separate;
  SessionMap& target = into_cache ? cache_ : separate;
  uint32_t total = ComposeLastMsgToSessionData(items, target);
  for (const std::string& key : unsettled) {
    const service::SessionData& cached = cache_[key];
    if (!into_cache)
      separate[key] = cached;
    total += cached.unread_count;
  }
  if (into_cache)
    last_read_.Reset(cache_);  // composing may have added sessions
  total_unread_ = total;
  text = SessionListText(total, target);
  return total;
}

void SessionManager::SaveRecentSession() {
  DCHECK_ON_THREAD(kSessionThreadId);
  service::ISessionService* store = Store();
  if (!store)
    return;
  std::lock_guard<std::recursive_mutex> hold(cache_lock_);
  (void)store->UpdateSessionData(cache_);
}

void SessionManager::QuerySessionDataById(const std::string& id, const std::string& type,
                                          const SessionCallback& callback) {
  auto answer = [id, type, callback] {
    service::SessionData record;
    service::ISessionService* store = Store();
    const bool found = store && store->QuerySessionDataById(id, type, record);
    if (callback)
      callback(found ? 200 : 0, found ? SingleSessionDataToJsonStr(record) : NullSessionJsonStr());
  };
  PostTo(kSessionThreadId, answer, [callback] {
    if (callback)
      callback(0, NullSessionJsonStr());
  });
}

}  // namespace yub
