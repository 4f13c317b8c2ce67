// Commands and tags of service 7's system-message, custom-notification,
// net-call and broadcast pushes, and the notification kinds they are marked
// read under. Pure data; any thread.
#ifndef YUB_SERVICE_SERVICE_TALK_TALK_SYSMSG_PROTOCOL_H_
#define YUB_SERVICE_SERVICE_TALK_TALK_SYSMSG_PROTOCOL_H_

#include <cstdint>

#include "yub_service/service/talk/talk_tags.h"

namespace yub {
namespace service {

enum TalkSysMsgCommand : uint8_t {
  kTalkCidReceiveSysMsg = 3,
  kTalkCidReceiveCustomizedMsg = 5,
  kTalkCidReceiveBroadcastMsg = 17,
  kTalkCidReceiveLeaveSysMsgs = 201,
  kTalkCidReceiveLeaveNetCallMsgs = 202,
  kTalkCidReceiveBroadcastMsgs = 206,
  kTalkCidReceiveLeaveSuperTeamSysMsgs = 209,
};

// Tags of a broadcast Property.
enum TalkBroadcastWireTag : uint32_t {
  kBroadcastWireTagId = 1,
  kBroadcastWireTagTime = 4,
};

// Values of kTalkTagMsgFeature.
constexpr char kLocalFeatureLeave[] = "1";
constexpr char kLocalFeatureCustom[] = "4";

// System-message types the service treats apart.
enum TalkSysMsgType : int32_t {
  kSysMsgTypeTeamInvite = 2,
  kSysMsgTypeTeamMemberUpdate = 4,
  kSysMsgTypeFriendAdd = 5,
  kSysMsgTypeFriendDelete = 6,
  kSysMsgTypeSuperTeamInvite = 17,
  kSysMsgTypeSuperTeamCustom = 103,  // a custom notification to a super team
};
// True for the customized types 100, 101 and 103.
inline bool IsCustomSysMsgType(int32_t type) { return type == 100 || type == 101 || type == 103; }

// (service id, command id) pairs under which the notifications are marked read.
struct MarkReadKind {
  uint8_t sid;
  uint8_t cid;
};
constexpr MarkReadKind kMarkSysMsg{7, 3};
constexpr MarkReadKind kMarkSuperTeamSysMsg{21, 19};
constexpr MarkReadKind kMarkBroadcast{7, 17};
constexpr MarkReadKind kMarkNetCall{9, 11};

}  // namespace service
}  // namespace yub

#endif  // YUB_SERVICE_SERVICE_TALK_TALK_SYSMSG_PROTOCOL_H_
