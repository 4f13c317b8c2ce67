// The local check before a request of one of core 0's services.
#ifndef YUB_LIB_HELPER_CHECK_SERVICE_H_
#define YUB_LIB_HELPER_CHECK_SERVICE_H_

#include <memory>
#include <optional>
#include <utility>

#include "core/core/service_of.h"
#include "core/core/yub_core.h"
#include "extension/thread/cleanup_answers.h"
#include "yub_lib/api/yub_res_code.h"
#include "yub_service/yub_service_core_manager.h"

namespace yub {
namespace tools {

// Fetches core 0 and its service of type `Service`: 20000 when
// either is missing, 20001 while the core is not logged in, else 200. Any
// thread; the service may be released (by a logout on the core thread) right
// after, so a caller off the core thread only looks at the code.
template <typename Service>
int CheckService(std::shared_ptr<base::core::IYubCore>& core, Service*& service) {
  core = service::IYubCore_Get();
  service = base::core::ServiceOf<Service>(core);
  if (!core || !service)
    return kResSDKNotReady;
  if (core->GetLoginStatus() != base::core::kLoginStatusLogined)
    return kResNotLogined;
  return kResSuccess;
}

// The code an operation answers when the service it needs is not there:
// 20000 without a core (before the initialisation, after the clean-up),
// 20001 while the core is not logged in (before a login, during and after a
// logout), and 20000 for a logged-in core without that service.
inline int AbsentServiceCode() {
  std::shared_ptr<base::core::IYubCore> core = service::IYubCore_Get();
  if (core && core->GetLoginStatus() != base::core::kLoginStatusLogined)
    return kResNotLogined;
  return kResSDKNotReady;
}

// The code of an absent service, for an answer given while this lives. A
// 20000 is the clean-up's doing (or comes before the start-up), so the answer
// is given as one of the clean-up's: a call the host makes inside it while a
// clean-up is under way is refused unanswered, like inside the door's own
// 20000s, so a host that asks again from each cannot keep the clean-up
// answering.
class AbsentServiceAnswer {
 public:
  AbsentServiceAnswer() : code_(AbsentServiceCode()) {
    if (code_ == kResSDKNotReady)
      for_cleanup_.emplace();
  }
  AbsentServiceAnswer(const AbsentServiceAnswer&) = delete;
  AbsentServiceAnswer& operator=(const AbsentServiceAnswer&) = delete;

  int code() const { return code_; }

 private:
  const int code_;
  std::optional<nbase::CleanupAnswerScope> for_cleanup_;
};

// Answers `answer` with the code of an absent service, then `rest`.
template <typename Answer, typename... Rest>
void AnswerAbsentService(const Answer& answer, Rest&&... rest) {
  if (!answer)
    return;
  AbsentServiceAnswer absent;
  answer(absent.code(), std::forward<Rest>(rest)...);
}

}  // namespace tools
}  // namespace yub

#endif  // YUB_LIB_HELPER_CHECK_SERVICE_H_
