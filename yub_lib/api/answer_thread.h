// The thread on which the IM library answers what it could tell inside a
// host's call.
#ifndef YUB_LIB_API_ANSWER_THREAD_H_
#define YUB_LIB_API_ANSWER_THREAD_H_

#include <functional>

namespace yub {

// Runs `task` on the core thread (2), where the library's own refusals of a
// send are heard too, so the host hears both in the order they were made;
// false (and `task` let go) when that thread does not run: before the
// initialisation, during and after the clean-up. Any thread.
[[nodiscard]] bool PostToAnswerThread(std::function<void()> task);

}  // namespace yub

#endif  // YUB_LIB_API_ANSWER_THREAD_H_
