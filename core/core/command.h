#ifndef CORE_CORE_COMMAND_H_
#define CORE_CORE_COMMAND_H_

// A protocol command is a row: service id, command id, request body, reply
// body, the service's answer handler and a time-out. The mechanism posts the
// request to the thread of the core it is given (core 0 of the IM library, a
// room's core of the chatroom library), frames it, registers its answer with
// that core and hands the handler the result: the server's code and reply
// body, or the core's refusal (408 time-out, 415 no network, 416 frequency
// control or no serial free).
//
// Adding a command to a service:
//   1. its command id and body tags in the service's tags header
//      (<service>_tags.h, shared with the manager);
//   2. its request body (a Marshallable that also carries whatever the answer
//      handler needs, such as the host's callback) and, when the answer has a
//      body, a reply body with `unmarshal` in the service's protocol header;
//   3. in the service's .cc, the row and the named operation:
//        const Command<FriendService, AddFriendRequest> kAddFriend{
//            SVID_YUB_FRIEND, kFriendCidAdd, &FriendService::OnAddFriendAnswer};
//
//        void FriendService::Invoke_AddFriend(..., const ReplyCallback& reply) {
//          SendCommand(FROM_HERE, core, this, kAddFriend, AddFriendRequest(accid, ...), reply);
//        }
//        void FriendService::OnAddFriendAnswer(Command<...>::Answer& answer) { ... }
//      (a library with one core binds it once: the IM library's
//      yub_service/request/command.h sends on core 0 without naming it).
//      A row whose handler is null is sent without waiting for an answer
//      (what the server says back, if anything, comes through OnPacket).
//   4. what the row needs beyond that, after the time-out:
//      - Unposted::kRefused when the handler may run on the caller's thread:
//        a request that cannot be posted (no core thread) is then refused
//        with 20001 at once instead of being dropped with a log;
//      - resend tries, for a row without handler that must outlive short link
//        troubles: a copy waits in the core's resend queue (marked by the
//        request's MarkResent(), when it has one), unless the core refused
//        the request for another reason than a missing login;
//      - a reply body wrapped in PartialReply when a broken body leaves the
//        server's code standing (the answer keeps it, the body is empty).
// The service derives from nbase::SupportWeakCallback, and its
// OnWaitablePacket begins with
//   if (DeliverAnswer(frame, body, callback)) return true;
// Every request with a handler is answered once, whatever ends it: the
// request holds the service registered under its row's id (ServiceLife), so a
// logout or the clean-up that takes that service down answers it with its
// code instead of losing it. Only a service its owner takes back from the
// core and releases itself (a test's) takes what it was asked with it.

#include <cstdint>
#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <type_traits>
#include <utility>

#include "base/location.h"
#include "core/core/core_callback.h"
#include "core/core/link_frame.h"
#include "core/core/result_code.h"
#include "core/core/service_life.h"
#include "core/core/yub_core.h"
#include "extension/callback/weak_callback.h"
#include "extension/memory/packet.h"
#include "zorvane_export.h"

namespace base {
namespace core {

// The reply function a caller hands to a command; the handler decides what it
// receives. May be empty.
using ReplyCallback = std::function<void(IAsynCallbackParam*)>;

// The time-out a row takes unless it names one: the core's configured one.
constexpr int kCoreTimeout = -1;

// What becomes of a request whose post to the core thread fails.
enum class Unposted : uint8_t {
  kDropped,  // logged only: the handler runs on the core thread alone
  kRefused,  // answered with 20001 through the handler, on the caller's thread
};

// The reply body of an answer that carries only its result code.
struct NoReply {
  void unmarshal(const nbase::Unpack&) {}
};

// A reply body whose loss does not change the answer's code: a body that
// cannot be read is logged and `body` stays empty, while the code stays the
// server's (a reply whose loss only costs details, such as a read time).
template <typename Body>
struct PartialReply {
  std::optional<Body> body;
};

// What an answer handler is given. Valid during the handler's call only.
template <typename Request, typename Reply = NoReply>
struct CommandAnswer {
  const LinkFrame& frame;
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
  Unposted unposted = Unposted::kDropped;
  // A row without handler: tries of the copy left in the core's resend queue
  // (0: none). A request refused for want of a login leaves one, which goes
  // out once logged in; one refused otherwise (frequency control) leaves
  // none: its refusal answers it, and it must not go out afterwards.
  int resend_tries = 0;
};

// What the core keeps with a waitable request sent by the mechanism: the
// closure that reads the answer and calls the row's handler.
struct PendingAnswer {
  std::function<void(const LinkFrame&, const nbase::Unpack&, const ReplyCallback&)> deliver;
  std::shared_ptr<const nbase::Marshallable> request;  // as it was sent
  int64_t core_thread = -1;  // the number of the thread its answers arrive on
  // The service registered under the row's id when it was sent, kept until
  // this answer is delivered or let go, so that an answer (a refusal
  // included) that comes after a logout took the service down still reaches
  // its handler.
  std::shared_ptr<const ServiceLife> life;
};

// The request a waitable of the mechanism was sent with; null for any other.
ZORVANE_EXPORT const nbase::Marshallable* SentRequest(const CoreCallback& callback);

// The code the service of a waitable of the mechanism was taken down with; 0
// while it serves, and for any other callback.
ZORVANE_EXPORT int32_t ServiceEndedCode(const CoreCallback& callback);

// The answer of a request sent by the mechanism goes to its handler (true);
// false when `callback` belongs to something else. Thread of the core it was
// sent on.
[[nodiscard]] ZORVANE_EXPORT bool DeliverAnswer(const LinkFrame& frame, const nbase::Unpack& body,
                                                const CoreCallback& callback);

// Leaves a copy of a request sent as `sent` on `core` in that core's resend
// queue, which sends it again after a while or once the link is back, until
// its answer (same serial) clears it or `tries` run out. The copy goes out
// clean: no refusal code, no key. Core thread.
ZORVANE_EXPORT void QueueResendCopy(IYubCore* core, const LinkFrame& sent, std::unique_ptr<nbase::Marshallable> copy,
                                    int tries);

namespace command_detail {

// The parts that need no template. The sends answer the frame as sent (its
// serial, and the code of a refusal the core gave inside the send); a serial
// of 0 when it never reached the core (no core), when the core had no serial
// free (416: every serial is held by a request still waiting; a waitable
// hears that refusal through its handler, a frame without one is answered by
// its sender) or, without a handler, when it left nothing behind (a body
// that cannot be written). A waitable whose body cannot be written keeps its
// serial: registered first, its time-out answers.
ZORVANE_EXPORT LinkFrame SendFrame(IYubCore* core, const LinkFrame& frame, const nbase::Marshallable& body);
ZORVANE_EXPORT LinkFrame SendWaitableFrame(IYubCore* core, const LinkFrame& frame, const nbase::Marshallable& body,
                                           CoreCallback callback, int timeout_s);
ZORVANE_EXPORT void LogUnreadableAnswer(const LinkFrame& frame, const char* what);
ZORVANE_EXPORT void LogPartialAnswer(const LinkFrame& frame, const char* what);
ZORVANE_EXPORT void LogUnposted(const LinkFrame& frame);

// Whether an answer with `code` carries a Reply body worth reading.
template <typename Reply, typename = void>
struct ReplyBodyCodes {
  static bool Reads(int32_t code) { return code == ResultOk; }
};
template <typename Reply>
struct ReplyBodyCodes<Reply, std::void_t<decltype(Reply::ReadsBodyOn(int32_t{}))>> {
  static bool Reads(int32_t code) { return Reply::ReadsBodyOn(code); }
};
template <typename Body>
struct ReplyBodyCodes<PartialReply<Body>, void> : ReplyBodyCodes<Body> {};

// A server's body is hostile: a decoder that throws is caught here instead of
// unwinding through the core's dispatch. Answers what went wrong, if it did
// (a copy: the exception is gone once caught).
template <typename Reply>
std::optional<std::string> TryReadReply(const nbase::Unpack& body, Reply& reply) {
  try {
    reply.unmarshal(body);
    return std::nullopt;
  } catch (const std::exception& error) {
    return std::string(error.what());
  } catch (...) {
    return std::string("unknown");
  }
}

// An unreadable body drops the answer (false).
template <typename Reply>
bool ReadReply(const LinkFrame& frame, const nbase::Unpack& body, Reply& reply) {
  const std::optional<std::string> error = TryReadReply(body, reply);
  if (error)
    LogUnreadableAnswer(frame, error->c_str());
  return !error;
}

// An unreadable body is left out; the answer stands.
template <typename Body>
bool ReadReply(const LinkFrame& frame, const nbase::Unpack& body, PartialReply<Body>& reply) {
  Body read;
  if (const std::optional<std::string> error = TryReadReply(body, read)) {
    LogPartialAnswer(frame, error->c_str());
    return true;
  }
  reply.body = std::move(read);
  return true;
}

template <typename Service, typename Request, typename Reply>
PendingAnswer MakePendingAnswer(Service* service, typename Command<Service, Request, Reply>::Handler on_answer,
                                std::shared_ptr<const Request> request, int64_t core_thread) {
  using Answer = CommandAnswer<Request, Reply>;
  auto handler = service->ToWeakCallback([service, on_answer](Answer& answer) { (service->*on_answer)(answer); });
  return PendingAnswer{[handler, request](const LinkFrame& frame, const nbase::Unpack& body,
                                          const ReplyCallback& reply_callback) {
    Reply reply;
    const bool readable = !ReplyBodyCodes<Reply>::Reads(frame.res) || ReadReply(frame, body, reply);
    // What an unreadable body left half-read is not handed on.
    Answer answer{frame, readable ? int32_t{frame.res} : int32_t{ResultTimeout}, *request,
                  readable ? std::move(reply) : Reply(), reply_callback};
    handler(answer);
  }, request, core_thread, nullptr};
}

}  // namespace command_detail

// The core callback a waitable request of `command` is registered with; a
// test hands it to OnWaitablePacket as the core would.
template <typename Service, typename Request, typename Reply>
CoreCallback AnswerCallback(IYubCore& core, Service* service, const Command<Service, Request, Reply>& command,
                            std::shared_ptr<const Request> request, ReplyCallback reply_callback = nullptr) {
  return CoreCallback(std::move(reply_callback),
                      command_detail::MakePendingAnswer<Service, Request, Reply>(
                          service, command.on_answer, std::move(request), core.CoreThreadId()));
}

namespace command_detail {

// Runs `answer` later on the calling thread, as a refusal of the core would
// come: for a request that never reached a core. At once only when this
// thread takes no tasks, so that it is answered all the same.
ZORVANE_EXPORT void AnswerLater(const tracked_objects::Location& from, std::function<void()> answer);

// The request's resend copy says it is one, when its kind can.
template <typename Request, typename = void>
struct ResendMark {
  static void Apply(Request&) {}
};
template <typename Request>
struct ResendMark<Request, std::void_t<decltype(std::declval<Request&>().MarkResent())>> {
  static void Apply(Request& copy) { copy.MarkResent(); }
};

template <typename Service, typename Request, typename Reply>
LinkFrame SendNow(IYubCore* core, Service* service, const Command<Service, Request, Reply>& command, Request request,
                  ReplyCallback reply_callback, std::optional<int> timeout_s) {
  const LinkFrame frame(command.sid, command.cid);
  if (!command.on_answer) {
    const LinkFrame sent = SendFrame(core, frame, request);
    if (command.resend_tries > 0 && sent.ser != 0 && (sent.res == ResultOk || sent.res == ResultNotLoggedIn)) {
      auto copy = std::make_unique<Request>(std::move(request));
      ResendMark<Request>::Apply(*copy);
      QueueResendCopy(core, sent, std::move(copy), command.resend_tries);
    }
    return sent;
  }
  auto asked = std::make_shared<const Request>(std::move(request));
  PendingAnswer pending = MakePendingAnswer<Service, Request, Reply>(service, command.on_answer, asked,
                                                                     core ? core->CoreThreadId() : -1);
  if (core)
    pending.life = core->HoldService(command.sid);
  const LinkFrame sent = SendWaitableFrame(core, frame, *asked, CoreCallback(reply_callback, pending),
                                           timeout_s.value_or(command.timeout_s));
  if (!core) {
    // Never reached a core: nothing else would ever answer it. (A core that
    // had no serial free for it refuses it itself, with serial 0.)
    LinkFrame refused = frame;
    refused.res = static_cast<uint16_t>(ResultNotLoggedIn);
    AnswerLater(FROM_HERE, [refused, deliver = std::move(pending.deliver), reply_callback] {
      const nbase::Unpack empty(nullptr, 0);
      deliver(refused, empty, reply_callback);
    });
  }
  return sent;
}

}  // namespace command_detail

// Frames and sends `request` on `core` from the calling thread. A row with a
// handler must be sent from the core's thread; its answer, the core's refusal
// included, always comes after this returns, from that thread (one that
// cannot be sent at all, `core` being null, is refused with 20001 from the
// calling thread). A row without handler may be sent from any thread, unless
// it leaves a resend copy. `timeout_s`, when given, replaces the row's for a
// service whose time-out is a setting. Answers the frame as sent: its serial
// (0 when it was not sent) and the code of a refusal the core gave, whose
// delivery follows.
template <typename Service, typename Request, typename Reply>
LinkFrame SendCommandNow(const std::shared_ptr<IYubCore>& core, Service* service,
                         const Command<Service, Request, Reply>& command, Request request,
                         ReplyCallback reply_callback = nullptr, std::optional<int> timeout_s = std::nullopt) {
  return command_detail::SendNow(core.get(), service, command, std::move(request), std::move(reply_callback),
                                 timeout_s);
}

// Answers `request` with `code` at once, on the calling thread, as the core
// answers a request it refuses; for a service that knows before posting that
// the request cannot go out.
template <typename Service, typename Request, typename Reply>
void RefuseCommand(Service* service, const Command<Service, Request, Reply>& command, const Request& request,
                   int32_t code, const ReplyCallback& reply_callback = nullptr) {
  LinkFrame frame(command.sid, command.cid);
  frame.res = static_cast<uint16_t>(code);
  CommandAnswer<Request, Reply> answer{frame, code, request, Reply(), reply_callback};
  (service->*command.on_answer)(answer);
}

// The named operation of a service: posts `request` to the thread of `core`,
// which sends it there. Any thread; `from` names the caller in the task it
// posts. The task holds the service registered under the row's id: when a
// logout or the clean-up took that service down before the task ran, the
// handler hears the code that ended it (ServiceLife) instead of the request
// being lost. A post that fails (no core, or its thread does not run) is
// dropped with a log, or refused with 20001 on this thread when the row says
// so. `hold`, when given, is kept by the task until it has run or was dropped
// (a ticket of the core thread's pace).
template <typename Service, typename Request, typename Reply>
void SendCommand(const tracked_objects::Location& from, const std::shared_ptr<IYubCore>& core, Service* service,
                 const Command<Service, Request, Reply>& command, Request request,
                 ReplyCallback reply_callback = nullptr, std::optional<int> timeout_s = std::nullopt,
                 std::shared_ptr<void> hold = nullptr) {
  struct Asked {
    Request request;
    ReplyCallback reply_callback;
  };
  auto asked = std::make_shared<Asked>(Asked{std::move(request), std::move(reply_callback)});
  // Weak: the task waits in the core's own queue.
  std::weak_ptr<IYubCore> weak_core = core;
  std::shared_ptr<const ServiceLife> life = core ? core->HoldService(command.sid) : nullptr;
  // Without a life (a service its core does not hold) only its own flag says
  // whether it is still there.
  std::weak_ptr<nbase::WeakFlag> alive = service->GetWeakFlag();
  if (core && core->PostTask(from, [weak_core, service, command, asked, timeout_s, life, alive, hold] {
        if (alive.expired())
          return;
        if (life && life->ended()) {
          if (command.on_answer)
            RefuseCommand(service, command, asked->request, life->ended(), asked->reply_callback);
          return;
        }
        SendCommandNow(weak_core.lock(), service, command, std::move(asked->request),
                       std::move(asked->reply_callback), timeout_s);
      }))
    return;
  if (command.on_answer && command.unposted == Unposted::kRefused) {
    RefuseCommand(service, command, asked->request, ResultNotLoggedIn, asked->reply_callback);
    return;
  }
  command_detail::LogUnposted(LinkFrame(command.sid, command.cid));
}

}  // namespace core
}  // namespace base

#endif  // CORE_CORE_COMMAND_H_
