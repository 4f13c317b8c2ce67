#ifndef YUB_CHATROOM_SERVICE_SERVICE_CHATROOM_ANSWERED_ONCE_H_
#define YUB_CHATROOM_SERVICE_SERVICE_CHATROOM_ANSWERED_ONCE_H_

// A room's sends and operations are answered once through the AnsweredOnce
// of the core layer (core/core/answered_once.h).

#include <cstdint>
#include <functional>
#include <string>
#include <utility>

#include "core/core/answered_once.h"
#include "core/core/result_code.h"
#include "extension/thread/cleanup_answers.h"

namespace yub_chatroom {
namespace service {

using base::core::AnsweredOnce;

// Runs an unanswered request's answer with `code`. A 20000 is given for the
// clean-up (or a room's exit): while a clean-up is under way, a call the host
// makes inside it is refused unanswered, so a host that asks again from each
// cannot keep the clean-up answering.
template <typename Answer>
void AnswerUnanswered(int code, const Answer& answer) {
  if (code == base::core::kResSDKNotReady) {
    nbase::CleanupAnswerScope for_cleanup;
    answer();
    return;
  }
  answer();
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
      [room_id, code](const Completion& answer) {
        AnswerUnanswered(code, [&] { answer(room_id, code, std::string(), std::string()); });
      });
}

inline std::function<void(int64_t, int, const std::string&)> CompletionOnce(
    int64_t room_id, std::function<void(int64_t, int, const std::string&)> completion, int code) {
  using Completion = std::function<void(int64_t, int, const std::string&)>;
  if (!completion)
    return completion;
  return AnsweredOnce<Completion>(
      std::move(completion), [room_id, code](const Completion& answer) {
        AnswerUnanswered(code, [&] { answer(room_id, code, std::string()); });
      });
}

}  // namespace service
}  // namespace yub_chatroom

#endif  // YUB_CHATROOM_SERVICE_SERVICE_CHATROOM_ANSWERED_ONCE_H_
