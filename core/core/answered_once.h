#ifndef CORE_CORE_ANSWERED_ONCE_H_
#define CORE_CORE_ANSWERED_ONCE_H_

// The answer a host is owed for one send or operation, heard exactly once
// whatever ends it. The copies of the returned function travel with the
// request (the task posted to a worker or core thread, the request waiting
// for its reply, a list of sent messages); the first call goes through and
// later ones are dropped. When the last copy goes without having been called
// (a logout, a room's exit or the clean-up ended the thread with the task
// still queued, the service that would have answered is gone), `unanswered`
// runs instead, on the thread that let go of it, with the answer to call.
// Any thread.

#include <atomic>
#include <functional>
#include <memory>
#include <utility>

namespace base {
namespace core {

template <typename Function>
Function AnsweredOnce(Function answer, std::function<void(const Function&)> unanswered) {
  struct State {
    Function answer;
    std::function<void(const Function&)> unanswered;
    std::atomic<bool> done{false};
    ~State() {
      if (!done.exchange(true) && unanswered)
        unanswered(answer);
    }
  };
  auto state = std::make_shared<State>();
  state->answer = std::move(answer);
  state->unanswered = std::move(unanswered);
  return [state](auto&&... args) {
    if (!state->done.exchange(true) && state->answer)
      state->answer(std::forward<decltype(args)>(args)...);
  };
}

}  // namespace core
}  // namespace base

#endif  // CORE_CORE_ANSWERED_ONCE_H_
