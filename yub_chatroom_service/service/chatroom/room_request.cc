#include "yub_chatroom_service/service/chatroom/room_request.h"

#include "core/core/service_id.h"
#include "extension/log/log.h"
#include "extension/thread/thread_checker.h"

namespace yub_chatroom {
namespace service {

void SendRoomRequestNow(const std::shared_ptr<base::core::IYubCore>& core, uint8_t cid,
                        std::shared_ptr<const nbase::Marshallable> request, const ChatRoomCallback& result,
                        int timeout_s) {
  DCHECK_ON_THREAD(core->CoreThreadId());
  base::core::LinkFrame frame(base::core::SVID_YUB_CHATROOM, cid);
  const nbase::Marshallable& body = *request;
  core->SendWaitablePacket(frame, body, base::core::CoreCallback(result, nbase::any(std::move(request))),
                           timeout_s);
}

bool ReadRoomReply(const base::core::LinkFrame& frame, const std::function<void()>& read) {
  try {
    read();
    return true;
  } catch (const std::exception& error) {
    YLOG_ERR("ChatRoom reply of command {0} serial {1} unreadable: {2}")
        << static_cast<int>(frame.cid) << frame.ser << error.what();
    return false;
  }
}

}  // namespace service
}  // namespace yub_chatroom
