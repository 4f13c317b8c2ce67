/*
 * Blocks the calling thread until a logout has answered: Begin makes the shared state, the
 * callback from AnswerFor sets its flag, and Wait returns once the flag is set, even if the answer
 * came first.
 */
#include "c_sdk/yub/api/yub_logout_end.h"

#include <string>

#include "c_sdk/common/yub_api_log.h"

namespace yub {
namespace capi {
inline namespace YUB_CAPI_LIBRARY_NAMESPACE {

std::shared_ptr<LogoutEnd> LogoutEnd::Begin() { return std::make_shared<LogoutEnd>(); }

YubAuthProvider::Notice LogoutEnd::AnswerFor(const std::shared_ptr<LogoutEnd>& end) {
  // The captured shared_ptr keeps the mutex and condition alive for as long as the callback
  // exists.
  return [end](const std::string&) {
    YUB_API_LOG("[**Client]cleanup2 call logout come back!");
    end->Signal();
  };
}

void LogoutEnd::Wait() {
  std::unique_lock<std::mutex> hold(lock_);
  changed_.wait(hold, [this] { return ended_; });
}

void LogoutEnd::Signal() {
  std::lock_guard<std::mutex> hold(lock_);
  ended_ = true;
  changed_.notify_all();
}

}  // namespace YUB_CAPI_LIBRARY_NAMESPACE
}  // namespace capi
}  // namespace yub
