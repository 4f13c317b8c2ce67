#ifndef YUB_LIB_MSGLOG_MSGLOG_SERVICE_LOOKUP_H_
#define YUB_LIB_MSGLOG_MSGLOG_SERVICE_LOOKUP_H_

#include <memory>

#include "core/core/yub_core.h"
#include "yub_service/service/msglog/msglog_service_interface.h"
#include "yub_service/service/talk/history_query_service.h"

namespace yub {

// The services the history manager works through, found on `core`; null
// when there is no core or the service is not registered (before login).
service::IMsglogService* GetMsglogService(const std::shared_ptr<base::core::IYubCore>& core);
service::IHistoryQueryService* GetHistoryService(const std::shared_ptr<base::core::IYubCore>& core,
                                                 unsigned short service_id);

}  // namespace yub

#endif  // YUB_LIB_MSGLOG_MSGLOG_SERVICE_LOOKUP_H_
