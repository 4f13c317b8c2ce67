#ifndef YUB_SERVICE_SERVICE_USER_SYNC_TIMETAGS_H_
#define YUB_SERVICE_SERVICE_USER_SYNC_TIMETAGS_H_

#include <cstdint>

#include "yub_service/service/sync/sync_service_interface.h"

namespace base {
namespace core {
class IYubDoc;
}
}  // namespace base

namespace yub {
namespace service {

// The incremental-sync time tags the post-login sync request sends: decimal
// texts under the tag numbered like the sync item, in the item "timetag_item"
// of the core document's data set "timetag". The sync service owns (opens)
// that data set; these read and write it for the services whose pushes move
// an item forward, also while no sync service is registered.
class SyncTimetags {
 public:
  // 0 when never set (or no document is loaded).
  static uint64_t Get(base::core::IYubDoc& doc, SyncItem item);
  static void Set(base::core::IYubDoc& doc, SyncItem item, uint64_t timetag);
};

}  // namespace service
}  // namespace yub

#endif  // YUB_SERVICE_SERVICE_USER_SYNC_TIMETAGS_H_
