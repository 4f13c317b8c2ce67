#ifndef YUB_CHATROOM_SERVICE_SERVICE_CHATROOM_ROOM_REQUEST_H_
#define YUB_CHATROOM_SERVICE_SERVICE_CHATROOM_ROOM_REQUEST_H_

// The one road of a room operation of the chatroom service (13) (and of the
// room's user service's robot sync, 3): a row names the command, the request
// body, the reply body and the answer handler.
// PostRoomCommand (any thread) posts the request to the room's core thread,
// where it goes out as a waitable request of service 13, registered with a
// core callback that holds the manager's result function and what reads the
// answer; the service's waitable dispatch hands the answer back through
// DeliverRoomAnswer. The handler gets the server's code, or the core's own
// (408 time-out, 415 no network, 416 frequency control), the request as it
// was sent and the reply body, read only on 200. A reply body that cannot be
// read is dropped with a log and answered 408 at once, as its time-out would
// have answered it, so neither the host's answer nor the frame after it is
// lost. A room whose core is gone before the post is answered 20000 on the
// caller's thread; handlers are bound weakly to their owner, so a request or
// an answer that arrives after the owner is gone is dropped. None of these
// requests is resent.

#include <cstdint>
#include <exception>
#include <functional>
#include <memory>
#include <string>
#include <utility>

#include "core/core/core_callback.h"
#include "core/core/link_frame.h"
#include "core/core/result_code.h"
#include "core/core/service_id.h"
#include "core/core/yub_core.h"
#include "extension/memory/packet.h"
#include "extension/thread/thread_checker.h"

namespace yub_chatroom {
namespace service {

// The manager's result function: gets the operation's result object.
using ChatRoomCallback = std::function<void(base::core::IAsynCallbackParam*)>;
using RoomResultFunction = ChatRoomCallback;

// What finally answers the host, carried from the manager through the
// request to the reply: (room id, code, result text, extension text), or
// without the result text.
using RoomResultCompletion = std::function<void(int64_t, int, const std::string&, const std::string&)>;
using RoomPlainCompletion = std::function<void(int64_t, int, const std::string&)>;

// What a handler is given; valid during its call only.
template <typename Request, typename Reply>
struct RoomAnswer {
  int32_t code;
  const Request& request;  // as it was sent
  Reply reply;             // read only when `code` is 200
  const RoomResultFunction& result;
};

template <typename Owner, typename Request, typename Reply>
struct RoomCommand {
  using Answer = RoomAnswer<Request, Reply>;
  uint8_t cid;
  void (Owner::*on_answer)(Answer&);
  uint8_t sid = base::core::SVID_YUB_CHATROOM;
};

// The reply of a command that answers with its code only.
struct RoomNoReply {
  void unmarshal(const nbase::Unpack&) {}
};

// What the core keeps with a waitable room request.
struct RoomPendingAnswer {
  std::function<void(const base::core::LinkFrame&, const nbase::Unpack&, const RoomResultFunction&)> deliver;
};

// The answer of a room request goes to its handler (true); false when
// `callback` belongs to another kind of request. Core thread.
[[nodiscard]] bool DeliverRoomAnswer(const base::core::LinkFrame& frame, const nbase::Unpack& body,
                                     const base::core::CoreCallback& callback);

namespace room_request_detail {

constexpr int32_t kResultNoRoom = 20000;

// Sends as a waitable of service `sid`; a body that cannot be written is
// logged and left to the time-out that was registered before it.
void SendWaitable(base::core::IYubCore& core, uint8_t sid, uint8_t cid, const nbase::Marshallable& body,
                  base::core::CoreCallback callback, int timeout_s);
void LogUnreadableAnswer(const base::core::LinkFrame& frame, const char* what);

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

}  // namespace room_request_detail

// Sends `request` on `core` from its core thread; its answer reaches
// `command.on_answer` of `owner` with `result`. `timeout_s` is the room's
// wait for an answer.
template <typename Owner, typename Request, typename Reply>
void SendRoomCommand(Owner* owner, base::core::IYubCore& core, const RoomCommand<Owner, Request, Reply>& command,
                     Request request, RoomResultFunction result, int timeout_s) {
  using Answer = RoomAnswer<Request, Reply>;
  DCHECK_ON_THREAD(core.CoreThreadId());
  auto asked = std::make_shared<const Request>(std::move(request));
  auto handler = owner->ToWeakCallback([owner, on_answer = command.on_answer](Answer& answer) {
    (owner->*on_answer)(answer);
  });
  RoomPendingAnswer pending{[handler, asked](const base::core::LinkFrame& frame, const nbase::Unpack& body,
                                             const RoomResultFunction& result_function) {
    Reply reply;
    int32_t code = frame.res;
    if (code == base::core::ResultOk && !room_request_detail::ReadReply(frame, body, reply)) {
      code = base::core::ResultTimeout;
      reply = Reply();
    }
    Answer answer{code, *asked, std::move(reply), result_function};
    handler(answer);
  }};
  room_request_detail::SendWaitable(core, command.sid, command.cid, *asked,
                                    base::core::CoreCallback(std::move(result), std::move(pending)), timeout_s);
}

// Posts the send of `request` to the core thread of `weak_core` (any
// thread); `prepare`, when given, runs on the core thread first.
template <typename Owner, typename Request, typename Reply>
void PostRoomCommand(Owner* owner, const std::weak_ptr<base::core::IYubCore>& weak_core,
                     const RoomCommand<Owner, Request, Reply>& command, Request request, RoomResultFunction result,
                     int timeout_s, void (*prepare)(Request&) = nullptr) {
  std::shared_ptr<base::core::IYubCore> core = weak_core.lock();
  if (!core) {
    RoomAnswer<Request, Reply> refused{room_request_detail::kResultNoRoom, request, Reply(), result};
    (owner->*command.on_answer)(refused);
    return;
  }
  auto asked = std::make_shared<Request>(std::move(request));
  core->PostTask(FROM_HERE, owner->ToWeakCallback([owner, weak_core, command, asked, result, timeout_s, prepare] {
    std::shared_ptr<base::core::IYubCore> alive = weak_core.lock();
    if (!alive)
      return;
    if (prepare)
      prepare(*asked);
    SendRoomCommand(owner, *alive, command, std::move(*asked), result, timeout_s);
  }));
}

}  // namespace service
}  // namespace yub_chatroom

#endif  // YUB_CHATROOM_SERVICE_SERVICE_CHATROOM_ROOM_REQUEST_H_
