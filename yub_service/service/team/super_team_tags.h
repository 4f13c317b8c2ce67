// Command ids of the super-team service (21): its commands and the frames it
// is pushed. Shared by the service, its manager and the development server.
#ifndef YUB_SERVICE_SERVICE_TEAM_SUPER_TEAM_TAGS_H_
#define YUB_SERVICE_SERVICE_TEAM_SUPER_TEAM_TAGS_H_

#include <cstdint>

namespace yub {
namespace service {

enum SuperTeamCommand : uint8_t {
  kSuperTeamCidCreate = 1,
  kSuperTeamCidSendMsgAck = 2,  // push: the ack of a super-team message send
  kSuperTeamCidReceiveMsg = 3,  // push
  kSuperTeamCidDismiss = 4,
  kSuperTeamCidInvite = 5,
  kSuperTeamCidKick = 6,
  kSuperTeamCidLeave = 7,
  kSuperTeamCidUpdateInfo = 8,
  kSuperTeamCidGetInfo = 9,
  kSuperTeamCidUpdateMyMember = 10,
  kSuperTeamCidGetMuteList = 11,
  kSuperTeamCidBatchGetInfo = 12,  // its answer comes as push 12
  kSuperTeamCidGetMembers = 13,
  kSuperTeamCidRoamingMsgs = 14,
  kSuperTeamCidMsgAckCount = 15,
  kSuperTeamCidCustomMsg = 16,  // its ack comes as push 16
  kSuperTeamCidRecall = 17,
  kSuperTeamCidRecallPush = 18,  // push
  kSuperTeamCidSysMsg = 19,      // push
  kSuperTeamCidJoinApply = 20,
  kSuperTeamCidPassApply = 21,
  kSuperTeamCidRejectApply = 22,
  kSuperTeamCidAcceptInvite = 23,
  kSuperTeamCidRejectInvite = 24,
  kSuperTeamCidSessionAck = 25,
  kSuperTeamCidAddManagers = 26,
  kSuperTeamCidRemoveManagers = 27,
  kSuperTeamCidMute = 28,
  kSuperTeamCidMuteMember = 29,
  kSuperTeamCidUpdateOtherNick = 30,
  kSuperTeamCidTransfer = 31,
  kSuperTeamCidMsgAckInfo = 32,
  kSuperTeamCidSyncCreate = 101,       // push: created on another client
  kSuperTeamCidReceiveMsgSync = 102,   // push: a message the sync delivers
  kSuperTeamCidSyncInfos = 109,        // push: the account's super teams
  kSuperTeamCidSyncMember = 110,       // push: one member record changed
  kSuperTeamCidMemberFrame = 113,      // one frame of a member list
  kSuperTeamCidRecallSync = 117,       // push: a recall the sync delivers
  kSuperTeamCidSyncSessionAck = 125,   // push: a session read on another device
};

}  // namespace service
}  // namespace yub

#endif  // YUB_SERVICE_SERVICE_TEAM_SUPER_TEAM_TAGS_H_
