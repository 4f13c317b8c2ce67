// The orders in which received lists are handed on: messages by their time
// (tag 7), system messages and recall notices by theirs (tag 0), broadcasts by
// theirs (tag 4); numbers read as unsigned 64-bit. Use them with a stable
// sort (std::list::sort is one) so equal times keep their arrival order.
// Pure functions; any thread.
#ifndef YUB_SERVICE_SERVICE_TALK_TALK_MSG_ORDER_H_
#define YUB_SERVICE_SERVICE_TALK_TALK_MSG_ORDER_H_

#include "core/core/property.h"

namespace yub {
namespace service {

bool MsgsCompare(const base::core::Property& a, const base::core::Property& b);
bool SysMsgsCompare(const base::core::Property& a, const base::core::Property& b);
bool BroadcastMsgsCompare(const base::core::Property& a, const base::core::Property& b);

}  // namespace service
}  // namespace yub

#endif  // YUB_SERVICE_SERVICE_TALK_TALK_MSG_ORDER_H_
