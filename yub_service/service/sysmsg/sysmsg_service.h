// The system-message store `sysmsg.db`: a local service (id 43602) that never
// sends. Called on the message-log thread (104) by the system-message
// manager; every operation holds the store's recursive lock.
#ifndef YUB_SERVICE_SERVICE_SYSMSG_SYSMSG_SERVICE_H_
#define YUB_SERVICE_SERVICE_SYSMSG_SYSMSG_SERVICE_H_

#include <list>
#include <vector>

#include "yub_service/db/biz_service_database.h"
#include "yub_service/service/sysmsg/sysmsg_service_interface.h"
#include "yub_service/store_owning_service.h"
#include "yub_service/yub_service_core_manager.h"

namespace yub {
namespace service {

// Joins three roles in one object: the interface callers see, the SQLite connection with its lock,
// and the hooks that say how and on which thread the store is opened.
class SysMsgService : public ISysMsgService, public BizServiceDatabase<SysMsgService>, public StoreOwningService {
 public:
  // Names the database file for the base class and also labels this store in error reports.
  static constexpr char kFileName[] = "sysmsg.db";

  SysMsgService();
  ~SysMsgService() override;

  // The object deletes itself, so it must be created with new and not touched after this call.
  void Release() override { delete this; }
  bool OnLoad() override;
  bool OpenStore() override { return CreateDB(); }
  int64_t StoreThread() const override { return kThreadMsglogIO; }
  // Follows StoreThread, so changing the store's thread moves the backup with it.
  int64_t BackupThread() const override { return StoreThread(); }
  void OnUnLoad() override;
  bool OnBeforCreateDatabase(PretreatmentConfig& config) override;

  bool WriteLog(SysMsgLog& log) override;
  bool WriteLogs(const std::list<SysMsgLog>& logs) override;
  bool SetAllMessagesStatusRead() override;
  bool SetSysMsgStatus(uint64_t id, SysMsgStatus status) override;
  bool IsSysMsgStatus(uint64_t id, SysMsgStatus status) override;
  bool SetSysMsgsStatusByType(SysMsgType type, SysMsgStatus status) override;
  bool DelSysMsgsByType(SysMsgType type) override;
  uint32_t QueryLogs(uint32_t limit, int64_t time_bound, std::vector<SysMsgLog>& out) override;
  uint32_t QueryUnreadSysMsgCount() override;
  bool ClearMsgLog() override;

 private:
  // Returns the SQLite result code for the caller to judge. The caller must hold db_lock();
  // ignore_stored turns a uuid conflict into a skipped row.
  int InsertRow(const SysMsgLog& log, bool ignore_stored);
};

}  // namespace service
}  // namespace yub

#endif  // YUB_SERVICE_SERVICE_SYSMSG_SYSMSG_SERVICE_H_
