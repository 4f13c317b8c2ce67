#ifndef YUB_SERVICE_REQUEST_COMMAND_H_
#define YUB_SERVICE_REQUEST_COMMAND_H_

// A protocol command is a row: service id, command id, request body, reply
// body, the service's answer handler and a time-out. The mechanism posts the
// request to the core thread, frames it, registers its answer with the core
// and hands the handler the result: the server's code and reply body, or the
// core's refusal (408 time-out, 415 no network, 416 frequency control).
//
// Adding a command to a service:
//   1. its command id and body tags in the service's tags header
//      (<service>_tags.h, shared with the manager);
//   2. its request body (a Marshallable that also carries whatever the answer
//      handler needs, such as the host's callback) and, when the answer has a
//      body, a reply body with `unmarshal` in the service's protocol header;
//   3. in the service's .cc, the row and the named operation:
//        const Command<FriendService, AddFriendRequest> kAddFriend{
//            base::core::SVID_YUB_FRIEND, kFriendCidAdd, &FriendService::OnAddFriendAnswer};
//
//        void FriendService::Invoke_AddFriend(..., const ReplyCallback& reply) {
//          SendCommand(FROM_HERE, this, kAddFriend, AddFriendRequest(accid, ...), reply);
//        }
//        void FriendService::OnAddFriendAnswer(Command<...>::Answer& answer) { ... }
//      A row whose handler is null is sent without waiting for an answer
//      (what the server says back, if anything, comes through OnPacket).
// The service derives from nbase::SupportWeakCallback (answers after it is
// gone are dropped), and its OnWaitablePacket begins with
//   if (DeliverAnswer(frame, body, callback)) return true;

#include <cstdint>
#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <type_traits>
#include <utility>

#include "base/location.h"
#include "core/core/core_callback.h"
#include "core/core/link_frame.h"
#include "core/core/result_code.h"
#include "extension/memory/packet.h"

namespace yub {
namespace service {

// The reply function a caller hands to a command; the handler decides what it
// receives. May be empty.
using ReplyCallback = std::function<void(base::core::IAsynCallbackParam*)>;

// The time-out a row takes unless it names one: the core's configured one.
constexpr int kCoreTimeout = -1;

// The reply body of an answer that carries only its result code.
struct NoReply {
  void unmarshal(const nbase::Unpack&) {}
};

// What an answer handler is given. Valid during the handler's call only.
template <typename Request, typename Reply = NoReply>
struct CommandAnswer {
  const base::core::LinkFrame& frame;
  // The server's code, or the core's refusal; a reply body that cannot be
  // read counts as no answer at all: 408, as its time-out would have said.
  int32_t code;
  const Request& request;  // as it was sent
  // Read from the body only when `code` is 200, or one of the codes the
  // reply body names in a static `ReadsBodyOn(int32_t)` (then only those).
  Reply reply;
  const ReplyCallback& reply_callback;
};

template <typename Service, typename Request, typename Reply = NoReply>
struct Command {
  using Answer = CommandAnswer<Request, Reply>;
  using Handler = void (Service::*)(Answer&);

  uint8_t sid;
  uint8_t cid;
  Handler on_answer = nullptr;  // null: sent without waiting for an answer
  int timeout_s = kCoreTimeout;
};

// What the core keeps with a waitable request sent by the mechanism: the
// closure that reads the answer and calls the row's handler.
struct PendingAnswer {
  std::function<void(const base::core::LinkFrame&, const nbase::Unpack&, const ReplyCallback&)> deliver;
  std::shared_ptr<const nbase::Marshallable> request;  // as it was sent
};

// The request a waitable of the mechanism was sent with; null for any other.
const nbase::Marshallable* SentRequest(const base::core::CoreCallback& callback);

// The answer of a request sent by the mechanism goes to its handler (true);
// false when `callback` belongs to something else. Core thread.
[[nodiscard]] bool DeliverAnswer(const base::core::LinkFrame& frame, const nbase::Unpack& body,
                                 const base::core::CoreCallback& callback);

namespace command_detail {

// The parts that need no template.
void PostToCore(const tracked_objects::Location& from, std::function<void()> task);
void SendFrame(const base::core::LinkFrame& frame, const nbase::Marshallable& body);
void SendWaitableFrame(const base::core::LinkFrame& frame, const nbase::Marshallable& body,
                       base::core::CoreCallback callback, int timeout_s);
void LogUnreadableAnswer(const base::core::LinkFrame& frame, const char* what);

// Whether an answer with `code` carries a Reply body worth reading.
template <typename Reply, typename = void>
struct ReplyBodyCodes {
  static bool Reads(int32_t code) { return code == base::core::ResultOk; }
};
template <typename Reply>
struct ReplyBodyCodes<Reply, std::void_t<decltype(Reply::ReadsBodyOn(int32_t{}))>> {
  static bool Reads(int32_t code) { return Reply::ReadsBodyOn(code); }
};

// A server's body is hostile: a decoder that throws drops the answer instead
// of unwinding through the core's dispatch.
template <typename Reply>
bool ReadReply(const base::core::LinkFrame& frame, const nbase::Unpack& body, Reply& reply) {
  try {
    reply.unmarshal(body);
    return true;
  } catch (const std::exception& error) {
    LogUnreadableAnswer(frame, error.what());
  } catch (...) {
    LogUnreadableAnswer(frame, "unknown");
  }
  return false;
}

template <typename Service, typename Request, typename Reply>
PendingAnswer MakePendingAnswer(Service* service, typename Command<Service, Request, Reply>::Handler on_answer,
                                std::shared_ptr<const Request> request) {
  using Answer = CommandAnswer<Request, Reply>;
  auto handler = service->ToWeakCallback([service, on_answer](Answer& answer) { (service->*on_answer)(answer); });
  return PendingAnswer{[handler, request](const base::core::LinkFrame& frame, const nbase::Unpack& body,
                                          const ReplyCallback& reply_callback) {
    Reply reply;
    const bool readable = !ReplyBodyCodes<Reply>::Reads(frame.res) || ReadReply(frame, body, reply);
    // What an unreadable body left half-read is not handed on.
    Answer answer{frame, readable ? int32_t{frame.res} : int32_t{base::core::ResultTimeout}, *request,
                  readable ? std::move(reply) : Reply(), reply_callback};
    handler(answer);
  }, request};
}

}  // namespace command_detail

// The core callback a waitable request of `command` is registered with; a
// test hands it to OnWaitablePacket as the core would.
template <typename Service, typename Request, typename Reply>
base::core::CoreCallback AnswerCallback(Service* service, const Command<Service, Request, Reply>& command,
                                        std::shared_ptr<const Request> request,
                                        ReplyCallback reply_callback = nullptr) {
  return base::core::CoreCallback(
      std::move(reply_callback),
      command_detail::MakePendingAnswer<Service, Request, Reply>(service, command.on_answer, std::move(request)));
}

// Frames and sends `request` from the calling thread. A row with a handler
// must be sent from the core thread (a refusal reaches the handler before this
// returns); one without may be sent from any thread. `timeout_s`, when
// given, replaces the row's for a service whose time-out is a setting.
template <typename Service, typename Request, typename Reply>
void SendCommandNow(Service* service, const Command<Service, Request, Reply>& command, Request request,
                    ReplyCallback reply_callback = nullptr, std::optional<int> timeout_s = std::nullopt) {
  const base::core::LinkFrame frame(command.sid, command.cid);
  if (!command.on_answer) {
    command_detail::SendFrame(frame, request);
    return;
  }
  auto sent = std::make_shared<const Request>(std::move(request));
  command_detail::SendWaitableFrame(frame, *sent, AnswerCallback(service, command, sent, std::move(reply_callback)),
                                    timeout_s.value_or(command.timeout_s));
}

// Answers `request` with `code` at once, on the calling thread, as the core
// answers a request it refuses; for a service that knows before posting that
// the request cannot go out.
template <typename Service, typename Request, typename Reply>
void RefuseCommand(Service* service, const Command<Service, Request, Reply>& command, const Request& request,
                   int32_t code, const ReplyCallback& reply_callback = nullptr) {
  base::core::LinkFrame frame(command.sid, command.cid);
  frame.res = static_cast<uint16_t>(code);
  CommandAnswer<Request, Reply> answer{frame, code, request, Reply(), reply_callback};
  (service->*command.on_answer)(answer);
}

// The named operation of a service: posts `request` to the core thread, which
// sends it. Any thread; `from` names the caller in the task it posts.
template <typename Service, typename Request, typename Reply>
void SendCommand(const tracked_objects::Location& from, Service* service,
                 const Command<Service, Request, Reply>& command, Request request,
                 ReplyCallback reply_callback = nullptr) {
  command_detail::PostToCore(from, service->ToWeakCallback([service, command, request = std::move(request),
                                                            reply_callback = std::move(reply_callback)]() mutable {
    SendCommandNow(service, command, std::move(request), std::move(reply_callback));
  }));
}

}  // namespace service
}  // namespace yub

#endif  // YUB_SERVICE_REQUEST_COMMAND_H_
