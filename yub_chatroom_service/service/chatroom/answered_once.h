#ifndef YUB_CHATROOM_SERVICE_SERVICE_CHATROOM_ANSWERED_ONCE_H_
#define YUB_CHATROOM_SERVICE_SERVICE_CHATROOM_ANSWERED_ONCE_H_

// The answer a host is owed for one send or operation of a room, heard
// exactly once whatever ends it. The copies of the returned function travel
// with the request (the task posted to the room's core thread, the request
// waiting for its reply, the list of sent messages); the first call goes
// through and later ones are dropped. When the last copy goes without having
// been called (the room was left or cleaned up, its core thread ended with
// the task still queued, the service that would have answered is gone),
// `unanswered` runs instead, on the thread that let go of it, with the answer
// to call. Any thread.

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <utility>

namespace yub_chatroom {
namespace service {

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

// A room operation's completion (room id, code, result text[, extension
// text]) answered once; unanswered, it says `code` for `room_id` with empty
// texts. An empty completion stays empty.
inline std::function<void(int64_t, int, const std::string&, const std::string&)> CompletionOnce(
    int64_t room_id, std::function<void(int64_t, int, const std::string&, const std::string&)> completion,
    int code) {
  using Completion = std::function<void(int64_t, int, const std::string&, const std::string&)>;
  if (!completion)
    return completion;
  return AnsweredOnce<Completion>(
      std::move(completion),
      [room_id, code](const Completion& answer) { answer(room_id, code, std::string(), std::string()); });
}

inline std::function<void(int64_t, int, const std::string&)> CompletionOnce(
    int64_t room_id, std::function<void(int64_t, int, const std::string&)> completion, int code) {
  using Completion = std::function<void(int64_t, int, const std::string&)>;
  if (!completion)
    return completion;
  return AnsweredOnce<Completion>(
      std::move(completion), [room_id, code](const Completion& answer) { answer(room_id, code, std::string()); });
}

}  // namespace service
}  // namespace yub_chatroom

#endif  // YUB_CHATROOM_SERVICE_SERVICE_CHATROOM_ANSWERED_ONCE_H_
