/*
 * Sends room requests and routes their answers back. SendWaitable registers a request with a
 * callback whose context holds a RoomPendingAnswer; when the answer arrives, DeliverRoomAnswer
 * recognises the request by the type of that context and runs the function stored there, which
 * reads the body and calls the handler.
 */
#include "yub_chatroom_service/service/chatroom/room_request.h"

#include "extension/log/log.h"

namespace yub_chatroom {
namespace service {

bool DeliverRoomAnswer(const base::core::LinkFrame& frame, const nbase::Unpack& body,
                       const base::core::CoreCallback& callback) {
  // A context of another type gives null here, and the false that follows leaves the answer to the
  // caller.
  const RoomPendingAnswer* pending = nbase::any_cast_ptr<RoomPendingAnswer>(&callback.context);
  if (!pending || !pending->deliver)
    return false;
  pending->deliver(frame, body, callback.callback);
  return true;
}

namespace room_request_detail {

void SendWaitable(base::core::IYubCore& core, uint8_t sid, uint8_t cid, const nbase::Marshallable& body,
                  base::core::CoreCallback callback, int timeout_s) {
  base::core::LinkFrame frame(sid, cid);
  try {
    core.SendWaitablePacket(frame, body, callback, timeout_s);
  } catch (const std::exception& error) {
    // Registered before it was written: its time-out still answers it once.
    YLOG_ERR("ChatRoom request CID {0} not sent: body cannot be written ({1})") << static_cast<int>(cid)
                                                                               << error.what();
  }
}

void LogUnreadableAnswer(const base::core::LinkFrame& frame, const char* what) {
  // The command id is widened to int so that it logs as a number, not as a character.
  YLOG_ERR("ChatRoom reply of command {0} serial {1} unreadable: {2}")
      << static_cast<int>(frame.cid) << frame.ser << what;
}

}  // namespace room_request_detail
}  // namespace service
}  // namespace yub_chatroom
