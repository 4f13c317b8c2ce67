// Delivery of a push whose body is a plain record (video call, data tunnel):
// a push that failed is returned unread with its own code; one nobody listens
// to is dropped unread; otherwise it is read and handed on as a parameter.
#ifndef YUB_SERVICE_REQUEST_PLAIN_PUSH_H_
#define YUB_SERVICE_REQUEST_PLAIN_PUSH_H_

#include <algorithm>
#include <cstdint>
#include <list>

#include "core/core/core_callback_param.h"
#include "core/core/link_frame.h"
#include "core/core/result_code.h"
#include "extension/memory/packet.h"
#include "yub_service/callback_slot.h"

namespace yub {
namespace service {

using PushSlot = CallbackSlot<base::core::IAsynCallbackParam*>;

// 0 when handled or dropped, else the push's own result code. A body that
// cannot be read throws out of here, as every reader does, and the frame is
// dropped by whoever dispatched it.
template <typename Record, typename Param>
int DeliverPlainPush(const PushSlot& slot, const base::core::LinkFrame& frame, const nbase::Unpack& body,
                     Param (*to_param)(Record&)) {
  if (frame.res != base::core::ResultOk)
    return frame.res;
  if (!slot.IsSet())
    return 0;
  Record record;
  record.unmarshal(body);
  Param param = to_param(record);
  slot.Run(&param);
  return 0;
}

// Channel ids an incoming call or tunnel was announced for, for the life of
// its service: a second announcement of one is a repeat. Never pruned, as a
// repeat may come however late. One thread only.
class AnnouncedChannels {
 public:
  // True the first time `channel_id` is seen (it is then remembered).
  bool First(uint64_t channel_id) {
    if (std::find(seen_.begin(), seen_.end(), channel_id) != seen_.end())
      return false;
    seen_.push_back(channel_id);
    return true;
  }

 private:
  std::list<uint64_t> seen_;
};

}  // namespace service
}  // namespace yub

#endif  // YUB_SERVICE_REQUEST_PLAIN_PUSH_H_
