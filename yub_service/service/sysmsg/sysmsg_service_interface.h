// What the system-message manager may ask of the system-message store.
#ifndef YUB_SERVICE_SERVICE_SYSMSG_SYSMSG_SERVICE_INTERFACE_H_
#define YUB_SERVICE_SERVICE_SYSMSG_SYSMSG_SERVICE_INTERFACE_H_

#include <cstdint>
#include <list>
#include <vector>

#include "core/core/service.h"
#include "core/core/service_id.h"
#include "yub_service/service/sysmsg/sysmsg_def.h"

namespace yub {
namespace service {

class ISysMsgService : public base::core::IService {
 public:
  static constexpr unsigned short kServiceId = base::core::SVID_YUB_SYSMSG;
  ISysMsgService() : base::core::IService(base::core::SVID_YUB_SYSMSG) {}

  // Inserts one row; on success the record's serial is the new row id.
  virtual bool WriteLog(SysMsgLog& log) = 0;
  // Inserts all in one transaction, skipping ids already stored.
  virtual bool WriteLogs(const std::list<SysMsgLog>& logs) = 0;
  virtual bool SetAllMessagesStatusRead() = 0;
  virtual bool SetSysMsgStatus(uint64_t id, SysMsgStatus status) = 0;
  virtual bool IsSysMsgStatus(uint64_t id, SysMsgStatus status) = 0;
  virtual bool SetSysMsgsStatusByType(SysMsgType type, SysMsgStatus status) = 0;
  virtual bool DelSysMsgsByType(SysMsgType type) = 0;
  // One page, newest first, deleted rows left out; a bound of 0 means none.
  virtual uint32_t QueryLogs(uint32_t limit, int64_t time_bound, std::vector<SysMsgLog>& out) = 0;
  virtual uint32_t QueryUnreadSysMsgCount() = 0;
  virtual bool ClearMsgLog() = 0;
};

}  // namespace service
}  // namespace yub

#endif  // YUB_SERVICE_SERVICE_SYSMSG_SYSMSG_SERVICE_INTERFACE_H_
