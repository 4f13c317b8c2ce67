// Tags of the talk service's bodies: a message Property and a system-message
// Property, shared by the service and the managers that build and read them.
#ifndef YUB_SERVICE_SERVICE_TALK_TALK_TAGS_H_
#define YUB_SERVICE_SERVICE_TALK_TALK_TAGS_H_

#include <cstdint>

namespace yub {

// Tags of a message Property.
enum TalkMsgTag : uint32_t {
  kTalkTagToType = 0,
  kTalkTagToAccid = 1,
  kTalkTagFromId = 2,
  kTalkTagFromClientType = 4,
  kTalkTagFromDeviceId = 5,
  kTalkTagFromNick = 6,
  kTalkTagTime = 7,
  kTalkTagMsgType = 8,
  kTalkTagBody = 9,
  kTalkTagAttach = 10,
  kTalkTagClientMsgId = 11,
  kTalkTagServerMsgId = 12,
  kTalkTagResendFlag = 13,
  // Update time tag of the sender's own name card.
  kTalkTagSenderUInfoTimetag = 14,
  kTalkTagServerExt = 15,
  kTalkTagPushPayload = 16,
  kTalkTagPushContent = 17,
  kTalkTagForcePushList = 18,
  kTalkTagForcePushContent = 19,
  kTalkTagIsForcePush = 20,
  kTalkTagAntiSpamEnable = 21,
  kTalkTagAntiSpamContent = 22,
  kTalkTagAntiSpamBusinessId = 23,
  kTalkTagClientAntiSpamHitting = 24,
  kTalkTagAntiSpamUsingQuelt = 25,
  kTalkTagTeamMsgAck = 26,
  kTalkTagIsUpdateSession = 28,
  kTalkTagCloudHistory = 100,
  kTalkTagRoamMsg = 101,
  kTalkTagSyncMsg = 102,
  kTalkTagRoutableMsg = 105,
  kTalkTagPushEnable = 107,
  kTalkTagOfflineMsg = 108,
  kTalkTagPushNeedBadge = 109,
  kTalkTagPushPrefix = 110,
  kTalkTagTeamMsgUnreadCount = 112,
  kTalkTagLogStatus = 1000,
  kTalkTagLogSubStatus = 1001,
  // How a batched received copy arrived (its MsgFeature).
  kTalkTagMsgFeature = 1002,
  kTalkTagLocalExt = 1003,
  // Set to 1 by the history store on a message it already holds.
  kTalkTagRepeated = 1100,
};

// Tags of a system-message Property.
enum SysMsgTag : uint32_t {
  kSysMsgTagTime = 0,
  kSysMsgTagType = 1,
  kSysMsgTagToAccount = 2,
  kSysMsgTagFromAccount = 3,
  kSysMsgTagMsg = 4,
  kSysMsgTagAttach = 5,
  kSysMsgTagMsgId = 6,
  kSysMsgTagCustomSaveFlag = 7,
  kSysMsgTagCustomApnsText = 8,
  kSysMsgTagPushPayload = 9,
  kSysMsgTagAntiSpamEnable = 12,
  kSysMsgTagAntiSpamContent = 13,
  kSysMsgTagPushEnable = 107,
  kSysMsgTagPushNeedBadge = 109,
  kSysMsgTagPushPrefix = 110,
  kSysMsgTagLogStatus = 1000,
};

}  // namespace yub

#endif  // YUB_SERVICE_SERVICE_TALK_TALK_TAGS_H_
