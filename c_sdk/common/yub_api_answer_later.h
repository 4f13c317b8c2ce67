#ifndef C_SDK_COMMON_YUB_API_ANSWER_LATER_H_
#define C_SDK_COMMON_YUB_API_ANSWER_LATER_H_

// A host's callback never runs inside the call that asked for it. A manager
// that can tell at once (no login, arguments that do not read) answers on the
// caller's thread, inside the call; a host holding a lock around its call
// would then deadlock, and a host that answers by calling again recurses. The
// adaptor's result functions (yub_api_adaptor.h) notice such an answer and
// hand it to a thread of the library instead, so that it comes after the call
// returned; every other answer runs where it was made, as before.

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <thread>
#include <type_traits>

#include "c_sdk/common/yub_api_library.h"
#include "extension/thread/host_callbacks.h"

namespace yub {
namespace capi {
inline namespace YUB_CAPI_LIBRARY_NAMESPACE {

// Where a call came from: its thread, and the host callback that was running
// on that thread when the host called (none on a host's own thread). Made on
// the caller's thread when the call binds its result function.
class CallOrigin {
 public:
  CallOrigin();

  // True when an answer made now would run inside the host's code that made
  // the call: on a host's own thread that made it (the library runs on a
  // host's thread only inside the host's calls), or on a library thread inside
  // the same host callback that made it (a call made from a callback).
  bool IsInsideCall() const;

 private:
  std::thread::id thread_;
  uint64_t host_callback_;
};

// Marks, for its lifetime, that a host callback runs on this thread; it is
// counted among the process's (extension/thread/host_callbacks.h).
class HostCallbackScope {
 public:
  HostCallbackScope();
  ~HostCallbackScope();
  HostCallbackScope(const HostCallbackScope&) = delete;
  HostCallbackScope& operator=(const HostCallbackScope&) = delete;

 private:
  uint64_t outer_;
  nbase::HostCallbackMark counted_;
};

// True while a host callback of this library runs on this thread (inside a
// HostCallbackScope).
bool InsideHostCallback();

// Defined once by each library's C interface: runs `task` on the thread the
// library answers such calls on; false when that thread does not run (before
// the initialisation, after the clean-up) or the library answers on the
// caller's thread.
bool PostAnswerToLibraryThread(std::function<void()> task);

// Runs `answer` on the library's answering thread; at once on this thread when
// that thread takes no task. A task the thread drops unrun (it stopped with
// the task queued) still answers, on the thread that lets go of it: the host
// hears it exactly once.
void AnswerAfterCall(std::function<void()> answer);

// A manager value kept for an answer that runs later: a copy, and the text
// behind a unique pointer the manager keeps.
template <typename T>
std::decay_t<T> HoldValue(const T& value) {
  return value;
}
template <typename T>
std::unique_ptr<T> HoldValue(const std::unique_ptr<T>& value) {
  return value ? std::make_unique<T>(*value) : nullptr;
}

// Manager values that can be kept: a raw pointer names memory of the manager.
template <typename... ManagerArgs>
constexpr bool kCanHold = (!std::is_pointer_v<std::decay_t<ManagerArgs>> && ...);

}  // namespace YUB_CAPI_LIBRARY_NAMESPACE
}  // namespace capi
}  // namespace yub

#endif  // C_SDK_COMMON_YUB_API_ANSWER_LATER_H_
