// The message-history manager: the one way the talk, team and session
// managers and the C interface reach the local history. Invoke methods may be
// called from any thread; local work runs on the message-log thread (104)
// and calls back there; server-side queries call back on the core thread.
#ifndef YUB_LIB_MSGLOG_MSGLOG_MANAGER_H_
#define YUB_LIB_MSGLOG_MSGLOG_MANAGER_H_

#include <json/value.h>

#include <cstdint>
#include <functional>
#include <list>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "core/core/property.h"
#include "extension/callback/weak_callback.h"
#include "extension/memory/singleton.h"
#include "yub_lib/helper/talk_helper.h"
#include "yub_lib/msglog/msglog_backup.h"
#include "yub_lib/msglog/msglog_session_follow_up.h"
#include "yub_lib/msglog/msglog_write_batch.h"
#include "yub_service/service/msglog/msglog_def.h"
#include "yub_service/service/msglog/msglog_service_interface.h"
#include "yub_service/service/notify/held_mark_reads.h"
#include "yub_service/service/talk/history_query_service.h"
#include "yub_service/yub_service_core_manager.h"

namespace yub {

// The thread the history work runs on.
constexpr int64_t kMsglogThreadId = service::kThreadMsglogIO;

class MsglogManager : public nbase::SupportWeakCallback, public nbase::Singleton<MsglogManager, true> {
 public:
  // (code, client message id, extension)
  using MsgResultCallback = std::function<void(int32_t, const std::string&, const std::string&)>;
  // (code, feature, messages with their repeat marks)
  using WriteMsgsCallback = std::function<void(int32_t, MsgFeature, const std::list<base::core::Property>&)>;
  // (code, client message id, message JSON, extension)
  using QuerySingleCallback =
      std::function<void(int32_t, const std::string&, const std::string&, const std::string&)>;
  using InnerQueryCallback = std::function<void(int32_t, const service::MsgLog&)>;
  using QueryResultCallback = service::QueryMsglogResultCallback;
  // (code, session id, session type text, extension)
  using SessionResultCallback =
      std::function<void(int32_t, const std::string&, const std::string&, const std::string&)>;
  // (code, text)
  using PlainResultCallback = std::function<void(int32_t, const std::string&)>;
  using ServerResultCallback = std::function<void(int32_t)>;

  MsglogManager() = default;
  ~MsglogManager() override = default;

  // Installed by the recent-session manager; null restores the default.
  void SetSessionFollowUp(std::shared_ptr<MsglogSessionFollowUp> follow_up);
  std::shared_ptr<MsglogSessionFollowUp> session_follow_up() { return follow_up(); }

  // Local writes and status updates.
  void WriteMsgDBAsync(const base::core::Property& msg, bool sent_by_self);
  // The same for a received message whose mark-read `held` holds: freed, once
  // the write's batch has ended, to send when the history holds the message's
  // row (written and committed, or there before under its client id), else
  // to drop; told when that batch's commit begins. Empty: nobody is told.
  void WriteMsgDBAsync(const base::core::Property& msg, bool sent_by_self, service::MarkReadRelease held);
  void WriteMsgDBAsync(const Json::Value& msg, bool sent_by_self);
  // The same, sharing the caller's read-only message instead of copying it;
  // its row is made on 104.
  void WriteMsgDBAsync(std::shared_ptr<const Json::Value> msg, bool sent_by_self);
  void WriteDBOnlyAsync(const std::string& session_id, int32_t session_type, const std::string& client_msg_id,
                        const std::string& msg_json, const MsgResultCallback& callback);
  // `begun`, when given, runs on 104 as the commit that writes them begins
  // (that of a batch whose mark-read is held, say).
  void WriteMsgsDBAsync(const std::list<base::core::Property>& msgs, bool filter, MsgFeature feature,
                        const WriteMsgsCallback& callback, std::function<void()> begun = nullptr);
  // The same, taking the caller's list instead of copying it.
  void WriteMsgsDBAsync(std::list<base::core::Property>&& msgs, bool filter, MsgFeature feature,
                        const WriteMsgsCallback& callback, std::function<void()> begun = nullptr);
  void SetMsglogStatusAsync(const std::string& client_msg_id, int32_t status, const MsgResultCallback& callback);
  void SetMsglogSubStatusAsync(const std::string& client_msg_id, int32_t sub_status,
                               const MsgResultCallback& callback);
  void SetMsglogTimeAsync(const std::string& client_msg_id, int64_t time, const MsgResultCallback& callback);
  void SetMsglogAttachAsync(const std::string& client_msg_id, const std::string& attach,
                            const MsgResultCallback& callback);
  void SetMsglogLocalExtAsync(const std::string& client_msg_id, const std::string& local_ext,
                              const MsgResultCallback& callback);
  void UpdateMsglogStatusAndTime(const std::string& client_msg_id, int32_t status, int64_t server_msg_id,
                                 int64_t time, bool was_last_msg, const MsgResultCallback& callback);
  void BatchSetMsglogSetting(const std::map<std::string, std::string>& settings, const MsgResultCallback& callback);
  void UpdateMsglogExtent(int64_t time);

  // Local queries.
  void QueryLogByMsgIDAsync(const std::string& client_msg_id, const QuerySingleCallback& callback);
  void InnerQueryLogByMsgIDAsync(const std::string& client_msg_id, const InnerQueryCallback& callback);
  void QueryLogsAsync(const service::QueryMsglogParams& params, const std::string& json_ext,
                      const QueryResultCallback& callback);
  void QueryMsglogsByOptionsAsync(service::MsgLogQueryRange range, const std::string& ids_json, int32_t limit,
                                  int64_t from_time, int64_t end_time, const std::string& end_client_msg_id,
                                  bool reverse, service::MsgLogContentType msg_type, const std::string& search,
                                  const std::string& json_ext, const QueryResultCallback& callback);
  void QueryMsglogsByOptionsAsync(int32_t session_type, const std::string& session_id, int32_t limit,
                                  int64_t from_time, int64_t end_time, const std::string& end_client_msg_id,
                                  bool reverse, const std::list<service::MsgLogContentType>& msg_types,
                                  const std::string& json_ext, const QueryResultCallback& callback);

  // Server-side queries; the answer comes on the core thread.
  void QueryMsglogsOnlineAsync(const std::string& session_id, const std::string& session_type, uint32_t limit,
                               int64_t from_time, int64_t end_time, int64_t end_msg_id, bool reverse,
                               bool save_to_local, const std::string& json_ext, const QueryResultCallback& callback);
  void QueryMsglogsByKeywordOnlineAsync(const std::string& session_id, const std::string& keyword,
                                        const std::string& session_type, uint32_t limit, int64_t from_time,
                                        int64_t end_time, bool reverse, const std::string& json_ext,
                                        const QueryResultCallback& callback);

  // Read marking, deletion, export and import.
  void BatchSetMsglogStatusReadAsync(const std::string& session_id, const std::string& session_type,
                                     const SessionResultCallback& callback);
  // A read acknowledgement: the session's unread messages up to `time` become read.
  void SetMessagesReadUpToAsync(const std::string& session_id, const std::string& session_type, int64_t time);
  void BatchReadAllMsglogsAsync(const PlainResultCallback& callback);
  void BatchDeleteMsglogsAsync(const std::string& session_id, const std::string& session_type,
                               const SessionResultCallback& callback);
  void BatchDeleteAllMsglogsBySessionTypeAsync(bool delete_sessions, const std::string& session_type,
                                               const SessionResultCallback& callback);
  void BatchDeleteAllMsglogsAsync(bool delete_sessions, const PlainResultCallback& callback);
  void BatchDeleteMsglogByTimeAsync(const std::string& session_id, const std::string& session_type,
                                    uint64_t time1, uint64_t time2, const PlainResultCallback& callback);
  void ExportDBAsync(const std::string& path, const PlainResultCallback& callback);
  // `progress` hears (imported, total) after each page.
  using ImportProgressCallback = std::function<void(int64_t, int64_t)>;
  void ImportDBAsync(const std::string& path, const PlainResultCallback& callback,
                     const ImportProgressCallback& progress);
  void InvokeDeleteHistoryAndRaomAsync(const std::string& session_id, int32_t delete_roam,
                                       const ServerResultCallback& callback);

  // History backup to remote storage. All four run on the caller's thread;
  // the runs themselves on the data-migration thread. Installs the
  // object-storage operator once; false without core or service.
  bool InitDataMigrateServic();
  // True when the run started (false before login or while one runs).
  bool ExportBackupToRemote(const MsglogBackupExportRequest& request);
  bool ImportBackupFromRemote(const MsglogBackupImportRequest& request);
  void CancelCurrenttBackupTask();

  // Runs `work` on 104 with the store, or with null when there is none.
  void PostWithService(std::function<void(service::IMsglogService*)> work);
  // The local query-result JSON: {"count", "source":0, "content"}.
  static std::string BuildLocalQueryResult(std::vector<service::MsgLog>& logs);

 private:
  bool PostToMsglogThread(std::function<void()> task);
  bool PostUnsealed(std::function<void()> task);
  std::shared_ptr<MsglogSessionFollowUp> follow_up();
  void ReportLocalQuery(std::vector<service::MsgLog>& logs, const std::string& session_id,
                        const std::string& session_type, const QueryResultCallback& callback);
  void RunOptionQuery(const service::QueryMsglogOptionsRequestParam& params, const QueryResultCallback& callback);
  void CallbackQueryMsglogsOnline(service::QueryMsglogOnlineParam& reply);

  // The send road's row writes and status updates and the received batches'
  // rows, committed together.
  MsglogWriteBatch write_batch_{[this](std::function<void()> task) { PostUnsealed(std::move(task)); }};
  std::mutex follow_up_lock_;
  std::shared_ptr<MsglogSessionFollowUp> follow_up_;
};

}  // namespace yub

#endif  // YUB_LIB_MSGLOG_MSGLOG_MANAGER_H_
