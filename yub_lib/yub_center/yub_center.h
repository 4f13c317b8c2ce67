#ifndef YUB_LIB_YUB_CENTER_YUB_CENTER_H_
#define YUB_LIB_YUB_CENTER_YUB_CENTER_H_

namespace yub {

// Ties core 0's services to the library's managers: the login callbacks before
// login, every notification callback after each successful login, and the
// first fetches of a login. Pre-login loading runs on the host's thread at
// start-up and on the core thread after a logout; the rest on the core thread.
class YubCenter {
 public:
  virtual ~YubCenter() = default;

  static void LoadPreLoginServices();
  static void LaunchYubCenter();
  static void InitServiceCallbacks();
  static void InitUserFileDocuments();
  static void InvokeGetYubInfo(bool skip);
};

// Forgets what the managers kept of the user who logs out (every logout but
// the one before a relogin); runs on the logout's thread.
void InitYub();

}  // namespace yub

#endif  // YUB_LIB_YUB_CENTER_YUB_CENTER_H_
