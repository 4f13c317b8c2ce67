#ifndef YUB_CHATROOM_SERVICE_SERVICE_NOTIFY_NOTIFY_SERVICE_H_
#define YUB_CHATROOM_SERVICE_SERVICE_NOTIFY_NOTIFY_SERVICE_H_

// The room core's notify service (4): the link server may wrap a frame of
// another service of the room in a notify frame (commands 10 and 11: uint64
// key, the inner header in its notify form, the inner body); this service
// unwraps it and hands it to the room's service that owns it, as if it had
// come unwrapped, with the notify frame's serial. It keeps no read marks and
// sends nothing. Runs on the room's core thread; InvokeInitService on the
// entering thread before the first login.

#include <cstdint>
#include <memory>

#include "core/core/service.h"
#include "core/core/service_id.h"
#include "core/core/yub_core.h"
#include "extension/callback/weak_callback.h"

namespace yub_chatroom {
namespace service {

class NotifyService : public base::core::IService, public nbase::SupportWeakCallback {
 public:
  static constexpr unsigned short kServiceId = base::core::SVID_YUB_NOTIFY;
  static constexpr uint8_t kCidNotify = 10;
  static constexpr uint8_t kCidNotify2 = 11;

  explicit NotifyService(std::weak_ptr<base::core::IYubCore> core);

  void Release() override { delete this; }
  int OnPacket(base::core::LinkFrame& frame, const nbase::Unpack& body) override;

  void InvokeInitService(int64_t room_id) { room_id_ = room_id; }

 private:
  int DispatchNotifyMessage(base::core::LinkFrame& inner, const nbase::Unpack& body);
  int DispatchToOwner(base::core::LinkFrame& inner, const nbase::Unpack& body);

  std::weak_ptr<base::core::IYubCore> core_;
  // The number of the room's core thread, for the checks of what runs there.
  const int64_t core_thread_;
  int64_t room_id_ = 0;
};

}  // namespace service
}  // namespace yub_chatroom

#endif  // YUB_CHATROOM_SERVICE_SERVICE_NOTIFY_NOTIFY_SERVICE_H_
