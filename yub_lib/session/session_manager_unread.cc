// Marking sessions read, recounts, the top flag and the extension text.
#include "core/core/service_of.h"
#include "extension/log/log.h"
#include "extension/thread/thread_checker.h"
#include "yub_lib/helper/talk_helper.h"
#include "yub_lib/session/session_helper.h"
#include "yub_lib/session/session_manager.h"
#include "yub_service/service/msglog/msglog_service_interface.h"

namespace yub {

void SessionManager::SendSessionAck(const service::SessionFields& session) {
  SessionTalkHooks hooks = talk_hooks();
  if (hooks.set_session_ack)
    hooks.set_session_ack(service::SessionData(session));
  else
    YLOG_WAR("[session] no talk road: read ack of {0}#{1} not sent") << session.id << session.type;
}

// Steps 3 to 6 of marking one session read; true when the store took it.
bool SessionManager::ResetOne(service::ISessionService* store, service::SessionFields record, bool send_ack,
                              const ChangeCallback& callback) {
  DCHECK_ON_THREAD(kSessionThreadId);
  const uint32_t old_count = record.unread_count;
  const bool ok = store->ResetSessionDataUnreadCount(record.id, record.type);
  if (ok) {
    LowerTotal(old_count);
    record.unread_count = 0;
    record.msg_status = service::kMsgLogStatusRead;
    record.last_readed_msg_timetag = record.msg_time;
    std::lock_guard<std::recursive_mutex> hold(cache_lock_);
    CacheFields(AssembleSessionListItemId(record.id, record.type), record).unread_times.Clear();
  }
  // The server hears of the read also when the local write failed: another
  // device must not keep showing the messages as unread.
  if (old_count > 0 && send_ack)
    SendSessionAck(record);
  InvokeSessionChangeCb(ok ? 200 : 0, service::kSessionCommandUpdate, GetTotalUnreadCounts(), record, callback);
  return ok;
}

void SessionManager::ResetRecentSessionUnreadCounts(const std::string& type, const std::string& id, bool send_ack,
                                                    const ChangeCallback& callback) {
  auto report_failure = [this, type, id, callback] {
    if (callback)
      InvokeSessionChangeCb(0, service::kSessionCommandUpdate, GetTotalUnreadCounts(), service::SessionData(id, type),
                            callback);
  };
  PostTo(
      kSessionThreadId,
      [this, type, id, send_ack, callback, report_failure] {
        service::ISessionService* store = Store();
        if (!store) {
          report_failure();
          return;
        }
        service::SessionFields record(id, type);
        {
          std::lock_guard<std::recursive_mutex> hold(cache_lock_);
          auto it = cache_.find(AssembleSessionListItemId(id, type));
          if (it != cache_.end())
            record = it->second.fields();
        }
        (void)ResetOne(store, record, send_ack, callback);
      },
      report_failure);
}

void SessionManager::ResetAllRecentSessionUnreadCounts(bool send_ack, const ChangeCallback& callback) {
  auto report_failure = [this, callback] {
    if (callback)
      InvokeSessionChangeCb(0, service::kSessionCommandUpdate, GetTotalUnreadCounts(), service::SessionData(),
                            callback);
  };
  PostTo(
      kSessionThreadId,
      [this, send_ack, callback, report_failure] {
        service::ISessionService* store = Store();
        if (!store) {
          report_failure();
          return;
        }
        std::lock_guard<std::recursive_mutex> hold(cache_lock_);
        if (cache_.empty()) {
          // Nothing to mark, but a host that asked still hears back once.
          if (callback)
            InvokeSessionChangeCb(200, service::kSessionCommandUpdate, GetTotalUnreadCounts(),
                                  service::SessionData(), callback);
          return;
        }
        // ResetOne changes the cache: it works through a copy of the fields.
        std::vector<service::SessionFields> sessions;
        sessions.reserve(cache_.size());
        for (const auto& entry : cache_)
          sessions.push_back(entry.second.fields());
        for (const service::SessionFields& session : sessions)
          (void)ResetOne(store, session, send_ack, callback);
      },
      report_failure);
}

void SessionManager::UpdateUnreadCounts(const std::string& id, const std::string& type, int32_t count) {
  PostTo(kSessionThreadId, [this, id, type, count] {
    auto core = service::IYubCore_Get();
    service::ISessionService* store = Store();
    service::IMsglogService* history = base::core::ServiceOf<service::IMsglogService>(core);
    if (!store || !history)
      return;
    service::MsgLog last;
    if (!history->QueryLastMessage(id, type, last)) {
      last = service::MsgLog();
      last.msg_content_type = service::kSessionNoLastMsgType;
    }
    base::core::Property msg;
    MsgLogToProperty(last, msg);
    const uint32_t new_count = count < 0 ? 0 : static_cast<uint32_t>(count);
    service::SessionFields record(id, type);
    std::lock_guard<std::recursive_mutex> hold(cache_lock_);
    auto it = cache_.find(AssembleSessionListItemId(id, type));
    if (it != cache_.end()) {
      record = it->second.fields();
      const uint32_t old_count = record.unread_count;
      record.unread_count = new_count;
      record.last_updated_msg = true;
      record.UpdateSessionData(msg);
      (void)store->UpdateSessionData(record);
      it->second.fields() = record;
      MoveTotal(old_count, new_count);
    }
    InvokeSessionChangeCb(200, service::kSessionCommandUpdate, GetTotalUnreadCounts(), record, nullptr);
  });
}

void SessionManager::ChangeSessionFlag(const std::string& type, const std::string& id, const ChangeCallback& callback,
                                       const std::function<bool(service::ISessionService*)>& write,
                                       const std::function<void(service::SessionData&)>& apply) {
  auto report_failure = [this, type, id, callback] {
    if (callback)
      InvokeSessionChangeCb(0, service::kSessionCommandUpdate, GetTotalUnreadCounts(), service::SessionData(id, type),
                            callback);
  };
  PostTo(
      kSessionThreadId,
      [this, type, id, callback, write, apply, report_failure] {
        service::ISessionService* store = Store();
        if (!store) {
          report_failure();
          return;
        }
        const bool ok = write(store);
        service::SessionFields record(id, type);
        if (ok) {
          std::lock_guard<std::recursive_mutex> hold(cache_lock_);
          auto it = cache_.find(AssembleSessionListItemId(id, type));
          if (it != cache_.end()) {
            apply(it->second);
            record = it->second.fields();
          }
        }
        InvokeSessionChangeCb(ok ? 200 : 0, service::kSessionCommandUpdate, GetTotalUnreadCounts(), record, callback);
      },
      report_failure);
}

void SessionManager::SetSessionTop(const std::string& type, const std::string& id, bool top,
                                   const ChangeCallback& callback) {
  ChangeSessionFlag(
      type, id, callback, [=](service::ISessionService* store) { return store->SetSessionTop(type, id, top); },
      [top](service::SessionData& record) { record.placed_on_top = top; });
}

void SessionManager::SetSessionExtendData(const std::string& type, const std::string& id, const std::string& data,
                                          const ChangeCallback& callback) {
  ChangeSessionFlag(
      type, id, callback,
      [=](service::ISessionService* store) { return store->SetSessionExtendData(type, id, data); },
      [data](service::SessionData& record) { record.extend_data = data; });
}

}  // namespace yub
