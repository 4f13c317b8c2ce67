#ifndef YUB_SERVICE_REQUEST_COMMAND_H_
#define YUB_SERVICE_REQUEST_COMMAND_H_

// The IM library's services send on core 0 only: this binds the core's
// request mechanism (core/core/command.h, where adding a command is told) to
// it, so that a service's named operation stays one line:
//   SendCommand(FROM_HERE, this, kAddFriend, AddFriendRequest(accid, ...), reply);

#include <functional>
#include <memory>
#include <optional>
#include <utility>

#include "base/location.h"
#include "core/core/command.h"
#include "yub_service/core_pace.h"
#include "yub_service/yub_service_core_manager.h"

namespace yub {
namespace service {

using base::core::Command;
using base::core::CommandAnswer;
using base::core::DeliverAnswer;
using base::core::kCoreTimeout;
using base::core::NoReply;
using base::core::PartialReply;
using base::core::PendingAnswer;
using base::core::RefuseCommand;
using base::core::ReplyCallback;
using base::core::SentRequest;
using base::core::Unposted;

// Runs `task` on core 0's thread; false (and `task` dropped) when that thread
// does not run. For a service's core-thread work that is more than one
// command; any thread.
[[nodiscard]] bool PostCoreTask(const tracked_objects::Location& from, std::function<void()> task);

// base::core::QueueResendCopy on core 0.
void QueueResendCopy(const base::core::LinkFrame& sent, std::unique_ptr<nbase::Marshallable> copy, int tries);

// The mechanism's sends on core 0 (see core/core/command.h).
template <typename Service, typename Request, typename Reply>
base::core::LinkFrame SendCommandNow(Service* service, const Command<Service, Request, Reply>& command,
                                     Request request, ReplyCallback reply_callback = nullptr,
                                     std::optional<int> timeout_s = std::nullopt) {
  return base::core::SendCommandNow(IYubCore_Get(), service, command, std::move(request), std::move(reply_callback),
                                    timeout_s);
}

// A host thread asking without a pause goes at the core thread's pace
// (core_pace.h): its requests cannot queue without end ahead of a logout.
template <typename Service, typename Request, typename Reply>
void SendCommand(const tracked_objects::Location& from, Service* service,
                 const Command<Service, Request, Reply>& command, Request request,
                 ReplyCallback reply_callback = nullptr) {
  base::core::SendCommand(from, IYubCore_Get(), service, command, std::move(request), std::move(reply_callback),
                          std::nullopt, ImCorePace().Take());
}

// The core callback a waitable request of `command` is registered with on
// core 0; a test hands it to OnWaitablePacket as the core would.
template <typename Service, typename Request, typename Reply>
base::core::CoreCallback AnswerCallback(Service* service, const Command<Service, Request, Reply>& command,
                                        std::shared_ptr<const Request> request,
                                        ReplyCallback reply_callback = nullptr) {
  return base::core::CoreCallback(std::move(reply_callback),
                                  base::core::command_detail::MakePendingAnswer<Service, Request, Reply>(
                                      service, command.on_answer, std::move(request), kThreadCore));
}

}  // namespace service
}  // namespace yub

#endif  // YUB_SERVICE_REQUEST_COMMAND_H_
