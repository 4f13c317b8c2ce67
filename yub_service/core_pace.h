// The IM library's core thread's pace (core/core/core_pace.h): texts, custom
// notifications, requests of the request mechanism and answers kept until
// after a call take their tickets here. A text or a custom notification
// keeps its ticket until it is answered: while the link is logged in, host
// threads go at the pace at which the server reads them. A request keeps its
// ticket only until its task has run: a server may hold a query's answer on
// purpose for as long as its time-out, and a host asking more than the link
// has serials is refused at once (416) rather than held until answers come.
#ifndef YUB_SERVICE_CORE_PACE_H_
#define YUB_SERVICE_CORE_PACE_H_

#include "core/core/core_pace.h"

namespace yub {
namespace service {

using base::core::CorePace;

// Never destroyed: host threads may call while the process ends.
CorePace& ImCorePace();

}  // namespace service
}  // namespace yub

#endif  // YUB_SERVICE_CORE_PACE_H_
