// A service that carries requests and pushes through unchanged, reading
// nothing of them but result codes and the channel id of a channel's first
// push: the video call (9) and the data tunnel (11) are one such service with
// two tables. A kind's request rows (Command, one per request) name the
// function that makes the caller's result parameter of an answer; its push
// table (CarriedKind) names for each push command the reader that makes the
// parameter handed to the callback registered for that command. The first
// push of a channel (an incoming call, a new tunnel) is announced once per
// channel id for the service's life.
//
// Runs on the core thread: answers, pushes and every callback. Invoke_ and
// Register methods may be called from any thread.
//
// Adding a kind: its records and parameters in <kind>_protocol.h (those both
// kinds share, member for member, are in carried_protocol.h), its interface,
// and a class deriving from CarriedService<Interface> that holds its rows:
//   const Command<VideoChatService, VideoChatHangupRequest> VideoChatService::kHangup{
//       kSid, kVChatCidHangup, &VideoChatService::HandResult<&ChannelResult<VideoChatHangupRequest>>};
// and whose constructor hands the base its CarriedKind.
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

namespace carried_detail {

// What a conversion `To (*)(From&)` reads and makes.
template <typename Function>
struct Conversion;
template <typename To, typename From>
struct Conversion<To (*)(From&)> {
  using Source = From;
  using Result = To;
};

}  // namespace carried_detail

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

// The reader of a push whose record `kToParam` turns into its parameter.
template <auto kToParam>
void HandOn(const nbase::Unpack& body, const PushSlot& slot, AnnouncedChannels&) {
  typename carried_detail::Conversion<decltype(kToParam)>::Source push;
  push.unmarshal(body);
  auto param = kToParam(push);
  slot.Run(&param);
}

// HandOn for a channel's first push: a repeat is read (its channel id is in
// the body) but reaches nobody, and the id is remembered only once the whole
// push was read.
template <auto kToParam>
void HandOnFirst(const nbase::Unpack& body, const PushSlot& slot, AnnouncedChannels& announced) {
  typename carried_detail::Conversion<decltype(kToParam)>::Source push;
  push.unmarshal(body);
  if (!announced.First(push.channel_id))
    return;
  auto param = kToParam(push);
  slot.Run(&param);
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
  // there is one, gets what `kToResult` makes of the answer.
  template <auto kToResult>
  void HandResult(typename carried_detail::Conversion<decltype(kToResult)>::Source& answer) {
    DCHECK_ON_THREAD(kThreadCore);
    auto param = kToResult(answer);
    if (answer.reply_callback)
      answer.reply_callback(&param);
  }

 private:
  const CarriedKind& kind_;
  std::array<PushSlot, kCarriedPushCount> slots_;
  AnnouncedChannels announced_;  // core thread only
};

// ---- results both kinds make alike ----

inline bool Answered(int32_t code) { return code == base::core::ResultOk; }

template <typename Request>
KeepCallingResParam KeepCallingResult(CommandAnswer<Request, KeepCallingReply>& answer) {
  KeepCallingResParam param;
  param.res_code = answer.code;
  param.channel_id = answer.request.channel_id;
  if (Answered(answer.code))
    param.text_list = std::move(answer.reply.text_list);
  return param;
}

template <typename Request>
CalleeAckResParam CalleeAckResult(CommandAnswer<Request>& answer) {
  CalleeAckResParam param;
  param.res_code = answer.code;
  param.channel_id = answer.request.channel_id;
  param.accept = answer.request.accept;
  return param;
}

template <typename Request>
ChannelResParam ChannelResult(CommandAnswer<Request>& answer) {
  ChannelResParam param;
  param.res_code = answer.code;
  param.channel_id = answer.request.channel_id;
  return param;
}

template <typename Param, typename Request>
Param CreateChannelResult(CommandAnswer<Request, ChannelIdReply>& answer) {
  Param param;
  param.res_code = answer.code;
  param.channel_name = answer.request.channel_name;
  if (Answered(answer.code))
    param.channel_id = answer.reply.channel_id;
  return param;
}

LoseMembersResParam LoseMembersResult(CommandAnswer<LoseMembersRequest>& answer);

}  // namespace service
}  // namespace yub

#endif  // YUB_SERVICE_SERVICE_CARRIED_CARRIED_SERVICE_H_
