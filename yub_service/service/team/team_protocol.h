// Request and reply bodies of the team protocol (service 8), which the
// super-team protocol (21) reuses for most of its commands. A request also
// carries the caller's functions: a copy of the whole request rides with the
// waitable request and comes back to the answer handler. Plain values; any
// thread.
#ifndef YUB_SERVICE_SERVICE_TEAM_TEAM_PROTOCOL_H_
#define YUB_SERVICE_SERVICE_TEAM_TEAM_PROTOCOL_H_

#include <cstdint>
#include <functional>
#include <list>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "core/core/property.h"
#include "extension/memory/packet.h"
#include "yub_service/service/talk/history_query_service.h"
#include "yub_service/service/team/team_callback_param.h"

namespace yub {
namespace service {

// A member-list request's own function: (team id, result code, include
// member info, result JSON, extension text).
using TeamMemberListCallback =
    std::function<void(const std::unique_ptr<std::string>&, int32_t, bool, const std::unique_ptr<std::string>&,
                       const std::unique_ptr<std::string>&)>;
// An inviter query's function: (result code, team id, member -> inviter).
using TeamInvitorCallback = std::function<void(int32_t, const std::string&, const std::map<std::string, std::string>&)>;

// ---- wire helpers shared by the team and super-team bodies ----

// A team id held as decimal text, written as a uint64 (empty text: 0).
void PushTeamId(nbase::Pack& pack, const std::string& tid);
// A uint64 team id read as its decimal text.
std::string PopTeamId(const nbase::Unpack& unpack);
void PushTextList(nbase::Pack& pack, const std::list<std::string>& texts);
std::list<std::string> PopTextList(const nbase::Unpack& unpack);

// ---- requests: marshalled only ----

class TeamRequestBase : public nbase::Marshallable {
 public:
  void unmarshal(const nbase::Unpack&) override {}

  TeamEventResultCallback callback;
  std::string tid;
};

// A request of team `tid` with the caller's function.
template <typename Request>
Request TeamRequestOf(const std::string& tid, const TeamEventResultCallback& callback) {
  Request request;
  request.tid = tid;
  request.callback = callback;
  return request;
}

// The requests whose body is the team id alone (leave, dismiss, get info,
// get mute list).
class TeamIdRequest : public TeamRequestBase {
 public:
  void marshal(nbase::Pack& pack) const override;
};
using LeaveTeamRequest = TeamIdRequest;
using DismissTeamRequest = TeamIdRequest;
using GetTeamInfoRequest = TeamIdRequest;
using GetMuteListRequest = TeamIdRequest;

// The requests whose body is the team id and a list of accounts (kick, add
// or remove managers).
class TeamAccountsRequest : public TeamRequestBase {
 public:
  void marshal(nbase::Pack& pack) const override;
  std::list<std::string> accids;
};
using KickUserRequest = TeamAccountsRequest;
using TeamAddManagersRequest = TeamAccountsRequest;

// The requests whose body is one record (update team info, update a member).
class TeamRecordRequest : public TeamRequestBase {
 public:
  void marshal(nbase::Pack& pack) const override;
  base::core::Property record;
};
using UpdateTeamInfoRequest = TeamRecordRequest;
using TeamListUpdateRequest = TeamRecordRequest;
using TeamMsgAckInfoRequest = TeamRecordRequest;

// Team id followed by one or two texts (join apply: reason; pass apply:
// applicant; reject apply: applicant, reason; accept invitation: invitor;
// reject invitation: invitor, reason).
class TeamTextsRequest : public TeamRequestBase {
 public:
  void marshal(nbase::Pack& pack) const override;
  std::string account;  // the applicant or invitor; unused for join apply
  std::string reason;
  bool has_account = true;
  bool has_reason = true;
};

class CreateTeamRequest : public TeamRequestBase {
 public:
  void marshal(nbase::Pack& pack) const override;
  base::core::Property info;
  std::list<std::string> accids;
  std::string postscript;
};

class InviteUserRequest : public TeamRequestBase {
 public:
  void marshal(nbase::Pack& pack) const override;
  std::list<std::string> accids;
  std::string invitation;
  std::string attachment;
};

class TeamTransferRequest : public TeamRequestBase {
 public:
  void marshal(nbase::Pack& pack) const override;
  std::string new_owner;
  bool leave = false;
};

class TeamMuteMemberRequest : public TeamRequestBase {
 public:
  void marshal(nbase::Pack& pack) const override;
  std::string accid;
  int32_t mute = 0;
};

class TeamMuteRequest : public TeamRequestBase {
 public:
  void marshal(nbase::Pack& pack) const override;
  int32_t mute_type = 0;
};

// Message keys (tag 0 team id, tag 1 server message id); the map (server id
// -> client id) stays with the request for the answer.
class TeamMsgAckRequest : public TeamRequestBase {
 public:
  void marshal(nbase::Pack& pack) const override;
  std::list<base::core::Property> keys;
  std::map<std::string, std::string> msg_ids;
};

class GetTListInvitorRequest : public TeamRequestBase {
 public:
  void marshal(nbase::Pack& pack) const override;
  std::string invitor_tid;  // the base's tid stays empty
  std::list<std::string> accids;
  TeamInvitorCallback invitor_callback;
};

// The extra options of a member-list request (not sent).
struct GetTeamUserListExParam {
  bool include_member_info = true;
  std::string json_extension;
  uint64_t list_timetag = 0;  // stored once the list arrived
  bool reply_to_caller = true;
  bool replace_all = false;
};

template <typename F>
class TGetTeamUserListRequest : public nbase::Marshallable {
 public:
  void marshal(nbase::Pack& pack) const override {
    PushTeamId(pack, tid);
    pack.push_uint64(timetag);
  }
  void unmarshal(const nbase::Unpack&) override {}
  std::string tid;
  uint64_t timetag = 0;
  F callback;
};

template <typename F>
class TGetTeamUserListRequestWithExParam : public TGetTeamUserListRequest<F> {
 public:
  GetTeamUserListExParam ex;
};
using GetTeamUserListRequest = TGetTeamUserListRequestWithExParam<TeamMemberListCallback>;

class BatchGetTeamInfoRequest : public nbase::Marshallable {
 public:
  void marshal(nbase::Pack& pack) const override { pack.push_uint64(timetag); }
  void unmarshal(const nbase::Unpack&) override {}
  uint64_t timetag = 0;
};

class TeamRoamingMsgsRequest : public nbase::Marshallable {
 public:
  void marshal(nbase::Pack& pack) const override;
  void unmarshal(const nbase::Unpack&) override {}
  std::string tid;
  QueryMsglogOnlineRequestParam query;
  QueryMsglogResultCallback callback;
};

class TeamQueryMsgsByKeywordRequest : public nbase::Marshallable {
 public:
  void marshal(nbase::Pack& pack) const override;
  void unmarshal(const nbase::Unpack&) override {}
  std::string tid;
  QueryMsgsByKeywordOnlineRequestParam query;
  QueryMsglogResultCallback callback;
};

// ---- replies and pushes: unmarshalled only ----

class TeamResponse : public nbase::Marshallable {
 public:
  void marshal(nbase::Pack&) const override {}
};

// A body that is one record (join apply, accept invitation, team-created
// push, member-update push, get team info).
class TeamRecordResponse : public TeamResponse {
 public:
  void unmarshal(const nbase::Unpack& unpack) override { record.unmarshal(unpack); }
  base::core::Property record;
};
using SyncCreateTeamResponse = TeamRecordResponse;
using TeamListUpdateSyncNotify = TeamRecordResponse;
using GetTeamInfoResponse = TeamRecordResponse;

// A join application's answer carries the team also with 808.
class TeamJoinApplyResponse : public TeamRecordResponse {
 public:
  static bool ReadsBodyOn(int32_t code) { return code == 200 || code == 808; }
};
using TeamInviteAcceptResponse = TeamRecordResponse;

// A body that is a list of records (messages, receipts).
class TeamRecordsResponse : public TeamResponse {
 public:
  void unmarshal(const nbase::Unpack& unpack) override;
  std::list<base::core::Property> records;
};
using TeamRoamingMsgsResponse = TeamRecordsResponse;
using TeamQueryMsgsByKeywordResponse = TeamRecordsResponse;
using TeamMsgAckResponse = TeamRecordsResponse;

class CreateTeamResponse : public TeamResponse {
 public:
  static bool ReadsBodyOn(int32_t code) { return code == 200 || code == 810; }
  void unmarshal(const nbase::Unpack& unpack) override;
  base::core::Property info;
  std::list<std::string> failed_accids;
};

class InviteUserResponse : public TeamResponse {
 public:
  static bool ReadsBodyOn(int32_t code) { return code == 200 || code == 810 || code == 813; }
  void unmarshal(const nbase::Unpack& unpack) override;
  uint64_t timetag = 0;
  std::list<std::string> failed_accids;
};

// A kick's answer has a body worth reading only with 403: the account that
// may not be removed.
class KickUserForbiddenResponse : public TeamResponse {
 public:
  static bool ReadsBodyOn(int32_t code) { return code == 403; }
  void unmarshal(const nbase::Unpack& unpack) override { accid = unpack.pop_varstr(); }
  std::string accid;
};

class LeaveTeamResponse : public TeamResponse {
 public:
  void unmarshal(const nbase::Unpack& unpack) override;
  std::string tid;
  uint64_t second = 0;
};

class TeamMsgAckInfoResponse : public TeamResponse {
 public:
  void unmarshal(const nbase::Unpack& unpack) override;
  base::core::Property key;
  std::list<std::string> read_accids;
  std::list<std::string> unread_accids;
};

class GetTListInvitorResponse : public TeamResponse {
 public:
  // A repeated account keeps its first inviter.
  void unmarshal(const nbase::Unpack& unpack) override;
  std::map<std::string, std::string> invitors;
};

class GetMuteListResponse : public TeamResponse {
 public:
  void unmarshal(const nbase::Unpack& unpack) override;
  std::string tid;
  std::list<base::core::Property> members;
};

class GetTeamUserListResponse : public TeamResponse {
 public:
  void unmarshal(const nbase::Unpack& unpack) override;
  std::string tid;
  std::list<base::core::Property> members;
  uint64_t timetag = 0;
  bool sync_all = false;
};

class BatchGetTeamInfoResponse : public TeamResponse {
 public:
  void unmarshal(const nbase::Unpack& unpack) override;
  std::list<base::core::Property> teams;
  uint64_t timetag = 0;
};

class SyncTeamInfoResponse : public TeamResponse {
 public:
  void unmarshal(const nbase::Unpack& unpack) override;
  uint64_t timetag = 0;
  std::list<base::core::Property> teams;
};

// Drops from an invitee list the accounts the server did not add.
class FilterMetrod {
 public:
  explicit FilterMetrod(const std::list<std::string>& accids) : accids_(accids) {}
  bool operator()(const std::string& accid) const;

 private:
  std::list<std::string> accids_;
};

}  // namespace service
}  // namespace yub

#endif  // YUB_SERVICE_SERVICE_TEAM_TEAM_PROTOCOL_H_
