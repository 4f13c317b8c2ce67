// What the rest of the library may ask of the message-history store.
#ifndef YUB_SERVICE_SERVICE_MSGLOG_MSGLOG_SERVICE_INTERFACE_H_
#define YUB_SERVICE_SERVICE_MSGLOG_MSGLOG_SERVICE_INTERFACE_H_

#include <functional>
#include <list>
#include <map>
#include <string>
#include <vector>

#include "core/core/property.h"
#include "core/core/service.h"
#include "core/core/service_id.h"
#include "yub_service/service/msglog/msglog_def.h"

namespace yub {
namespace service {

using ImportDBProgressCallback = std::function<void(base::core::IAsynCallbackParam*)>;

// The contract of the message store, addressed by two keys: the local `serial` and the `uuid`.
// Several setters are overloaded on that first argument alone, so its type decides which column is
// matched. The bool results report whether the store accepted the operation, not whether a row was
// changed. Query methods that fill a vector clear it first and return its new size.
class IMsglogService : public base::core::IService {
 public:
  // The constructor passes the same id to the base class, so the two have to change together.
  static constexpr unsigned short kServiceId = base::core::SVID_YUB_MSGLOG;
  IMsglogService() : base::core::IService(base::core::SVID_YUB_MSGLOG) {}

  // Runs `work` (further calls on this store) as one transaction; false when
  // it was not committed (its commit failed, or SQLite ended it early, after
  // which the work's writes are refused): nothing of the work is then stored,
  // and the store has reported it.
  virtual bool RunInTransaction(const std::function<void()>& work) {
    // This default opens no transaction: it runs the work and reports success, and writes made
    // before a failing step stay stored. A store that keeps the promise above has to override it.
    work();
    return true;
  }

  // Writes, updates and deletions.
  virtual bool WriteLog(MsgLog& log) = 0;
  virtual bool UpdateLog(const std::string& uuid, MsgLog& log) = 0;
  virtual bool WriteLogs(std::list<MsgLog>& logs, bool filter) = 0;
  virtual bool FilterRepeatedLogs(std::list<base::core::Property>& msgs) = 0;
  virtual bool UpdateMsglogExtent(int64_t time) = 0;
  // Writes whatever status it is given, even over a deleted message. The overload by uuid leaves
  // deleted messages as they are.
  virtual bool SetMsglogStatus(int64_t serial, int32_t status) = 0;
  virtual bool SetMsglogSubStatus(int64_t serial, int32_t sub_status) = 0;
  virtual bool SetMsglogStatus(int64_t serial, int32_t status, int32_t sub_status) = 0;
  virtual bool SetMsglogBody(int64_t serial, const std::string& body) = 0;
  virtual bool SetMsglogBodyByUUID(const std::string& uuid, const std::string& body) = 0;
  virtual bool QueryLogBySerial(int64_t serial, MsgLog& out) = 0;
  // Also finds messages marked deleted, so a caller that shows the result must check msg_status.
  // On false, `out` is left unchanged.
  virtual bool QueryLogByUUID(const std::string& uuid, MsgLog& out) = 0;
  virtual bool SetMsglogUUID(int64_t serial, const std::string& uuid, int32_t status) = 0;
  virtual bool SetMessagesRead(const std::string& session_id, const std::string& session_type) = 0;
  // The session's unread messages not later than `time` become read.
  virtual bool SetMessagesReadUpTo(const std::string& session_id, const std::string& session_type, int64_t time) = 0;
  // Marks the session's messages and keeps their rows, whereas the call by session type below
  // removes rows for good.
  virtual bool SetMessagesDeleted(const std::string& session_id, const std::string& session_type) = 0;
  virtual bool SetAllMessageDeletedBySessionType(const std::string& session_type) = 0;
  virtual bool SetAllMessageDeleted() = 0;
  virtual bool SetAllMessageRead() = 0;
  // Both times are exclusive, and a `to_time` below `from_time` is refused with false.
  virtual bool DeleteMessagesByTime(const std::string& session_id, const std::string& session_type,
                                    uint64_t from_time, uint64_t to_time) = 0;
  virtual bool SetMsglogTime(const std::string& uuid, int64_t time) = 0;
  // True also when the message is already deleted and the status was therefore not written.
  virtual bool SetMsglogStatus(const std::string& uuid, int32_t status) = 0;
  virtual bool BatchSetMsglogStatus(const std::list<std::string>& uuids, int32_t status) = 0;
  virtual bool SetMsglogSubStatus(const std::string& uuid, int32_t sub_status) = 0;
  virtual bool SetMsglogLocalExt(const std::string& uuid, const std::string& local_ext) = 0;
  virtual bool SetMsglogBody(const std::string& uuid, const std::string& body) = 0;
  virtual bool SetMsglogParam(const std::string& uuid, const std::string& param) = 0;
  virtual bool SetMsglogAttach(const std::string& uuid, const std::string& attach) = 0;
  // Maps each message's uuid to its new setting. The entries are stored together or, if one fails,
  // not at all.
  virtual bool BatchSetMsglogSetting(const std::map<std::string, std::string>& settings) = 0;
  // A `time` below 1 keeps the stored time. `session_id` and `session_type` are results, set only
  // when `want_session` is true and the message exists, so a caller should clear them beforehand.
  virtual bool UpdateMsglogStatusAndTime(const std::string& uuid, int32_t status, int64_t server_msg_id,
                                         int64_t time, bool want_session, std::string& session_id,
                                         std::string& session_type) = 0;
  // Queries.
  virtual size_t QueryLogs(const QueryMsglogParams& params, std::vector<MsgLog>& out) = 0;
  // Picks one of the two searches that follow: by text when `search_content` is set, by message
  // type when it is empty. An unknown range returns no messages.
  virtual size_t QueryLogsByOptions(const QueryMsglogOptionsRequestParam& params, std::vector<MsgLog>& out) = 0;
  virtual size_t QueryLogsByMsgLogContent(const QueryMsglogOptionsRequestParam& params, bool one_session,
                                          std::vector<MsgLog>& out) = 0;
  virtual size_t QueryLogsByMsgLogContentType(const QueryMsglogOptionsRequestParam& params, bool one_session,
                                              std::vector<MsgLog>& out) = 0;
  // An empty `session_id` asks for the newest message across the whole store.
  virtual bool QueryLastMessage(const std::string& session_id, const std::string& session_type, MsgLog& out) = 0;
  // Sessions without a last message are left out, so `out` may be shorter than `sessions`. Match
  // the items by their session id, not by position.
  virtual size_t GetLastMessageList(const std::list<QueryLastMsgParams>& sessions, std::vector<MsgItem>& out,
                                    int32_t excluded_type) = 0;
  virtual int32_t QueryUnreadMsgCount(const std::string& session_id, const std::string& session_type,
                                      int64_t read_time) = 0;
  virtual bool ClearMsgLog() = 0;
  // Times, receipts, export and import.
  virtual int64_t GetLastMessageTime() = 0;
  virtual void SetTemperaryLastMessageTime(uint64_t time) = 0;
  virtual int64_t GetTemperaryLastMessageTime() = 0;
  virtual bool ExportDB(const std::string& path) = 0;
  virtual bool ImportDB(const std::string& path, const ImportDBProgressCallback& progress, ImportDBResCode& code,
                        bool clear_deleted) = 0;
  virtual bool SaveMsglogReadData(const std::list<MsglogReceiptData>& data) = 0;
  virtual bool QueryMsglogReadData(std::list<MsglogReceiptData>& out) = 0;
};

}  // namespace service
}  // namespace yub

#endif  // YUB_SERVICE_SERVICE_MSGLOG_MSGLOG_SERVICE_INTERFACE_H_
