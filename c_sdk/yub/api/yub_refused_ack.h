#ifndef C_SDK_YUB_API_YUB_REFUSED_ACK_H_
#define C_SDK_YUB_API_YUB_REFUSED_ACK_H_

// The acks of sends refused at the door while the library is being cleaned
// up (texts and custom notifications): they reach the host through the ack
// pair it registered, which the C layer keeps as well, since the talk manager
// that holds the registration is being torn down meanwhile.

#include <functional>
#include <string>

#include "c_sdk/common/yub_api_refusal.h"
#include "yub_sdk/yub_sdk_defs.h"

namespace yub {
namespace capi {
inline namespace YUB_CAPI_LIBRARY_NAMESPACE {

// What a send's ack names: its receiver (under `receiver_key` in the host's
// JSON) and its client id, and 20000; a text's ack also has its time tag (0).
struct RefusedAck {
  const char* receiver_key;
  bool with_time_tag;
};
constexpr RefusedAck kRefusedTextAck{"to_accid", true};
constexpr RefusedAck kRefusedNotificationAck{"to_account", false};

// The answer of a refused send of `json_msg` through `kept`.
std::function<void()> RefusedSendAck(KeptPair<yub_text_cb_func>& kept, const RefusedAck& shape, const char* json_msg);

}  // namespace YUB_CAPI_LIBRARY_NAMESPACE
}  // namespace capi
}  // namespace yub

#endif  // C_SDK_YUB_API_YUB_REFUSED_ACK_H_
