#include "yub_lib/session/session_manager.h"

#include <utility>

#include "core/core/service_id.h"
#include "core/core/service_of.h"
#include "extension/log/log.h"
#include "extension/thread/thread_manager.h"
#include "yub_lib/session/session_helper.h"

namespace yub {

SessionManager::SessionManager()
    : update_batch_(
          [this](std::function<void()> task) {
            return nbase::ThreadManager::PostTask(kSessionThreadId, ToWeakCallback(std::move(task)));
          },
          [this](std::vector<SessionUpdate>& updates) { RunUpdateBatch(updates); }) {
  Init();
}

SessionManager::~SessionManager() = default;

void SessionManager::Init() {
  // The flag and the cache change together under the cache lock: a session
  // task that holds the lock and reloads the cache must not leave the flag
  // saying "loaded" over a cache this reset then empties, or every later
  // update would insert a row that is already stored.
  std::lock_guard<std::recursive_mutex> hold(cache_lock_);
  loaded_ = false;
  total_unread_ = 0;
  cache_.clear();
  last_read_.Clear();
  unsettled_.Forget();
}

void SessionManager::SetHostChangeCallback(HostChangeCallback::Function callback) {
  host_change_.Set(std::move(callback));
}

void SessionManager::SetBadgeCallback(BadgeFunction badge) {
  std::shared_ptr<const BadgeFunction> next;
  if (badge)
    next = std::make_shared<const BadgeFunction>(std::move(badge));
  std::lock_guard<std::mutex> hold(hooks_lock_);
  badge_ = std::move(next);
}

void SessionManager::SetTalkHooks(SessionTalkHooks hooks) {
  std::lock_guard<std::mutex> hold(hooks_lock_);
  talk_hooks_ = std::move(hooks);
}

SessionTalkHooks SessionManager::talk_hooks() {
  std::lock_guard<std::mutex> hold(hooks_lock_);
  return talk_hooks_;
}

void SessionManager::PostTo(int64_t thread, std::function<void()> task, std::function<void()> dropped) {
  // Message updates queued so far run before this task, later ones after it.
  if (thread == kSessionThreadId)
    update_batch_.Seal();
  if (!nbase::ThreadManager::PostTask(thread, ToWeakCallback(std::move(task))) && dropped)
    dropped();
}

service::ISessionService* SessionManager::Store() {
  return base::core::ServiceOf<service::ISessionService>(service::IYubCore_Get());
}

// ---------------------------------------------------------------------------
// Reports and the total

void SessionManager::InvokeSessionChangeCb(int32_t code, service::SessionCommand command, uint32_t total,
                                           const service::SessionFields& record, const ChangeCallback& callback) {
  // Nobody listens (a host without a session callback): no text to build.
  if (!callback && !host_change_.IsSet())
    return;
  const std::string text = RecentSessionDataToJsonStr(command, record);
  if (callback) {
    YLOG_APP("[api]session.invoke session changed cb({0}), cmd:{1}") << code << static_cast<int>(command);
    callback(code, text, static_cast<int32_t>(GetTotalUnreadCounts()), std::string());
    return;
  }
  host_change_.Run(code, text, static_cast<int32_t>(total));
}

void SessionManager::LowerTotal(uint32_t amount) {
  uint32_t current = total_unread_.load();
  while (!total_unread_.compare_exchange_weak(current, current > amount ? current - amount : 0)) {
  }
}

void SessionManager::MoveTotal(uint32_t before, uint32_t after) {
  if (after >= before)
    total_unread_ += after - before;
  else
    LowerTotal(before - after);
}

// ---------------------------------------------------------------------------
// The cache

void SessionManager::LoadRecentSession(int32_t excluded_msg_type) {
  std::lock_guard<std::recursive_mutex> hold(cache_lock_);
  if (loaded_)
    return;
  service::ISessionService* store = Store();
  if (!store)
    return;
  std::vector<service::SessionData> rows;
  store->QueryAllSessionData(rows, excluded_msg_type);
  for (service::SessionData& row : rows) {
    const std::string key = AssembleSessionListItemId(row.id, row.type);
    cache_[key] = std::move(row);
  }
  last_read_.Reset(cache_);
  loaded_ = true;
}

bool SessionManager::ReadCached(const std::string& type, const std::string& id,
                                const std::function<void(const service::SessionData&)>& read) {
  if (!loaded_)
    LoadRecentSession(service::kSessionNoLastMsgType);
  std::lock_guard<std::recursive_mutex> hold(cache_lock_);
  auto it = cache_.find(AssembleSessionListItemId(id, type));
  if (it == cache_.end())
    return false;
  read(it->second);
  return true;
}

service::SessionData& SessionManager::CacheFields(const std::string& key, const service::SessionFields& fields) {
  service::SessionData& cached = cache_[key];
  cached.fields() = fields;
  last_read_.Set(key, cached.last_readed_msg_timetag);
  return cached;
}

bool SessionManager::FetchSessionData(const std::string& type, const std::string& id, service::SessionData& out) {
  return ReadCached(type, id, [&out](const service::SessionData& cached) { out = cached; });
}

bool SessionManager::FetchSessionFields(const std::string& type, const std::string& id,
                                        service::SessionFields& out) {
  return ReadCached(type, id, [&out](const service::SessionData& cached) { out = cached.fields(); });
}

bool SessionManager::GetLastReadMsgTimestamp(const std::string& type, const std::string& id, int64_t& out) {
  return ReadCached(type, id, [&out](const service::SessionData& cached) { out = cached.last_readed_msg_timetag; });
}

bool SessionManager::QuerySessionUnreadCounts(const std::string& type, const std::string& id, int32_t& out) {
  return ReadCached(type, id,
                    [&out](const service::SessionData& cached) { out = static_cast<int32_t>(cached.unread_count); });
}

bool SessionManager::IsSessionLastMsg(const std::string& id, int32_t type, const std::string& client_msg_id) {
  bool last = false;
  return ReadCached(std::to_string(type), id,
                    [&](const service::SessionData& cached) { last = cached.msg_client_id == client_msg_id; }) &&
         last;
}

bool SessionManager::CheckRecentSessionNeedCountUnreadBlock(const std::string& type, const std::string& id,
                                                            int64_t msg_time) {
  return last_read_.NeedCountUnread(AssembleSessionListItemId(id, type), msg_time);
}

int SessionManager::GetBadgeCount() {
  std::shared_ptr<const BadgeFunction> badge;
  {
    std::lock_guard<std::mutex> hold(hooks_lock_);
    badge = badge_;
  }
  return badge ? (*badge)() : -1;
}

bool SessionManager::ValidateBadgeCount() {
  std::lock_guard<std::mutex> hold(hooks_lock_);
  return static_cast<bool>(badge_);
}

// ---------------------------------------------------------------------------
// Deletions

void SessionManager::AskServerToDelete(const std::list<base::core::Property>& sessions) {
  SessionTalkHooks hooks = talk_hooks();
  if (hooks.del_remote_session_list)
    hooks.del_remote_session_list(sessions);
  else
    YLOG_WAR("[session] no talk road: the server keeps its copy of {0} deleted session(s)") << sessions.size();
}

std::list<base::core::Property> SessionManager::CachedSessionsOfType(const std::string* type) {
  std::list<base::core::Property> sessions;
  std::lock_guard<std::recursive_mutex> hold(cache_lock_);
  for (const auto& entry : cache_) {
    if (type && entry.second.type != *type)
      continue;
    base::core::Property session;
    session.put_string(0, entry.second.type);
    session.put_string(1, entry.second.id);
    sessions.push_back(std::move(session));
  }
  return sessions;
}

void SessionManager::DeleteRecentSession(const std::string& type, const std::string& id,
                                         const ChangeCallback& callback) {
  auto report_failure = [this, type, id, callback] {
    if (callback)
      InvokeSessionChangeCb(0, service::kSessionCommandRemove, GetTotalUnreadCounts(),
                            service::SessionData(id, type), callback);
  };
  PostTo(
      kSessionThreadId,
      [this, type, id, callback, report_failure] {
        service::ISessionService* store = Store();
        if (!store) {
          report_failure();
          return;
        }
        const bool ok = store->DeleteRecentSession(id, type);
        service::SessionFields report(id, type);
        if (ok) {
          std::lock_guard<std::recursive_mutex> hold(cache_lock_);
          const std::string key = AssembleSessionListItemId(id, type);
          auto it = cache_.find(key);
          if (it != cache_.end()) {
            report = it->second.fields();
            cache_.erase(it);
            last_read_.Erase(key);
          }
        }
        LowerTotal(report.unread_count);
        report.unread_count = 0;
        InvokeSessionChangeCb(ok ? 200 : 0, service::kSessionCommandRemove, GetTotalUnreadCounts(), report, callback);
      },
      report_failure);
  base::core::Property session;
  session.put_string(0, type);
  session.put_string(1, id);
  AskServerToDelete({session});
}

void SessionManager::DeleteAllRecentSession(const ChangeCallback& callback) {
  std::list<base::core::Property> sessions = CachedSessionsOfType(nullptr);
  auto report = [this, callback](int32_t code) {
    InvokeSessionChangeCb(code, service::kSessionCommandRemoveAll, GetTotalUnreadCounts(), service::SessionData(),
                          callback);
  };
  PostTo(
      kSessionThreadId,
      [this, report] {
        service::ISessionService* store = Store();
        const bool ok = store && store->DeleteAllRecentSession();
        if (ok) {
          std::lock_guard<std::recursive_mutex> hold(cache_lock_);
          cache_.clear();
          last_read_.Clear();
          total_unread_ = 0;
        }
        report(ok ? 200 : 0);
      },
      [report] { report(0); });
  AskServerToDelete(sessions);
}

namespace {

service::SessionCommand ByType(const std::string& type, service::SessionCommand p2p, service::SessionCommand team,
                               service::SessionCommand other) {
  switch (service::SessionTypeValue(type)) {
    case 0:
      return p2p;
    case 1:
      return team;
    default:
      return other;
  }
}

}  // namespace

void SessionManager::DeleteAllRecentSessionByType(const std::string& type, const ChangeCallback& callback) {
  std::list<base::core::Property> sessions = CachedSessionsOfType(&type);
  const service::SessionCommand command = ByType(type, service::kSessionCommandRemoveAllP2P,
                                                 service::kSessionCommandRemoveAllTeam,
                                                 service::kSessionCommandRemoveAllSuperTeam);
  auto report = [this, callback, command](int32_t code) {
    InvokeSessionChangeCb(code, command, GetTotalUnreadCounts(), service::SessionData(), callback);
  };
  PostTo(
      kSessionThreadId,
      [this, type, report] {
        service::ISessionService* store = Store();
        const bool ok = store && store->DeleteAllRecentSessionByType(type);
        if (ok) {
          std::lock_guard<std::recursive_mutex> hold(cache_lock_);
          for (auto it = cache_.begin(); it != cache_.end();) {
            if (it->second.type == type) {
              LowerTotal(it->second.unread_count);
              last_read_.Erase(it->first);
              it = cache_.erase(it);
            } else {
              ++it;
            }
          }
        }
        report(ok ? 200 : 0);
      },
      [report] { report(0); });
  AskServerToDelete(sessions);
}

// ---------------------------------------------------------------------------
// Message-deleted marks and clearing

void SessionManager::SetSessionMsgDeleted(const std::string& type, const std::string& id) {
  PostTo(kSessionThreadId, [this, type, id] {
    service::ISessionService* store = Store();
    if (!store || !store->UpdateSessionDataMsgStatusAndTime(id, type, std::string(), service::kMsgLogStatusDeleted, -1))
      return;
    std::lock_guard<std::recursive_mutex> hold(cache_lock_);
    auto it = cache_.find(AssembleSessionListItemId(id, type));
    if (it == cache_.end())
      return;
    it->second.msg_status = service::kMsgLogStatusDeleted;
    LowerTotal(it->second.unread_count);
    it->second.unread_count = 0;
    InvokeSessionChangeCb(200, service::kSessionCommandMsgDeleted, GetTotalUnreadCounts(), it->second, nullptr);
  });
}

void SessionManager::SetAllSessionMsgDeleted() {
  PostTo(kSessionThreadId, [this] {
    if (!service::IYubCore_Get())
      return;
    service::ISessionService* store = Store();
    const bool ok = store && store->SetAllSessionMsgDeleted();
    if (ok) {
      std::lock_guard<std::recursive_mutex> hold(cache_lock_);
      for (auto& entry : cache_)
        entry.second.msg_status = service::kMsgLogStatusDeleted;
      total_unread_ = 0;
    }
    InvokeSessionChangeCb(ok ? 200 : 0, service::kSessionCommandAllMsgDeleted, GetTotalUnreadCounts(),
                          service::SessionData(), nullptr);
  });
}

void SessionManager::SetAllSessionMsgDeletedByType(const std::string& type) {
  PostTo(kSessionThreadId, [this, type] {
    if (!service::IYubCore_Get())
      return;
    service::ISessionService* store = Store();
    const bool ok = store && store->SetAllSessionMsgDeletedByType(type);
    if (ok) {
      std::lock_guard<std::recursive_mutex> hold(cache_lock_);
      for (auto& entry : cache_) {
        if (entry.second.type != type)
          continue;
        entry.second.msg_status = service::kMsgLogStatusDeleted;
        LowerTotal(entry.second.unread_count);
      }
    }
    InvokeSessionChangeCb(ok ? 200 : 0,
                          ByType(type, service::kSessionCommandAllP2PMsgDeleted,
                                 service::kSessionCommandAllTeamMsgDeleted,
                                 service::kSessionCommandAllSuperTeamMsgDeleted),
                          GetTotalUnreadCounts(), service::SessionData(), nullptr);
  });
}

void SessionManager::ClearRecentSession(const std::string& id, const std::string& type) {
  PostTo(kSessionThreadId, [this, id, type] {
    service::ISessionService* store = Store();
    service::SessionFields record;
    if (!store || !FetchSessionFields(type, id, record) || record.msg_type == service::kSessionNoLastMsgType)
      return;
    record.msg_body.clear();
    record.msg_attach.clear();
    record.msg_client_id.clear();
    record.msg_sender_id.clear();
    record.extend_data.clear();
    record.msg_status = 0;
    record.msg_sub_status = 0;
    record.msg_time = 0;
    const uint32_t unread = record.unread_count;
    record.unread_count = 0;
    record.num_ex = 0;
    record.placed_on_top = false;
    record.last_updated_msg = true;
    const bool ok = store->UpdateSessionData(record);
    if (ok) {
      // The cache follows the stored row, so a later list query does not
      // write the cleared message back.
      std::lock_guard<std::recursive_mutex> hold(cache_lock_);
      CacheFields(AssembleSessionListItemId(id, type), record).unread_times.Clear();
      LowerTotal(unread);
    }
    const std::string text = ClearedSessionDataToJsonStr(record);
    if (!host_change_.Run(ok ? 200 : 0, text, static_cast<int32_t>(GetTotalUnreadCounts())))
      YLOG_APP("Session Change cb Null id {0}") << static_cast<int>(service::kSessionCommandMsgDeleted);
  });
}

}  // namespace yub
