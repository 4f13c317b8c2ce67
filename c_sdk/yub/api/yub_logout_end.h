#ifndef C_SDK_YUB_API_YUB_LOGOUT_END_H_
#define C_SDK_YUB_API_YUB_LOGOUT_END_H_

// cleanup2's wait for the account to be out before it cleans up. The logout
// it asks for answers it through an answer of its own, never through a host's
// logout callback. cleanup2 asks for it behind its closed door, so no other
// clean-up can begin meanwhile and only that answer ends the wait.

#include <condition_variable>
#include <memory>
#include <mutex>

#include "c_sdk/common/yub_api_library.h"
#include "yub_lib/api/yub_auth_provider.h"

namespace yub {
namespace capi {
inline namespace YUB_CAPI_LIBRARY_NAMESPACE {

class LogoutEnd {
 public:
  // A wait that begins, before its logout is asked for.
  static std::shared_ptr<LogoutEnd> Begin();
  // The answer to give the logout: it ends the wait.
  static YubAuthProvider::Notice AnswerFor(const std::shared_ptr<LogoutEnd>& end);

  // Returns once the account is out.
  void Wait();

 private:
  void Signal();

  std::mutex lock_;
  std::condition_variable changed_;
  bool ended_ = false;
};

}  // namespace YUB_CAPI_LIBRARY_NAMESPACE
}  // namespace capi
}  // namespace yub

#endif  // C_SDK_YUB_API_YUB_LOGOUT_END_H_
