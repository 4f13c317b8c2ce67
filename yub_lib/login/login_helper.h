#ifndef YUB_LIB_LOGIN_LOGIN_HELPER_H_
#define YUB_LIB_LOGIN_LOGIN_HELPER_H_

#include <functional>
#include <string>

#include "yub_lib/login/login_data.h"

namespace yub {

// Small pieces of the login road that several parts share. No state.
class LoginHelper {
 public:
  virtual ~LoginHelper() = default;
  // Core thread: the start of a logged-in session.
  static void OnLoginOK(bool flag);
  // Any thread: 1 logged in, 2 otherwise.
  static int GetLoginState();
  // Any thread: the account as the library keys it (its data folder, the
  // login request): lower-cased, as a host may write it either way.
  static std::string NormalizeAccount(const std::string& account);
  // Any thread: the logged-in account (as normalised), "" when not logged in.
  // The text is kept for the life of the process, so the pointer stays valid
  // however often the host asks or logs in again.
  static const char* CurrentAccount();
  static bool IsAccountThirdParty(const std::string& account);
  static bool IsYUBId(const std::string& account);
};

// Core thread.
void DoLogout(LogoutType type);
// Any thread: runs DoLogout on the core thread (then `reply` on the caller's).
void LogoutOnCoreThread(LogoutType type);
void LogoutOnCoreThread(LogoutType type, const std::function<void()>& reply);

}  // namespace yub

#endif  // YUB_LIB_LOGIN_LOGIN_HELPER_H_
