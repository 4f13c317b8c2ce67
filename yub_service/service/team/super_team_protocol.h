// The bodies of the super-team protocol (service 21) that differ from the
// team protocol's (team_protocol.h), whose other bodies and records the
// super-team service sends and reads as they are. Plain values; any thread.
#ifndef YUB_SERVICE_SERVICE_TEAM_SUPER_TEAM_PROTOCOL_H_
#define YUB_SERVICE_SERVICE_TEAM_SUPER_TEAM_PROTOCOL_H_

#include <cstdint>
#include <list>
#include <string>

#include "core/core/property.h"
#include "extension/memory/packet.h"
#include "yub_service/service/team/team_protocol.h"
#include "yub_service/service/team/team_records.h"

namespace yub {
namespace service {

// Super-team records are the team records: the same tags, JSON and
// translations of the server's numeric keys.
using SuperTeamServiceHelper = TeamServiceHelper;

// A member list's own function: (team id, result code, include member info,
// result JSON, extension text), as a team's.
using SuperTeamMemberListCallback = TeamMemberListCallback;

// ---- requests ----

// Team id, the invitees and the postscript; no attachment travels.
class InviteSuperUserRequest : public TeamAccountsRequest {
 public:
  void marshal(nbase::Pack& pack) const override;
  std::string postscript;
};

// Team id, the member (always one, as a list) and the mute value.
class SuperTeamMuteMemberRequest : public TeamAccountsRequest {
 public:
  void marshal(nbase::Pack& pack) const override;
  int32_t mute = 0;
};

// Team id and the last read time of the session.
class SuperTeamMsgAckRequest : public TeamRequestBase {
 public:
  void marshal(nbase::Pack& pack) const override;
  uint64_t read_time = 0;
};

// ---- replies and pushes ----

class InviteSuperUserResponse : public TeamResponse {
 public:
  static bool ReadsBodyOn(int32_t code) { return code == 200 || code == 810 || code == 813; }
  void unmarshal(const nbase::Unpack& unpack) override;
  std::list<std::string> failed_accids;
  uint64_t timetag = 0;  // the invitees' join and update time
};

// Super-team records, the full-list flag and a time tag: the answer of the
// batch query (12) and the sync of the account's super teams (109).
class SuperTeamInfosResponse : public TeamResponse {
 public:
  void unmarshal(const nbase::Unpack& unpack) override;
  std::list<base::core::Property> teams;
  bool full = false;
  uint64_t timetag = 0;
};
using BatchGetSuperTeamInfoResponse = SuperTeamInfosResponse;
using SyncSuperTeamInfosResponse = SuperTeamInfosResponse;

// One frame of a member list (113).
class SuperTeamSyncUserListResponse : public TeamResponse {
 public:
  void unmarshal(const nbase::Unpack& unpack) override;
  std::string tid;
  std::list<base::core::Property> members;
  bool full = false;
  uint64_t timetag = 0;
};

// A super-team session read on another device (125).
class SyncSuperTeamOnlineAckResponse : public TeamResponse {
 public:
  void unmarshal(const nbase::Unpack& unpack) override;
  std::string tid;
  uint64_t timetag = 0;
};

}  // namespace service
}  // namespace yub

#endif  // YUB_SERVICE_SERVICE_TEAM_SUPER_TEAM_PROTOCOL_H_
