#ifndef YUB_LIB_LOGIN_LOGIN_CALLBACK_H_
#define YUB_LIB_LOGIN_LOGIN_CALLBACK_H_

#include "core/core/core_callback_param.h"

namespace yub {

// The relogin policy. Every function runs on the core thread (2).

// The auth service's report of each login step: bookkeeping, connect
// retries, and the host's login or relogin text.
void LoginCallback(base::core::IAsynCallbackParam* param);
// Schedules the next connect retry; false once they are used up.
bool CheckRetryNeed();
void DoRelogin(bool manual, bool relogin_flag, bool force_default);
void ReloginHelper(bool relogin_flag, bool force_default);
void DoReloginAfterLogout(bool relogin_flag, bool force_default);

}  // namespace yub

#endif  // YUB_LIB_LOGIN_LOGIN_CALLBACK_H_
