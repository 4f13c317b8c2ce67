// What the talk service hands on for received messages: one message, or a
// list of them (one session's batch, and the base of the other list records).
#ifndef YUB_SERVICE_SERVICE_TALK_TALK_RECEIVE_PARAM_H_
#define YUB_SERVICE_SERVICE_TALK_TALK_RECEIVE_PARAM_H_

#include <functional>
#include <list>

#include "core/core/core_callback_param.h"
#include "core/core/property.h"
#include "yub_service/service/notify/held_mark_reads.h"

namespace yub {
namespace service {

// Set on what the server waits to see marked read: a receiver that stores the
// messages' rows calls it inside the callback and frees the hold it answers
// once their commit has ended (to send when the rows are kept or known to
// need none). Not called, the service marks the messages read as the
// callback returns, as it does for what has no row to store.
using HoldMarkRead = std::function<MarkReadRelease()>;

// One received message (a message Property) and where it came from.
class ReceiveMsgParam : public base::core::IAsynCallbackParam {
 public:
  ReceiveMsgParam() = default;
  explicit ReceiveMsgParam(const base::core::Property& msg_in) : msg(msg_in) {}

  int32_t res_code = 200;
  base::core::Property msg;
  bool is_leave = false;
  bool is_last = false;
  bool is_sync = false;
  bool is_roam = false;
  bool is_custom = false;
  HoldMarkRead hold_mark_read;
};

// Received Properties in order; for a message batch one session's messages in
// ascending time. The callback that gets a batch may move its messages out.
class ReceiveMsgsParam : public base::core::IAsynCallbackParam {
 public:
  std::list<base::core::Property> msgs;
  bool is_offline = false;
  HoldMarkRead hold_mark_read;
};

// One broadcast message; empty when the push carried no id.
class ReceiveBroadcastMsgParam : public base::core::IAsynCallbackParam {
 public:
  base::core::Property msg;
};

// Broadcast messages caught up at sync, in ascending time.
class ReceiveBroadcastMsgsParam : public base::core::IAsynCallbackParam {
 public:
  std::list<base::core::Property> msgs;
  bool is_offline = false;
  bool is_sync = false;
};

}  // namespace service
}  // namespace yub

#endif  // YUB_SERVICE_SERVICE_TALK_TALK_RECEIVE_PARAM_H_
