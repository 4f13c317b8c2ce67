// The system-message manager: the stored system messages of the logged-in
// user and their cached unread count. Public methods may be called from any
// thread; the work and every callback run on the message-log thread (104).
#ifndef YUB_LIB_SYSMSG_SYSMSG_MANAGER_H_
#define YUB_LIB_SYSMSG_SYSMSG_MANAGER_H_

#include <atomic>
#include <cstdint>
#include <functional>
#include <list>
#include <string>
#include <vector>

#include "core/core/property.h"
#include "extension/callback/weak_callback.h"
#include "extension/memory/singleton.h"
#include "yub_service/service/sysmsg/sysmsg_def.h"
#include "yub_service/service/sysmsg/sysmsg_service_interface.h"

namespace yub {

class SysMsgManager : public nbase::SupportWeakCallback, public nbase::Singleton<SysMsgManager, true> {
 public:
  // (count returned, result JSON, extension)
  using QueryCallback = std::function<void(int32_t, const std::string&, const std::string&)>;
  // (code, unread count, extension)
  using CountCallback = std::function<void(int32_t, uint32_t, const std::string&)>;
  // (code, message id, unread count, extension)
  using StatusCallback = std::function<void(int32_t, int64_t, uint32_t, const std::string&)>;

  SysMsgManager() = default;
  ~SysMsgManager() override = default;

  // `ignored` values are kept for the callers' shape; the page holds the
  // newest messages strictly older than `time_bound` (0: no bound).
  void QueryLogsAsync(uint32_t limit, int64_t ignored, int64_t time_bound, const QueryCallback& callback);
  void QueryUnreadCounts(const CountCallback& callback);
  // Received system messages; a batch leaves out the types that are not
  // stored. `stored`, when set, hears on the history thread (or, with no
  // such thread, at once) whether the rows are kept: written, or there before.
  void WriteMsgDBAsync(const base::core::Property& msg, std::function<void(bool)> stored = nullptr);
  void WriteMsgsDBAsync(const std::list<base::core::Property>& msgs, std::function<void(bool)> stored = nullptr);
  void SetMsglogStatusAsync(int64_t msg_id, int32_t status, const StatusCallback& callback);
  void BatchSetMsglogsStatusByTypeAsync(int32_t type, int32_t status, const CountCallback& callback);
  void BatchDeleteMsglogsByTypeAsync(int32_t type, const CountCallback& callback);
  void BatchSetMsglogStatusReadAsync(const CountCallback& callback);
  void BatchDeleteMsglogsAsync(const CountCallback& callback);

  // The cached unread count; never below 0. Meant for tasks on 104, safe anywhere.
  uint32_t AddUnreadCount();
  uint32_t DecreaseUnreadCount();
  void ClearUnreadCount() { unread_count_ = 0; }
  void SetUnreadCount(uint32_t count) { unread_count_ = count; }
  uint32_t GetUnreadCount() const { return unread_count_.load(); }

  // Types a received system message of which is not stored.
  static bool IsStoredType(int32_t type);
  // The query result JSON of a page.
  std::string BuildQueryResult(const std::vector<service::SysMsgLog>& logs) const;
  static service::SysMsgLog RecordFromProperty(const base::core::Property& msg);

 private:
  // Runs `work` on 104 with the store (null without one); when 104 does not
  // run, `dropped` answers on the caller's thread.
  void PostWithStore(std::function<void(service::ISysMsgService*)> work, std::function<void()> dropped);
  // A batch operation that answers (code, count): `refresh` reloads the count
  // from the store after success, otherwise it becomes 0.
  void RunBatch(std::function<bool(service::ISysMsgService*)> call, bool refresh, const CountCallback& callback);

  std::atomic<uint32_t> unread_count_{0};
};

}  // namespace yub

#endif  // YUB_LIB_SYSMSG_SYSMSG_MANAGER_H_
