/*
 * Decides whether a frame may leave, from `logs_in` and the core's login status; `logs_in` is
 * tested first, so such a frame passes even with a null core.
 */
#include "core/core/send_before_login.h"

#include "core/core/result_code.h"
#include "core/core/yub_core.h"
#include "extension/log/log.h"

namespace base {
namespace core {

int PacketCanbeSend(IYubCore* core, const LinkFrame& frame, bool logs_in) {
  if (logs_in || (core && core->GetLoginStatus() == kLoginStatusLogined))
    return ResultOk;
  YLOG_WAR("Warning: Packet Ignored SID {0} CID {1} Before Being Logined")
      << static_cast<unsigned>(frame.sid) << static_cast<unsigned>(frame.cid);
  return ResultNotLoggedIn;
}

}  // namespace core
}  // namespace base
