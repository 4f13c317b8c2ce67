/*
 * Fetches a service from the core by its id and casts it to the interface asked for; a registered
 * service that does not implement that interface gives null as well.
 */
#include "yub_lib/msglog/msglog_service_lookup.h"

#include "core/core/service_id.h"

namespace yub {

service::IMsglogService* GetMsglogService(const std::shared_ptr<base::core::IYubCore>& core) {
  return core ? dynamic_cast<service::IMsglogService*>(core->GetService(base::core::SVID_YUB_MSGLOG)) : nullptr;
}

service::IHistoryQueryService* GetHistoryService(const std::shared_ptr<base::core::IYubCore>& core,
                                                 unsigned short service_id) {
  return core ? dynamic_cast<service::IHistoryQueryService*>(core->GetService(service_id)) : nullptr;
}

}  // namespace yub
