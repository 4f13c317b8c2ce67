// The message-history store `msg.db`: a local service (id 43601) that never
// sends. Called from several threads (104 by the history manager, 2 by sync,
// 61000 by the history backup); every operation but the two single reads
// named below holds the store's recursive lock for its whole run.
#ifndef YUB_SERVICE_SERVICE_MSGLOG_MSGLOG_SERVICE_H_
#define YUB_SERVICE_SERVICE_MSGLOG_MSGLOG_SERVICE_H_

#include <atomic>
#include <functional>
#include <list>
#include <optional>
#include <string>
#include <vector>

#include "yub_service/db/biz_service_database.h"
#include "yub_service/service/msglog/msglog_service_interface.h"
#include "yub_service/store_owning_service.h"
#include "yub_service/yub_service_core_manager.h"

namespace yub {
namespace service {

class BoundStatement;

class MsglogService : public IMsglogService, public BizServiceDatabase<MsglogService>, public StoreOwningService {
 public:
  static constexpr char kFileName[] = "msg.db";

  // Accounts of a team's members whose team nickname equals `nick`; the
  // team store answers it once it exists. Unset, nobody matches by nickname.
  using TeamNickLookup = std::function<std::list<std::string>(const std::string& team_id, const std::string& nick)>;

  MsglogService();
  ~MsglogService() override;

  void Release() override { delete this; }
  bool OnLoad() override;
  bool OpenStore() override { return CreateDB(); }
  int64_t StoreThread() const override { return kThreadMsglogIO; }
  int64_t BackupThread() const override { return StoreThread(); }
  void OnUnLoad() override;

  bool OnBeforCreateDatabase(PretreatmentConfig& config) override;
  void OnNoVersionToBaseVersion() override;

  void SetTeamNickLookup(TeamNickLookup lookup);

  bool RunInTransaction(const std::function<void()>& work) override;
  bool WriteLog(MsgLog& log) override;
  bool UpdateLog(const std::string& uuid, MsgLog& log) override;
  bool WriteLogs(std::list<MsgLog>& logs, bool filter) override;
  bool FilterRepeatedLogs(std::list<base::core::Property>& msgs) override;
  bool UpdateMsglogExtent(int64_t time) override;
  bool SetMsglogStatus(int64_t serial, int32_t status) override;
  bool SetMsglogSubStatus(int64_t serial, int32_t sub_status) override;
  bool SetMsglogStatus(int64_t serial, int32_t status, int32_t sub_status) override;
  bool SetMsglogBody(int64_t serial, const std::string& body) override;
  bool SetMsglogBodyByUUID(const std::string& uuid, const std::string& body) override;
  bool QueryLogBySerial(int64_t serial, MsgLog& out) override;
  bool QueryLogByUUID(const std::string& uuid, MsgLog& out) override;
  bool SetMsglogUUID(int64_t serial, const std::string& uuid, int32_t status) override;
  bool SetMessagesRead(const std::string& session_id, const std::string& session_type) override;
  bool SetMessagesReadUpTo(const std::string& session_id, const std::string& session_type, int64_t time) override;
  bool SetMessagesDeleted(const std::string& session_id, const std::string& session_type) override;
  bool SetAllMessageDeletedBySessionType(const std::string& session_type) override;
  bool SetAllMessageDeleted() override;
  bool SetAllMessageRead() override;
  bool DeleteMessagesByTime(const std::string& session_id, const std::string& session_type, uint64_t from_time,
                            uint64_t to_time) override;
  bool SetMsglogTime(const std::string& uuid, int64_t time) override;
  bool SetMsglogStatus(const std::string& uuid, int32_t status) override;
  bool BatchSetMsglogStatus(const std::list<std::string>& uuids, int32_t status) override;
  bool SetMsglogSubStatus(const std::string& uuid, int32_t sub_status) override;
  bool SetMsglogLocalExt(const std::string& uuid, const std::string& local_ext) override;
  bool SetMsglogBody(const std::string& uuid, const std::string& body) override;
  bool SetMsglogParam(const std::string& uuid, const std::string& param) override;
  bool SetMsglogAttach(const std::string& uuid, const std::string& attach) override;
  bool BatchSetMsglogSetting(const std::map<std::string, std::string>& settings) override;
  bool UpdateMsglogStatusAndTime(const std::string& uuid, int32_t status, int64_t server_msg_id, int64_t time,
                                 bool want_session, std::string& session_id, std::string& session_type) override;

  size_t QueryLogs(const QueryMsglogParams& params, std::vector<MsgLog>& out) override;
  size_t QueryLogsByOptions(const QueryMsglogOptionsRequestParam& params, std::vector<MsgLog>& out) override;
  size_t QueryLogsByMsgLogContent(const QueryMsglogOptionsRequestParam& params, bool one_session,
                                  std::vector<MsgLog>& out) override;
  size_t QueryLogsByMsgLogContentType(const QueryMsglogOptionsRequestParam& params, bool one_session,
                                      std::vector<MsgLog>& out) override;
  bool QueryLastMessage(const std::string& session_id, const std::string& session_type, MsgLog& out) override;
  size_t GetLastMessageList(const std::list<QueryLastMsgParams>& sessions, std::vector<MsgItem>& out,
                            int32_t excluded_type) override;
  // A single read without the lock.
  int32_t QueryUnreadMsgCount(const std::string& session_id, const std::string& session_type,
                              int64_t read_time) override;
  bool ClearMsgLog() override;

  int64_t GetLastMessageTime() override;
  void SetTemperaryLastMessageTime(uint64_t time) override;
  // A single read without the lock.
  int64_t GetTemperaryLastMessageTime() override;
  bool ExportDB(const std::string& path) override;
  bool ImportDB(const std::string& path, const ImportDBProgressCallback& progress, ImportDBResCode& code,
                bool clear_deleted) override;
  bool SaveMsglogReadData(const std::list<MsglogReceiptData>& data) override;
  bool QueryMsglogReadData(std::list<MsglogReceiptData>& out) override;

 private:
  // `kept`: a statement of the same kind of query kept by the caller for its
  // next calls (prepared by the first).
  bool DoQueryLastMessage(const std::string& session_id, const std::string& session_type, MsgLog& out,
                          bool shown_only, int32_t excluded_type, std::optional<BoundStatement>* kept = nullptr);
  int64_t QueryReceiptTime(const std::string& session_id);
  bool WriteExtendTime(const char* type, int64_t time);
  // Imports the page after row id `after` and moves `after` to its end.
  bool ImportPage(int64_t page_size, int64_t& after, ImportDBResCode& code);
  void ReadBack(MsgLog& log);
  // The first row of a bound query of msglog, read back; false when none.
  bool ReadOneLog(BoundStatement& query, MsgLog& out);

  // The writes of one group committed together (RunInTransaction): the row
  // INSERT of WriteLog, prepared by the group's first row and kept until the
  // group ends, and what the group needs to report when it is not committed.
  // Set only while the group's transaction was begun; under the store's lock.
  struct RowInsert;
  struct WriteGroup;
  WriteGroup* group_ = nullptr;
  // True when SQLite ended the group's transaction early (a full disk, an I/O
  // error): a write then would commit alone while the group's earlier writes
  // are gone, so the group's writes are refused from then on.
  bool GroupLost();
  // The statement of `sql` for one write: inside a group the group's own,
  // prepared by its first use and ready again for this one (bind every
  // parameter before its step); outside one, made in `alone` for this write.
  BoundStatement& WriteStatement(const std::string& sql, std::optional<BoundStatement>& alone);
  // A message the group inserted, or refused to insert once it was lost.
  void NoteGroupMessage(const std::string& id);
  // A failed write of the group: keeps its code when it ended the transaction.
  void NoteGroupFailure(int code);
  // A group that was not committed: the storage-full report when its commit
  // met a full disk (a write that ended it early reported its own), and one
  // database-error record naming the messages the group was to store.
  void ReportUncommittedGroup(const WriteGroup& group, int code, bool commit_failed);

  std::atomic<int64_t> last_msg_time_{0};
  TeamNickLookup team_nick_lookup_;
};

}  // namespace service
}  // namespace yub

#endif  // YUB_SERVICE_SERVICE_MSGLOG_MSGLOG_SERVICE_H_
