// The callback of a push whose body is a plain record (video call, data
// tunnel, pass-through proxy): it is handed the push's parameter, valid only
// during the call.
#ifndef YUB_SERVICE_REQUEST_PLAIN_PUSH_H_
#define YUB_SERVICE_REQUEST_PLAIN_PUSH_H_

#include "core/core/core_callback_param.h"
#include "yub_service/callback_slot.h"

namespace yub {
namespace service {

using PushSlot = CallbackSlot<base::core::IAsynCallbackParam*>;

}  // namespace service
}  // namespace yub

#endif  // YUB_SERVICE_REQUEST_PLAIN_PUSH_H_
