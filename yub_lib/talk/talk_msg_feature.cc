/*
 * Turns the one feature tag of a batched message into an arrival flag of its receive parameter,
 * and the flags back into a feature.
 */
#include "yub_lib/talk/talk_msg_feature.h"

namespace yub {

service::ReceiveMsgParam ReceiveParamFromFeature(const base::core::Property& msg, bool with_custom) {
  service::ReceiveMsgParam param(msg);
  switch (msg.get_int32(kTalkTagMsgFeature)) {
    case kMsgFeatureLeaveMsg:
      param.is_leave = true;
      break;
    case kMsgFeatureRoamMsg:
      param.is_roam = true;
      break;
    case kMsgFeatureSyncMsg:
      param.is_sync = true;
      break;
    // Assigned, not set to true: a caller that passes false gets a customized message without its
    // custom mark.
    case kMsgFeatureCustomizedMsg:
      param.is_custom = with_custom;
      break;
    default:
      break;
  }
  return param;
}

MsgFeature FeatureOfReceiveParam(const service::ReceiveMsgParam& param) {
  // Order decides here: with is_leave and is_sync both set the answer is leave.
  if (param.is_leave)
    return kMsgFeatureLeaveMsg;
  if (param.is_roam)
    return kMsgFeatureRoamMsg;
  if (param.is_sync)
    return kMsgFeatureSyncMsg;
  if (param.is_custom)
    return kMsgFeatureCustomizedMsg;
  return kMsgFeatureDefault;
}

}  // namespace yub
