// The result objects of team operations and team events: built by their
// raiser on its stack and handed by pointer for one synchronous call; the
// receiver copies what it keeps. The super-team service builds the same
// classes. Plain data; any thread.
#ifndef YUB_SERVICE_SERVICE_TEAM_TEAM_CALLBACK_PARAM_H_
#define YUB_SERVICE_SERVICE_TEAM_TEAM_CALLBACK_PARAM_H_

#include <cstdint>
#include <functional>
#include <list>
#include <map>
#include <memory>
#include <string>

#include "core/core/core_callback_param.h"
#include "core/core/property.h"
#include "yub_service/service/team/team_records.h"

namespace yub {
namespace service {

// A caller's own result function of one team operation: (result code,
// notification id, team id, result JSON, extension text).
using TeamEventResultCallback =
    std::function<void(int32_t, int32_t, const std::unique_ptr<std::string>&, const std::unique_ptr<std::string>&,
                       const std::unique_ptr<std::string>&)>;

class TeamOperateParam : public base::core::IAsynCallbackParam {
 public:
  int32_t code = 0;
  std::string tid;
  // Empty for events nobody asked for: those go to the host's registered
  // team-event callback.
  TeamEventResultCallback callback;
};

// Accounts added and accounts the server did not add (create, invite).
class TeamAccountsAddedParam : public TeamOperateParam {
 public:
  std::list<std::string> accids;
  std::list<std::string> failed_accids;
};
using CreateTeamParam = TeamAccountsAddedParam;
using InviteUserParam = TeamAccountsAddedParam;

// A list of accounts: removed ones (kick; with 403 the one that may not be
// removed), or managers added or removed.
class TeamAccountsParam : public TeamOperateParam {
 public:
  std::list<std::string> accids;
};
using KickUserParam = TeamAccountsParam;
using TeamAddManagersParam = TeamAccountsParam;

// One record: team information (get, update) or a member (update own or
// another's).
class TeamRecordParam : public TeamOperateParam {
 public:
  base::core::Property record;
};
using GetTeamInfoParam = TeamRecordParam;
using UpdateTeamParam = TeamRecordParam;
using TeamListUpdateParam = TeamRecordParam;

// One account: the applicant or the invitor.
class TeamJoinApplyPassParam : public TeamOperateParam {
 public:
  std::string accid;
};

class TeamTransferParam : public TeamOperateParam {
 public:
  std::string new_owner;
  bool leave = false;
};

class TeamMuteMemberParam : public TeamOperateParam {
 public:
  std::string accid;
  int32_t mute = 0;
};

class TeamMuteParam : public TeamOperateParam {
 public:
  int32_t mute_type = 0;
};

class TeamGetMuteListParam : public TeamOperateParam {
 public:
  std::list<base::core::Property> members;
};

class TeamMsgAckPropsParam : public TeamOperateParam {
 public:
  std::list<base::core::Property> records;
  std::map<std::string, std::string> msg_ids;  // server id -> client id
};

class TeamMsgAckInfoParam : public TeamOperateParam {
 public:
  base::core::Property key;
  std::list<std::string> read_accids;
  std::list<std::string> unread_accids;
};

// A team event: its id and the result JSON text {"data": ..., "id": ...}.
class TeamEventParam : public TeamOperateParam {
 public:
  NotificationId notification_id{};
  std::string result;
};

// The common part of an answer's parameter: its code, and the team and the
// caller's function its request carried.
template <typename Param, typename Answer>
Param TeamParamOf(const Answer& answer) {
  Param param;
  param.code = answer.code;
  param.tid = answer.request.tid;
  param.callback = answer.request.callback;
  return param;
}

// Hands `param` to the reply function of the operation, when it has one.
template <typename Callback, typename Param>
void AnswerTeamCaller(const Callback& reply, Param& param) {
  if (reply)
    reply(&param);
}

// The answer of a member-list request; F is the request's own function.
template <typename F>
class TGetTeamUsersExParam : public base::core::IAsynCallbackParam {
 public:
  int32_t code = 0;
  std::string tid;
  bool include_member_info = true;
  std::string json_extension;
  F callback;
};

}  // namespace service
}  // namespace yub

#endif  // YUB_SERVICE_SERVICE_TEAM_TEAM_CALLBACK_PARAM_H_
