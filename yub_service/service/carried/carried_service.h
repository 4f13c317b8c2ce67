// A service that carries requests and pushes through unchanged, reading
// nothing of them but result codes and the channel id of a channel's first
// push: the video call (9) and the data tunnel (11) are one such service with
// two tables. A kind's request rows (Command, one per request) name the
// result parameter its answer is handed on as; its push table (CarriedKind)
// names for each push command the record it is read as, and so the parameter
// (CarriedParam) handed to the callback registered for that command. The
// first push of a channel (an incoming call, a new tunnel) is announced once
// per channel id for the service's life.
//
// Runs on the core thread: answers, pushes and every callback. Invoke_ and
// Register methods may be called from any thread.
//
// Adding a kind: its bodies and parameters in <kind>_protocol.h (the shapes,
// and what both kinds have member for member, are in carried_protocol.h), its
// interface, and a class deriving from CarriedService<Interface> whose
// constructor hands the base its CarriedKind and which holds its rows:
//   const Command<VideoChatService, VideoChatHangupRequest> VideoChatService::kHangup{
//       kSid, kVChatCidHangup, &VideoChatService::HandResult<VideoChatHangupResParam>};
#ifndef YUB_SERVICE_SERVICE_CARRIED_CARRIED_SERVICE_H_
#define YUB_SERVICE_SERVICE_CARRIED_CARRIED_SERVICE_H_

#include <array>
#include <cassert>
#include <cstddef>
#include <cstdint>
#include <list>
#include <utility>

#include "core/core/result_code.h"
#include "core/core/service.h"
#include "extension/callback/weak_callback.h"
#include "extension/log/log.h"
#include "extension/thread/thread_checker.h"
#include "yub_service/request/command.h"
#include "yub_service/request/plain_push.h"
#include "yub_service/service/carried/carried_protocol.h"
#include "yub_service/yub_service_core_manager.h"

namespace yub {
namespace service {

// Channel ids a channel's first push was announced for, for the life of its
// service: a second announcement of one is a repeat. Never pruned, as a
// repeat may come however late. One thread only.
class AnnouncedChannels {
 public:
  // `repeat_log` is logged for a repeat, the channel id in place of {0}.
  explicit AnnouncedChannels(const char* repeat_log) : repeat_log_(repeat_log) {}

  // True the first time `channel_id` is seen (it is then remembered).
  bool First(uint64_t channel_id);

 private:
  const char* repeat_log_;
  std::list<uint64_t> seen_;
};

// Reads a push's body and hands what it makes of it to the push's callback.
// A body that cannot be read throws out of here, as every reader does, and
// the frame is dropped by whoever dispatched it.
using PushReader = void (*)(const nbase::Unpack& body, const PushSlot& slot, AnnouncedChannels& announced);

// The parameter of a push is what it carried.
template <typename Push>
void HandOnRead(Push& push, const PushSlot& slot) {
  CarriedParam<typename Push::Carried> param;
  static_cast<typename Push::Carried&>(param) = std::move(push);
  slot.Run(&param);
}

// The reader of a push record `Push`.
template <typename Push>
void HandOn(const nbase::Unpack& body, const PushSlot& slot, AnnouncedChannels&) {
  Push push;
  push.unmarshal(body);
  HandOnRead(push, slot);
}

// HandOn for a channel's first push: a repeat is read (its channel id is in
// the body) but reaches nobody, and the id is remembered only once the whole
// push was read.
template <typename Push>
void HandOnFirst(const nbase::Unpack& body, const PushSlot& slot, AnnouncedChannels& announced) {
  Push push;
  push.unmarshal(body);
  if (announced.First(push.channel_id))
    HandOnRead(push, slot);
}

struct CarriedPush {
  uint8_t cid;
  PushReader read;
};

constexpr size_t kCarriedPushCount = 7;

// One kind of carried-through service beside its request rows: its service
// id, its pushes (each with a callback of its own) and its log lines.
struct CarriedKind {
  uint16_t sid;
  const char* unknown_push_log;  // a push it does not have: {0} the command id
  const char* repeat_log;        // a channel's first push again: {0} the channel id
  std::array<CarriedPush, kCarriedPushCount> pushes;

  // The place of push `cid` in `pushes`; kCarriedPushCount when it has none.
  size_t PushIndex(uint8_t cid) const;
};

// The members a reply carried, handed on in the result parameter that has
// them; a reply without a body hands on nothing.
template <typename Reply, typename Param>
void CarryReply(Reply& reply, Param& param) {
  static_cast<typename Reply::Carried&>(param) = std::move(reply);
}
template <typename Param>
void CarryReply(NoReply&, Param&) {}

template <typename Interface>
class CarriedService : public Interface, public nbase::SupportWeakCallback {
 public:
  void Release() override { delete this; }

  // A push the kind does not have is logged and answered 2; one that failed
  // is returned unread with its own code; one nobody listens to is dropped
  // unread. 0 otherwise.
  int OnPacket(base::core::LinkFrame& frame, const nbase::Unpack& body) override {
    DCHECK_ON_THREAD(kThreadCore);
    const size_t index = kind_.PushIndex(frame.cid);
    if (index == kCarriedPushCount) {
      YLOG_APP(kind_.unknown_push_log) << static_cast<int>(frame.cid);
      return base::core::kOnPacketCommandNotSupport;
    }
    if (frame.res != base::core::ResultOk)
      return frame.res;
    if (slots_[index].IsSet())
      kind_.pushes[index].read(body, slots_[index], announced_);
    return 0;
  }

  bool OnWaitablePacket(base::core::LinkFrame& frame, const nbase::Unpack& body,
                        const base::core::CoreCallback& callback) override {
    return DeliverAnswer(frame, body, callback);
  }

 protected:
  explicit CarriedService(const CarriedKind& kind)
      : Interface(kind.sid), kind_(kind), announced_(kind.repeat_log) {}

  // Replaces the callback of push `cid`, one of the kind's table; an empty
  // function switches it off.
  void Listen(uint8_t cid, const ReplyCallback& cb) {
    const size_t index = kind_.PushIndex(cid);
    assert(index < kCarriedPushCount);
    if (index < kCarriedPushCount)
      slots_[index].Set(cb);
  }

  // The answer handler of every request row: the caller's callback, when
  // there is one, gets a `Param` with the answer's code, what the request's
  // Echo puts in it and, only on 200, the reply's members.
  template <typename Param, typename Request, typename Reply>
  void HandResult(CommandAnswer<Request, Reply>& answer) {
    DCHECK_ON_THREAD(kThreadCore);
    Param param;
    param.res_code = answer.code;
    Echo(answer.request, param);
    if (answer.code == base::core::ResultOk)
      CarryReply(answer.reply, param);
    if (answer.reply_callback)
      answer.reply_callback(&param);
  }

 private:
  const CarriedKind& kind_;
  std::array<PushSlot, kCarriedPushCount> slots_;
  AnnouncedChannels announced_;  // core thread only
};

}  // namespace service
}  // namespace yub

#endif  // YUB_SERVICE_SERVICE_CARRIED_CARRIED_SERVICE_H_
