#ifndef YUB_CHATROOM_SERVICE_SERVICE_CHATROOM_ROOM_REQUEST_H_
#define YUB_CHATROOM_SERVICE_SERVICE_CHATROOM_ROOM_REQUEST_H_

// The one road of a room operation of the chatroom service (13): the
// operation's request object (its arguments in wire order and the host's
// completion) goes out from the room's core thread as a waitable request of
// its command, registered with a core callback that holds the manager's result
// function and the request itself; the reply (or the core's 408, 415, 416)
// comes back to the command's handler, which takes the request out of the
// callback, reads the body on 200 only, and calls the result function once
// with its parameter object. None of these requests is resent.
// PostRoomRequest: any thread. The rest: the room's core thread.

#include <cstdint>
#include <exception>
#include <functional>
#include <memory>
#include <string>
#include <utility>

#include "core/core/core_callback.h"
#include "core/core/link_frame.h"
#include "core/core/yub_core.h"
#include "extension/any/any.h"
#include "extension/memory/packet.h"

namespace yub_chatroom {
namespace service {

using ChatRoomCallback = std::function<void(base::core::IAsynCallbackParam*)>;

// What finally answers the host, carried from the manager through the
// request to the reply: (room id, code, result text, extension text), or
// without the result text.
using RoomResultCompletion = std::function<void(int64_t, int, const std::string&, const std::string&)>;
using RoomPlainCompletion = std::function<void(int64_t, int, const std::string&)>;

// Sends `request` as command `cid` of service 13 on `core`, waiting
// `timeout_s` for its reply (the room's own wait). Core thread.
void SendRoomRequestNow(const std::shared_ptr<base::core::IYubCore>& core, uint8_t cid,
                        std::shared_ptr<const nbase::Marshallable> request, const ChatRoomCallback& result,
                        int timeout_s);

// Posts the send to the core thread, bound to `owner`'s weak flag: a request
// whose service is gone by then is dropped. Any thread.
template <typename Owner, typename Request>
void PostRoomRequest(Owner* owner, const std::weak_ptr<base::core::IYubCore>& weak_core, uint8_t cid,
                     Request request, ChatRoomCallback result, int timeout_s) {
  std::shared_ptr<base::core::IYubCore> core = weak_core.lock();
  if (!core)
    return;
  std::shared_ptr<const nbase::Marshallable> sent = std::make_shared<const Request>(std::move(request));
  core->PostTask(owner->ToWeakCallback([weak_core, cid, sent, result, timeout_s] {
    if (std::shared_ptr<base::core::IYubCore> alive = weak_core.lock())
      SendRoomRequestNow(alive, cid, sent, result, timeout_s);
  }));
}

// The request a reply belongs to; null when the callback holds another kind.
template <typename Request>
const Request* SentRoomRequest(const base::core::CoreCallback& callback) {
  const auto* held = nbase::any_cast_ptr<std::shared_ptr<const nbase::Marshallable>>(&callback.context);
  return held && *held ? dynamic_cast<const Request*>(held->get()) : nullptr;
}

// Reads a reply body of result 200. A body that cannot be read counts as no
// answer at all (false, with a log): its caller answers 408, as the time-out
// would have, at once.
bool ReadRoomReply(const base::core::LinkFrame& frame, const std::function<void()>& read);

}  // namespace service
}  // namespace yub_chatroom

#endif  // YUB_CHATROOM_SERVICE_SERVICE_CHATROOM_ROOM_REQUEST_H_
