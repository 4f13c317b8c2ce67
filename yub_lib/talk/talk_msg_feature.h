// How a received message arrived, between the flags of its parameter and the
// feature the talk service wrote into a batched copy (tag 1002). Pure
// functions; any thread.
#ifndef YUB_LIB_TALK_TALK_MSG_FEATURE_H_
#define YUB_LIB_TALK_TALK_MSG_FEATURE_H_

#include <cstdint>

#include "core/core/property.h"
#include "yub_lib/helper/talk_helper.h"
#include "yub_service/service/talk/talk_receive_param.h"

namespace yub {

// A parameter for one message of a batch, flagged by its feature tag (1
// leave, 2 roam, 3 sync; 4 custom only when `with_custom`).
service::ReceiveMsgParam ReceiveParamFromFeature(const base::core::Property& msg, bool with_custom);

// The feature the host is told: leave, else roam, else sync, else custom.
MsgFeature FeatureOfReceiveParam(const service::ReceiveMsgParam& param);

}  // namespace yub

#endif  // YUB_LIB_TALK_TALK_MSG_FEATURE_H_
