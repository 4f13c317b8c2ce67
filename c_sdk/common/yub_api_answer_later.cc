#include "c_sdk/common/yub_api_answer_later.h"

#include <utility>

#include "extension/thread/cleanup_answers.h"
#include "extension/thread/framework_thread.h"
#include "extension/thread/host_callbacks.h"

namespace yub {
namespace capi {
inline namespace YUB_CAPI_LIBRARY_NAMESPACE {

namespace {

// The host callback running on this thread, numbered; 0 for none.
thread_local uint64_t t_host_callback = 0;
std::atomic<uint64_t> g_last_host_callback{0};

// Threads the library made carry a framework thread's record; a host's
// threads do not.
bool OnLibraryThread() { return nbase::FrameworkThread::IsTlsDataSet(); }

// One answer, run once: by its task, or by the last owner to let go of it
// when the task never ran.
class LateAnswer {
 public:
  explicit LateAnswer(std::function<void()> answer) : answer_(std::move(answer)) {}
  ~LateAnswer() { Run(); }
  LateAnswer(const LateAnswer&) = delete;
  LateAnswer& operator=(const LateAnswer&) = delete;

  void Run() {
    if (!ran_.exchange(true))
      answer_();
  }

 private:
  std::function<void()> answer_;
  std::atomic<bool> ran_{false};
};

}  // namespace

CallOrigin::CallOrigin() : thread_(std::this_thread::get_id()), host_callback_(t_host_callback) {}

bool CallOrigin::IsInsideCall() const {
  if (std::this_thread::get_id() != thread_ || t_host_callback != host_callback_)
    return false;
  return host_callback_ != 0 || !OnLibraryThread();
}

HostCallbackScope::HostCallbackScope() : outer_(t_host_callback) {
  t_host_callback = ++g_last_host_callback;
}

HostCallbackScope::~HostCallbackScope() { t_host_callback = outer_; }

bool InsideHostCallback() { return t_host_callback != 0; }

void AnswerAfterCall(std::function<void()> answer) {
  // An answer given for a clean-up stays one on the thread it is handed to:
  // a call made inside it is refused unanswered there too.
  if (nbase::AnsweringForCleanup()) {
    answer = [answer = std::move(answer)] {
      nbase::CleanupAnswerScope for_cleanup;
      answer();
    };
  }
  auto late = std::make_shared<LateAnswer>(std::move(answer));
  if (!PostAnswerToLibraryThread([late] { late->Run(); }))
    late->Run();
}

}  // namespace YUB_CAPI_LIBRARY_NAMESPACE
}  // namespace capi
}  // namespace yub
