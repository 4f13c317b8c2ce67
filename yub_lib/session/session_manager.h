// The recent-session manager: the cache of the logged-in user's sessions,
// their total unread count, and every change written through the session
// store (43603) and reported to the host.
// Public methods may be called from any thread; posted work runs on the
// session thread (105), where consecutive message updates share one
// transaction (SessionUpdateBatch), the list queries finish on the message-log thread
// (104), UpdateAckSession and the synchronous reads run on the caller's thread.
#ifndef YUB_LIB_SESSION_SESSION_MANAGER_H_
#define YUB_LIB_SESSION_SESSION_MANAGER_H_

#include <json/value.h>

#include <atomic>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "core/core/property.h"
#include "extension/callback/weak_callback.h"
#include "extension/memory/singleton.h"
#include "yub_lib/msglog/msglog_session_follow_up.h"
#include "yub_lib/session/last_read_times.h"
#include "yub_lib/session/session_talk_hooks.h"
#include "yub_lib/session/session_update_batch.h"
#include "yub_lib/session/unsettled_sessions.h"
#include "yub_service/callback_slot.h"
#include "yub_service/service/msglog/msglog_def.h"
#include "yub_service/service/msglog/msglog_service_interface.h"
#include "yub_service/service/session/session_def.h"
#include "yub_service/service/session/session_service_interface.h"
#include "yub_service/yub_service_core_manager.h"

namespace yub {

constexpr int64_t kSessionThreadId = service::kThreadSessionIO;

class SessionManager : public nbase::SupportWeakCallback, public nbase::Singleton<SessionManager, true> {
 public:
  using SessionMap = std::map<std::string, service::SessionData>;
  // (code, session JSON, total unread count, extension)
  using ChangeCallback = std::function<void(int32_t, const std::string&, int32_t, const std::string&)>;
  // (total unread count, session list JSON, extension)
  using ListCallback = std::function<void(int32_t, const std::string&, const std::string&)>;
  // (code, session JSON)
  using SessionCallback = std::function<void(int32_t, const std::string&)>;
  // The host's registered change function: (code, session JSON, total).
  using HostChangeCallback = CallbackSlot<int32_t, const std::string&, int32_t>;
  using BadgeFunction = std::function<int()>;

  SessionManager();
  ~SessionManager() override;

  // Empties the cache and the total (every logout but the one before a relogin).
  void Init();

  // Registrations of the C interface; they survive Init.
  void SetHostChangeCallback(HostChangeCallback::Function callback);
  void SetBadgeCallback(BadgeFunction badge);
  void SetTalkHooks(SessionTalkHooks hooks);
  // Most message updates one transaction takes (benchmarks compare 1, one
  // commit per update, with the default).
  void SetUpdateBatchLimit(size_t limit) { update_batch_.set_limit(limit); }
  // The history manager's view of this manager (MsglogManager::SetSessionFollowUp).
  static std::shared_ptr<MsglogSessionFollowUp> MakeMsglogFollowUp();

  // Queries.
  void QueryLastFewSession(const ListCallback& callback, int32_t limit);
  void QueryAllRecentSessionAsync(const ListCallback& callback, int32_t excluded_msg_type);
  void QuerySessionDataById(const std::string& id, const std::string& type, const SessionCallback& callback);

  // Deletions (the server is asked to delete its copy too).
  void DeleteRecentSession(const std::string& type, const std::string& id, const ChangeCallback& callback);
  void DeleteAllRecentSession(const ChangeCallback& callback);
  void DeleteAllRecentSessionByType(const std::string& type, const ChangeCallback& callback);

  // Updates from messages; reported to the registered host callback.
  // `status` is the message's MsgLogStatus: 4 sent, 1 received or stored,
  // 3 the session's new last message after a recall or deletion.
  // A message given as JSON is converted on 105; one that cannot be
  // converted changes nothing.
  void UpdateRecentSession(std::shared_ptr<const Json::Value> msg, int32_t unread_increment, bool notify,
                           int32_t status);
  void UpdateRecentSession(const base::core::Property& msg, int32_t unread_increment, bool notify, int32_t status);
  void UpdateRecentSessionContent(const base::core::Property& msg);
  void UpdateRecentSessionMsgStatusAndTime(const std::string& id, int32_t type, const std::string& client_msg_id,
                                           int32_t status, int64_t time);
  void SetSessionMsgDeleted(const std::string& type, const std::string& id);
  void SetAllSessionMsgDeleted();
  void SetAllSessionMsgDeletedByType(const std::string& type);
  void ClearRecentSession(const std::string& id, const std::string& type);

  // Unread counts, read acknowledgements, top flag, extension text.
  void ResetRecentSessionUnreadCounts(const std::string& type, const std::string& id, bool send_ack,
                                      const ChangeCallback& callback);
  void ResetAllRecentSessionUnreadCounts(bool send_ack, const ChangeCallback& callback);
  void UpdateUnreadCounts(const std::string& id, const std::string& type, int32_t count);
  void UpdateAckSession(const std::string& type, const std::string& id, int64_t ack_time,
                        const ChangeCallback& callback);
  void SetSessionTop(const std::string& type, const std::string& id, bool top, const ChangeCallback& callback);
  void SetSessionExtendData(const std::string& type, const std::string& id, const std::string& data,
                            const ChangeCallback& callback);

  // Synchronous reads on the caller's thread.
  uint32_t GetTotalUnreadCounts() const { return total_unread_.load(); }
  // The badge callback's answer, -1 without one.
  int GetBadgeCount();
  bool ValidateBadgeCount();
  bool FetchSessionData(const std::string& type, const std::string& id, service::SessionData& out);
  bool GetLastReadMsgTimestamp(const std::string& type, const std::string& id, int64_t& out);
  bool QuerySessionUnreadCounts(const std::string& type, const std::string& id, int32_t& out);
  bool IsSessionLastMsg(const std::string& id, int32_t type, const std::string& client_msg_id);
  // True when a received message of this time counts as unread. Never waits
  // for the cache lock (see LastReadTimes).
  bool CheckRecentSessionNeedCountUnreadBlock(const std::string& type, const std::string& id, int64_t msg_time);

 private:
  // Runs `task` on `thread`; when that thread does not run, `dropped` runs at
  // once on the caller's thread so a waiting host still hears back.
  void PostTo(int64_t thread, std::function<void()> task, std::function<void()> dropped = nullptr);
  // Core 0's session store, or null.
  static service::ISessionService* Store();
  SessionTalkHooks talk_hooks();

  void InvokeSessionChangeCb(int32_t code, service::SessionCommand command, uint32_t total,
                             const service::SessionFields& record, const ChangeCallback& callback);
  void LoadRecentSession(int32_t excluded_msg_type);
  // Moves the total by the change of one session's unread count, never below 0.
  void MoveTotal(uint32_t before, uint32_t after);
  void LowerTotal(uint32_t amount);
  void SendSessionAck(const service::SessionFields& session);
  // Runs `read` on the cached record under the cache lock (the cache is
  // loaded first); false, and `read` not run, when the session is not cached.
  // Readers take the fields they need here instead of copying the record,
  // whose unread list may be long.
  bool ReadCached(const std::string& type, const std::string& id,
                  const std::function<void(const service::SessionData&)>& read);
  // FetchSessionData without the unread list.
  bool FetchSessionFields(const std::string& type, const std::string& id, service::SessionFields& out);
  // Under the cache lock: writes a session's fields into its cache entry
  // (made when missing), keeping the entry's unread list.
  service::SessionData& CacheFields(const std::string& key, const service::SessionFields& fields);
  void AskServerToDelete(const std::list<base::core::Property>& sessions);
  std::list<base::core::Property> CachedSessionsOfType(const std::string* type);

  // What earlier updates of a batch wrote, by cache key.
  using StagedSessions = std::map<std::string, service::SessionFields>;
  // One message update of a batch: what it stores and how it reports. It
  // carries only its own unread time, never the session's unread times: the
  // cache lock is held from planning to caching, so the cached times are the
  // ones the update was planned on and the time is added to them in place.
  struct PlannedUpdate {
    const SessionUpdate* update = nullptr;
    std::string key;
    bool found = false;
    bool insert = false;
    uint32_t unread_before = 0;
    service::SessionFields record;  // as written, cached and reported
    bool waits_for_ack = false;      // the message joins the unread times
    int64_t unread_time = 0;
  };
  // A change to report to the registered host callback.
  struct SessionReport {
    int32_t code = 0;
    service::SessionCommand command = service::kSessionCommandUpdate;
    uint32_t total = 0;
    service::SessionFields record;
  };
  void RunUpdateBatch(std::vector<SessionUpdate>& updates);
  // Converts an update given as JSON into its Property; false when it cannot
  // be converted (the update is then dropped).
  static bool TakeMessage(SessionUpdate& update);
  // False when the message changes nothing (older than what was read).
  // `staged` holds what earlier updates of the batch wrote.
  bool PlanUpdate(const SessionUpdate& update, const StagedSessions& staged, PlannedUpdate& out);
  // Caches one update (when stored) after its batch ended, under the cache
  // lock, and adds its report when it has one.
  void FinishUpdate(const PlannedUpdate& planned, bool stored, std::vector<SessionReport>& reports);
  bool ResetOne(service::ISessionService* store, service::SessionFields record, bool send_ack,
                const ChangeCallback& callback);
  void DoQueryLastFewSession(const ListCallback& callback, const SessionMap& sessions);
  // `since`: the point the query began at (UnsettledSessions).
  void DoQueryAllRecentSession(const ListCallback& callback, int32_t excluded_msg_type, uint64_t since);
  uint32_t ComposeLastMsgToSessionData(const std::vector<service::MsgItem>& items, SessionMap& sessions);
  std::string SessionListText(uint32_t total, const SessionMap& sessions);
  // Runs under the cache lock.
  uint32_t ComposeAllRecentSession(service::IMsglogService* history, int32_t excluded_msg_type, uint64_t since,
                                   std::string& text, bool& write_back);
  void InvokeQueryRecentSessionCb(const ListCallback& callback, uint32_t total, const SessionMap& sessions);
  void SaveRecentSession();
  void AnswerEmptyList(const ListCallback& callback);
  void ChangeSessionFlag(const std::string& type, const std::string& id, const ChangeCallback& callback,
                         const std::function<bool(service::ISessionService*)>& write,
                         const std::function<void(service::SessionData&)>& apply);

  std::recursive_mutex cache_lock_;
  SessionMap cache_;
  // The last-read times of cache_, changed with it under cache_lock_.
  LastReadTimes last_read_;
  UnsettledSessions unsettled_;
  std::atomic<uint32_t> total_unread_{0};
  std::atomic<bool> loaded_{false};
  HostChangeCallback host_change_;
  std::mutex hooks_lock_;
  std::shared_ptr<const BadgeFunction> badge_;
  SessionTalkHooks talk_hooks_;
  SessionUpdateBatch update_batch_;
};

}  // namespace yub

#endif  // YUB_LIB_SESSION_SESSION_MANAGER_H_
