#ifndef CORE_CORE_SEND_BEFORE_LOGIN_H_
#define CORE_CORE_SEND_BEFORE_LOGIN_H_

#include "core/core/link_frame.h"
#include "zorvane_export.h"

namespace base {
namespace core {

class IYubCore;

// The rule both libraries hand their cores as the may-this-be-sent callback,
// and the core's own when it was given none: a logged-in core sends anything;
// before login only a frame that `logs_in` may go (each library says which:
// every frame of the IM library's auth service, a room's login and exit).
// Answers 200, or 20001 with a log line naming the refused frame. `core` may
// be null (not logged in). Any thread.
ZORVANE_EXPORT int PacketCanbeSend(IYubCore* core, const LinkFrame& frame, bool logs_in);

}  // namespace core
}  // namespace base

#endif  // CORE_CORE_SEND_BEFORE_LOGIN_H_
