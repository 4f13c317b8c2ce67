// The hold a received message's (or batch's) receiver may take on its
// mark-read: the talk service and the super-team service put it on what they
// hand on, and mark read at once what no receiver held.
#ifndef YUB_SERVICE_SERVICE_TALK_TALK_MARK_READ_HOLD_H_
#define YUB_SERVICE_SERVICE_TALK_TALK_MARK_READ_HOLD_H_

#include <cstdint>
#include <list>
#include <memory>
#include <vector>

#include "yub_service/service/talk/talk_receive_param.h"

namespace yub {
namespace service {

// Keys of one kind of notification (service id, command id).
struct MarkReadKeys {
  uint8_t sid = 0;
  uint8_t cid = 0;
  std::list<uint64_t> keys;
};

// What a receiver calls to hold back the mark-read of `keys` until its rows
// are stored; `held` records that one did (core thread). A second call, or
// one without a notify service, holds nothing and answers null.
HoldMarkRead HoldMarkReadOf(std::vector<MarkReadKeys> keys, const std::shared_ptr<bool>& held);

}  // namespace service
}  // namespace yub

#endif  // YUB_SERVICE_SERVICE_TALK_TALK_MARK_READ_HOLD_H_
