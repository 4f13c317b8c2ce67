// Command ids of the team service (8); the super-team service (21) sends most
// of the same bodies under its own ids. Shared by the service, its manager
// and the development server's tests.
#ifndef YUB_SERVICE_SERVICE_TEAM_TEAM_TAGS_H_
#define YUB_SERVICE_SERVICE_TEAM_TEAM_TAGS_H_

#include <cstdint>

namespace yub {
namespace service {

enum TeamCommand : uint8_t {
  kTeamCidCreate = 1,
  kTeamCidSendMsgAck = 2,        // push: the ack of a team message send
  kTeamCidReceiveMsg = 3,        // push
  kTeamCidReceiveMsgs = 4,       // push
  kTeamCidInvite = 5,
  kTeamCidKick = 6,
  kTeamCidUpdateInfo = 7,
  kTeamCidLeave = 8,
  kTeamCidGetInfo = 9,
  kTeamCidBatchGetInfo = 10,     // its answer comes as a push
  kTeamCidGetMembers = 11,
  kTeamCidDismiss = 12,
  kTeamCidJoinApply = 13,
  kTeamCidPassApply = 14,
  kTeamCidRejectApply = 15,
  kTeamCidAddManagers = 16,
  kTeamCidRemoveManagers = 17,
  kTeamCidTransfer = 18,
  kTeamCidUpdateMyMember = 19,
  kTeamCidUpdateOtherNick = 20,
  kTeamCidAcceptInvite = 21,
  kTeamCidRejectInvite = 22,
  kTeamCidRoamingMsgs = 23,
  kTeamCidMsgsByKeyword = 24,
  kTeamCidMuteMember = 25,
  kTeamCidGetMuteList = 27,
  kTeamCidMsgAck = 28,
  kTeamCidMsgAckCount = 29,
  kTeamCidMsgAckInfo = 30,
  kTeamCidMsgAckPush = 31,       // push: read receipts
  kTeamCidMute = 32,
  kTeamCidGetInvitors = 33,
  kTeamCidSyncCreate = 101,      // push: created on another client
  kTeamCidReceiveMsgSelf = 102,  // push: own message from another client
  kTeamCidSyncInfo = 109,        // push: teams changed since the sync timetag
  kTeamCidSyncMembers = 111,     // push: one team's member list
  kTeamCidSyncMyMember = 119,    // push: own member record changed elsewhere
};

// Server codes the team and super-team answers act on.
enum TeamResultCode : int32_t {
  kResNotMember = 803,
  kResTeamGone = 804,
  kResApplyPending = 808,
  kResInvitePending = 810,
  kResSomeNotInvited = 813,
};

}  // namespace service
}  // namespace yub

#endif  // YUB_SERVICE_SERVICE_TEAM_TEAM_TAGS_H_
