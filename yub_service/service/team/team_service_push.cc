// The team service's pushes: team messages and send acks (handed to the talk
// service), the post-login sync of teams and member lists, changes made on
// the account's other clients, read receipts, and the team notifications
// inside messages. Core thread.
#include <algorithm>
#include <list>
#include <string>
#include <utility>

#include <json/value.h>

#include "core/core/host_named_ids.h"
#include "core/core/json_config_field.h"
#include "core/core/result_code.h"
#include "core/core/service_id.h"
#include "core/core/service_of.h"
#include "core/core/yub_core.h"
#include "extension/json/json_writer.h"
#include "extension/log/log.h"
#include "extension/strings/string_number.h"
#include "extension/thread/thread_checker.h"
#include "yub_service/service/sync/sync_service_interface.h"
#include "yub_service/service/talk/talk_receive_list.h"
#include "yub_service/service/talk/talk_service.h"
#include "yub_service/service/team/team_service.h"
#include "yub_service/service/team/team_tags.h"
#include "yub_service/yub_service_core_manager.h"

namespace yub {
namespace service {

namespace {

// Tags of a message the team service reads.
constexpr uint32_t kMsgTagTeamId = 1;
// RecordHostCanName requires the team, sender and attachment tags to be usable before a
// notification is worked on; the remaining tags are read as they are needed further down.
constexpr uint32_t kMsgTagFrom = 2;
constexpr uint32_t kMsgTagFromClientType = 4;
constexpr uint32_t kMsgTagTime = 7;
constexpr uint32_t kMsgTagType = 8;
constexpr uint32_t kMsgTagAttach = 10;
constexpr int32_t kMsgTypeNotification = 5;

// Gives an empty string when there is no core, so callers need no null check of their own.
std::string CurrentUid() {
  auto core = IYubCore_Get();
  return core ? core->GetUid() : std::string();
}

// The result may be null, so each handler tests it before passing a message or an ack on. The
// packet still counts as handled when there is no talk service.
ITalkService* Talk() { return base::core::ServiceOf<ITalkService>(IYubCore_Get()); }

// Builds a partial member record that holds just the given tags. RefreshDocData uses it to say
// which member fields a notification sets. The key in the pair is const because that is the
// element type of a standard map, which lets the list go straight into the map's constructor.
base::core::Property Model(std::initializer_list<std::pair<const uint32_t, std::string>> tags) {
  return base::core::Property(base::core::Property::PropertyMap(tags));
}

// The event text {"data": {key: value}}.
std::string DataEvent(const char* key, const Json::Value& value) {
  // Indexing a missing member of a mutable Json::Value creates it, so the inner "data" object
  // needs no line of its own.
  Json::Value event(Json::objectValue);
  event["data"][key] = value;
  return base::extension::WriteStyledJson(event);
}

// Text that is not a number gives 0, so a caller cannot tell it from a real 0. The parser's own
// result decides, not what it may have left in value.
uint64_t ParseUint64(const std::string& text) {
  uint64_t value = 0;
  return nbase::StringToUint64(text, &value) ? value : 0;
}

// Lets a field arrive as a string or as a number: "1" and 1 both give "1". Null, arrays and
// objects give empty text, which ParseUint64 then turns into 0.
std::string JsonText(const Json::Value& value) {
  if (value.isString())
    return value.asString();
  // The unsigned test picks the conversion, so a value above the signed 64-bit range keeps its
  // digits, while -5 goes the signed way and gives "-5".
  if (value.isIntegral())
    return value.isUInt64() ? std::to_string(value.asUInt64()) : std::to_string(value.asInt64());
  return std::string();
}

// A server's number; anything else reads as 0.
int32_t JsonInt(const Json::Value& value) {
  int32_t number = 0;
  (void)base::core::ReadJsonInteger(value, number);
  return number;
}

// Whom a team notification names for the host, beside its name cards.
enum class Named {
  // HostData adds no account field for this one. AccountsOf still looks for "ids" or "id" in the
  // data, which is how a dismissal can be about the account.
  kNobody,
  kIds,     // "ids": the data's list
  kId,      // "id": the data's one account
  kSender,  // "id": the sender, the one member it is about
};

// What a team notification that carries the team's record does to the
// account's own membership in it.
enum class Membership {
  kUnchanged,
  kJoinsWhenNamed,      // a member again when it is about the account
  kLeavesWhenNamed,     // no member any more when it is about the account
  kDismissedWhenNamed,  // no member, and the team gone, when it is about the account
  kJoins,               // a member: only members hear of it
};

// A kind of team notification is a row: what the host hears of it and what it
// does to the account's membership. A kind without a row reaches the host with
// its name cards and extension only.
struct NotificationRow {
  NotificationId kind;
  Named named;
  bool shows_team;  // "team_info": the team's record as the notification has it
  bool mutes;       // "mute": the members' new mute flag (and the "ids" it may also name)
  // ChangeMembership applies this to the team record inside the notification, so it has no effect
  // when the notification brings no such record.
  Membership membership;
};

// Take a kick with ids [a, b] as client b receives it: AccountsOf returns both, ChangeMembership
// sets member_valid to 0 in the record, and HostData passes the ids on. Client c gets the same ids
// but leaves member_valid as it was sent.
constexpr NotificationRow kNotificationRows[] = {
    {kNotificationIdTeamInvite, Named::kIds, false, false, Membership::kJoinsWhenNamed},
    {kNotificationIdTeamKick, Named::kIds, false, false, Membership::kLeavesWhenNamed},
    {kNotificationIdTeamLeave, Named::kSender, false, false, Membership::kLeavesWhenNamed},
    {kNotificationIdTeamUpdate, Named::kNobody, true, false, Membership::kUnchanged},
    {kNotificationIdTeamDismiss, Named::kNobody, false, false, Membership::kDismissedWhenNamed},
    {kNotificationIdTeamApplyPass, Named::kId, false, false, Membership::kJoins},
    {kNotificationIdTeamOwnerTransfer, Named::kId, false, false, Membership::kUnchanged},
    {kNotificationIdTeamAddManager, Named::kIds, false, false, Membership::kUnchanged},
    {kNotificationIdTeamRemoveManager, Named::kIds, false, false, Membership::kUnchanged},
    {kNotificationIdTeamInviteAccept, Named::kSender, false, false, Membership::kJoins},
    {kNotificationIdTeamMuteMember, Named::kId, true, true, Membership::kUnchanged},
};

// The row of `kind`; a kind without one names nobody and changes nothing.
NotificationRow RowOf(NotificationId kind) {
  // The first match wins, so a second row for the same kind would have no effect.
  for (const NotificationRow& row : kNotificationRows) {
    if (row.kind == kind)
      return row;
  }
  return {kind, Named::kNobody, false, false, Membership::kUnchanged};
}

// The accounts the notification is about: its sender for a leave or an
// accepted invitation, else the data's list or its one account.
std::list<std::string> AccountsOf(const NotificationRow& row, const Json::Value& data, const std::string& from,
                                  NotificationId id) {
  std::list<std::string> accids;
  // A list wins over a single account: data with both "ids" and "id" yields the list alone. The
  // data is const here, so asking for a missing "ids" gives null and inserts nothing.
  if (row.named == Named::kSender) {
    accids.push_back(from);
  } else if (data["ids"].isArray()) {
    for (const Json::Value& account : data["ids"])
      accids.push_back(JsonText(account));
  } else if (data.isMember("id")) {
    accids.push_back(JsonText(data["id"]));
  } else {
    // Kinds that name nobody come here as well, so this log line alone does not mean a malformed
    // notification. The list stays empty and the notification is then not about the account.
    YLOG_APP("receive team notification without id data : {0}") << NotificationEnumText(id);
  }
  return accids;
}

// Edits the notification's team record in place, before HostData copies it and RefreshDocData
// saves it. The caller passes a non-empty object; about_me matters just for the "WhenNamed" cases.
void ChangeMembership(Membership membership, bool about_me, Json::Value& team_info) {
  switch (membership) {
    case Membership::kJoinsWhenNamed:
      if (about_me)
        team_info["member_valid"] = 1;
      break;
    case Membership::kLeavesWhenNamed:
      if (about_me)
        team_info["member_valid"] = 0;
      break;
    case Membership::kDismissedWhenNamed:
      // A dismissal ends the team as well as the membership, so both flags go to 0. RefreshDocData
      // makes the same split when it passes true or false to CleanTeam.
      if (about_me) {
        team_info["member_valid"] = 0;
        team_info["valid"] = 0;
      }
      break;
    case Membership::kJoins:
      team_info["member_valid"] = 1;
      break;
    case Membership::kUnchanged:
      break;
  }
}

// An invitation's origin, for the log.
void LogInvite(const std::string& attach, const Json::Value& team_info, bool has_info) {
  YLOG_APP("TeamService Notification TeamInvite attach is {0}") << attach;
  if (!has_info || JsonInt(team_info["type"]) != 1)
    return;
  if (!team_info.isMember("be_invite_mode"))
    YLOG_APP("create team from backend.");
  else if (JsonInt(team_info["be_invite_mode"]) != 1)
    YLOG_APP("invite from backend.");
}

// The data the host reads in place of the server's; `mute`: whether the
// members it names were muted.
Json::Value HostData(const NotificationRow& row, const Json::Value& data, const std::string& from,
                     const Json::Value& team_info, bool* mute) {
  // The result starts empty instead of as a copy of the server's data, so a field that is not
  // carried over below does not reach the host.
  Json::Value out(Json::objectValue);
  // The key is set in either case, to null when the server sent no "uinfos". RefreshDocData later
  // searches these translated cards for an inviter.
  out["name_cards"] = data.isMember("uinfos") ? TeamServiceHelper::TranslateUinfosJson(data["uinfos"]) : Json::Value();
  if (data.isMember("attach"))
    out["attach"] = data["attach"];
  // A missing "ids" or "id" reads as null from the const data, and the host then gets the key with
  // a null value.
  switch (row.named) {
    case Named::kIds:
      out["ids"] = data["ids"];
      break;
    case Named::kId:
      out["id"] = data["id"];
      break;
    case Named::kSender:
      out["id"] = from;
      break;
    case Named::kNobody:
      break;
  }
  if (row.shows_team)
    out["team_info"] = team_info;
  if (row.mutes) {
    if (data.isMember("ids"))
      out["ids"] = data["ids"];
    // JsonText lets the flag come as 1 or "1". Just the value 1 counts as muted: a missing or
    // unreadable flag gives 0, and a 2 is shown to the host as 2 while *mute ends up false.
    const int32_t value = static_cast<int32_t>(ParseUint64(JsonText(data["mute"])));
    out["mute"] = value;
    *mute = value == 1;
  }
  return out;
}

}  // namespace

int TeamService::OnPacket(base::core::LinkFrame& frame, const nbase::Unpack& body) {
  // The handlers share the tlist_sync_ containers without taking a lock, so they depend on running
  // on this one thread.
  DCHECK_ON_THREAD(kThreadCore);
  // An error is logged but not turned away here. The send ack has to go on with its error, and the
  // other handlers test frame.res themselves and return kOnPacketLinkFrameError.
  if (frame.res != base::core::ResultOk)
    YLOG_WAR("Team Service OnPacket command id {0} res error: {1}") << static_cast<int>(frame.cid) << frame.res;
  switch (frame.cid) {
    case kTeamCidSendMsgAck:
      return OnPacket_TeamSayAck(frame, body);
    case kTeamCidReceiveMsg:
      return OnPacket_ReceiveMsg(frame, body, false);
    case kTeamCidReceiveMsgSelf:
      return OnPacket_ReceiveMsg(frame, body, true);
    case kTeamCidReceiveMsgs:
      return OnPacket_ReceiveMsgs(frame, body);
    case kTeamCidBatchGetInfo:
      return OnPacket_BatchGetTeamInfo(frame, body);
    case kTeamCidMsgAckPush:
      return OnPacket_TeamMsgAckNotify(frame, body);
    case kTeamCidSyncCreate:
      return OnPacket_SyncTeamCreate(frame, body);
    case kTeamCidSyncInfo:
      return OnPacket_SyncTeamInfo(frame, body);
    case kTeamCidSyncMembers:
      return OnPacket_SyncTeamUserList(frame, body);
    case kTeamCidSyncMyMember:
      return OnPacket_SyncUpdateTeamList(frame, body);
    default:
      YLOG_APP("Team Service OnPacket command id {0} is not support: ") << static_cast<int>(frame.cid);
      return base::core::kOnPacketCommandNotSupport;
  }
}

// Passes the ack on whatever its result code, so that the talk service also gets the acks of
// failed sends.
int TeamService::OnPacket_TeamSayAck(base::core::LinkFrame& frame, const nbase::Unpack& body) {
  if (ITalkService* talk = Talk())
    talk->DispatchSendMsgAck(frame, body);
  return base::core::kOnPacketHandled;
}

int TeamService::OnPacket_ReceiveMsg(base::core::LinkFrame& frame, const nbase::Unpack& body, bool self) {
  if (frame.res != base::core::ResultOk)
    return base::core::kOnPacketLinkFrameError;
  base::core::Property msg;
  msg.unmarshal(body);
  // The notification is worked on first because this rewrites the attachment inside msg.
  // Dispatched earlier, the message would carry the server's form of the data to the talk service.
  if (msg.get_int32(kMsgTagType) == kMsgTypeNotification)
    OnReceiveTeamNotification(msg, false);
  if (ITalkService* talk = Talk())
    talk->DispatchReceiveMsg(msg, frame, false, false, self, false);
  return base::core::kOnPacketHandled;
}

int TeamService::OnPacket_ReceiveMsgs(base::core::LinkFrame& frame, const nbase::Unpack& body) {
  if (frame.res != base::core::ResultOk)
    return base::core::kOnPacketLinkFrameError;
  ReceiveMessageListResponse list;
  list.unmarshal(body);
  // The talk service's batch road hands team notifications back to us.
  if (ITalkService* talk = Talk())
    talk->DispatchReceiveMsgs(list.msgs, false, false, false);
  return base::core::kOnPacketHandled;
}

int TeamService::OnPacket_BatchGetTeamInfo(base::core::LinkFrame& frame, const nbase::Unpack& body) {
  if (frame.res != base::core::ResultOk)
    return base::core::kOnPacketLinkFrameError;
  BatchGetTeamInfoResponse response;
  response.unmarshal(body);
  // The reply's team records go to the store as they came; no host event is raised here.
  SaveTeamsData(response.teams);
  return base::core::kOnPacketHandled;
}

int TeamService::OnPacket_TeamMsgAckNotify(base::core::LinkFrame& frame, const nbase::Unpack& body) {
  if (frame.res != base::core::ResultOk)
    return base::core::kOnPacketLinkFrameError;
  TeamMsgAckResponse response;
  response.unmarshal(body);
  TeamMsgAckPropsParam param;
  param.code = frame.res;
  param.records = std::move(response.records);
  // The host hears each count with its message's id and its reader's.
  constexpr uint32_t kCountTagClientId = 102;
  constexpr uint32_t kCountTagReader = 103;
  base::core::DropRecordsHostCannotName(param.records, {kCountTagClientId, kCountTagReader},
                                        "a team message's readers");
  // param lives on this stack frame, so a callback can use the pointer just for the length of the
  // call.
  team_msg_ack_cb_.Run(&param);
  return base::core::kOnPacketHandled;
}

int TeamService::OnPacket_SyncUpdateTeamList(base::core::LinkFrame& frame, const nbase::Unpack& body) {
  if (frame.res != base::core::ResultOk)
    return base::core::kOnPacketLinkFrameError;
  TeamListUpdateSyncNotify notify;
  notify.unmarshal(body);
  const base::core::Property& member = notify.record;
  const std::string tid = std::to_string(member.get_uint64(kTeamMemberTagTeamId));
  // The member is saved before the event is raised, so a host that reacts to the event by reading
  // the member does not get the old values.
  SaveUserData(tid, member.get_string(kTeamMemberTagAccid), member);
  RaiseTeamEvent(base::core::ResultOk, kNotificationIdTeamSyncUpdateTlist, tid,
                 DataEvent("team_member", TeamServiceHelper::TeamListPropertyToJsonValue(member)));
  return base::core::kOnPacketHandled;
}

int TeamService::OnPacket_SyncTeamCreate(base::core::LinkFrame& frame, const nbase::Unpack& body) {
  if (frame.res != base::core::ResultOk)
    return base::core::kOnPacketLinkFrameError;
  SyncCreateTeamResponse response;
  response.unmarshal(body);
  base::core::Property& team = response.record;
  const std::string tid = std::to_string(team.get_uint64(kTeamInfoTagId));
  if (team.get_int32(kTeamInfoTagType) == 0) {
    // Set ahead of SyncTeamList, which turns back at once for a record whose member_valid is 0.
    team.put_int32(kTeamInfoTagMemberValid, 1);
    // Kept before SyncTeamList runs, because that call lowers the tag to the stored timetag when
    // it starts a fetch. Read afterwards, the announced value could be lost.
    const uint64_t announced = team.get_uint64(kTeamInfoTagListTime);
    SyncTeamList(tid, team);
    // The record goes on with 0, so it does not claim a member list that has yet to arrive;
    // ApplySyncedTeams takes a timetag of 0 as a list to be fetched. The announced value travels
    // with the request in ex.
    team.put_uint64(kTeamInfoTagListTime, 0);
    GetTeamUserListExParam ex;
    ex.list_timetag = announced;
    ex.reply_to_caller = false;
    Invoke_GetTeamUserList(tid, 0, ex, nullptr, nullptr);
  }
  // Teams of another type skip the branch above and arrive here with the record just as the server
  // sent it.
  OnCreateTeam({}, team, true);
  RaiseTeamEvent(base::core::ResultOk, kNotificationIdTeamSyncCreate, tid,
                 DataEvent("team_info", TeamServiceHelper::TeamInfoPropertyToJsonValue(team)));
  return base::core::kOnPacketHandled;
}

// Splits synced teams into those the account is in and those it has left, and finds whose member
// list is out of date. For such a team, behind gets the timetag to fetch from and
// tlist_sync_waiting_ the announced one. The records are moved out of teams, so the caller must
// not read them afterwards.
void TeamService::ApplySyncedTeams(std::list<base::core::Property>& teams, bool clean_all, Json::Value& reported,
                                   std::map<std::string, uint64_t>& behind, std::map<std::string, int32_t>* capacity) {
  std::list<base::core::Property> valid;
  std::list<base::core::Property> cleaned;
  for (base::core::Property& team : teams) {
    // Converted before the record is moved away and before its list timetag is lowered, so the
    // host sees the announced values, and teams the account has left are reported too.
    reported.append(TeamServiceHelper::TeamInfoPropertyToJsonValue(team));
    if (team.get_int32(kTeamInfoTagMemberValid) == 0) {
      cleaned.push_back(std::move(team));
      continue;
    }
    const std::string tid = std::to_string(team.get_uint64(kTeamInfoTagId));
    const uint64_t local = GetTimetagForTeamUserList(tid, true);
    const uint64_t remote = GetTimetagForTeamUserList(tid, false);
    // The fetch starts from the older of the two timetags, so that no change between them is
    // missed. A local 0 means none was set and the remote one counts alone: local 0 and remote 80
    // give 80, while local 50 and remote 80 give 50.
    const uint64_t have = local == 0 ? remote : std::min(local, remote);
    const uint64_t announced = team.get_uint64(kTeamInfoTagListTime);
    // A list with no timetag is fetched even if the server announces 0. With have at 50 and 80
    // announced, behind gets 50, the waiting map gets 80 and the record is saved with 50.
    if (have == 0 || have < announced) {
      behind[tid] = have;
      // The level is collected just for a caller that passes a map; OnPacket_SyncTeamInfo passes
      // null.
      if (capacity)
        (*capacity)[tid] = team.get_int32(kTeamInfoTagLevel);
      // The stored remote timetag stays old until the member list arrives.
      team.put_uint64(kTeamInfoTagListTime, have);
      tlist_sync_waiting_[tid] = announced;
    }
    valid.push_back(std::move(team));
  }
  // This has to come before the saves. It clears the flags of the stored teams, and SaveTeamsData
  // then brings back those the server still reports; the other way round it would undo what was
  // just saved.
  if (clean_all)
    (void)Helper()->CleanAllTeams(nullptr);
  if (!valid.empty())
    SaveTeamsData(valid);
  if (!cleaned.empty())
    CleanTeams(cleaned);
}

int TeamService::OnPacket_SyncTeamInfo(base::core::LinkFrame& frame, const nbase::Unpack& body) {
  if (frame.res != base::core::ResultOk)
    return base::core::kOnPacketLinkFrameError;
  SyncTeamInfoResponse response;
  response.unmarshal(body);
  Json::Value reported(Json::arrayValue);
  TeamSyncMap to_fetch;
  ApplySyncedTeams(response.teams, false, reported, to_fetch, nullptr);
  if (ISyncService* sync = GetSyncService()) {
    // Lists that are behind are queued before the team item is reported as completed, so the sync
    // service already knows of them when the callback runs.
    if (!to_fetch.empty())
      sync->AddNeedSyncTList(to_fetch);
    // The timetag moves on after the teams have been handed to the store. If the client stops in
    // between, the same teams are asked for again instead of being skipped.
    sync->SetTimetag(kSyncItemTeamList, response.timetag);
    sync->InvokeSyncCallback(kSyncItemTeamList, kSyncDataStatusCompleted, base::extension::WriteStyledJson(reported));
  }
  return base::core::kOnPacketHandled;
}

int TeamService::OnPacket_SyncTeamUserList(base::core::LinkFrame& frame, const nbase::Unpack& body) {
  if (frame.res != base::core::ResultOk)
    return base::core::kOnPacketLinkFrameError;
  GetTeamUserListResponse response;
  response.unmarshal(body);
  const std::string& tid = response.tid;
  // The reply holds the complete list, so the members held so far are dropped first. Otherwise
  // accounts that the reply no longer names would stay in the team.
  if (response.sync_all) {
    YLOG_APP("Receive team users sync all flag: {0}") << tid;
    DeleteUsersData(tid, true);
  }
  auto waiting = tlist_sync_waiting_.find(tid);
  // A list that nobody waits for is still cached and reported, but no timetag is recorded for it,
  // as the announced value comes from the waiting entry.
  if (waiting != tlist_sync_waiting_.end()) {
    tlist_sync_timetags_[tid] = waiting->second;
    tlist_sync_waiting_.erase(waiting);
  }
  tlist_sync_received_.push_back(tid);
  YLOG_APP("##Receive sync team user list, current_cache: {0} ") << tlist_sync_waiting_.size();
  std::list<base::core::Property> valid;
  std::list<std::string> invalid;
  // Members that are no longer valid carry on as bare accounts, because removing them needs
  // nothing else from the record.
  for (base::core::Property& member : response.members) {
    if (member.get_int32(kTeamMemberTagValid) != 0)
      valid.push_back(std::move(member));
    else
      invalid.push_back(member.get_string(kTeamMemberTagAccid));
  }
  if (!valid.empty())
    tlist_sync_valid_users_[tid] = std::move(valid);
  if (!invalid.empty())
    tlist_sync_invalid_users_[tid] = std::move(invalid);
  // Lists stay in memory until the last awaited one is in. With 42 and 43 waiting, the reply for
  // 42 is cached and the reply for 43 empties the map and ends the cycle. A list that arrives with
  // nothing awaited ends a cycle at once.
  if (tlist_sync_waiting_.empty())
    CompleteMemberSyncCycle();
  return base::core::kOnPacketHandled;
}

void TeamService::CompleteMemberSyncCycle() {
  // Members are written first and timetags last. A timetag says that the list is held up to that
  // point, so writing it early could make a later sync pass over members that were not stored yet.
  if (!tlist_sync_valid_users_.empty()) {
    SaveUsersData(tlist_sync_valid_users_);
    tlist_sync_valid_users_.clear();
  }
  if (!tlist_sync_invalid_users_.empty()) {
    DeleteUsersData(tlist_sync_invalid_users_);
    tlist_sync_invalid_users_.clear();
  }
  if (!tlist_sync_timetags_.empty()) {
    // Both timetags get the same value. ApplySyncedTeams uses the smaller one and so treats the
    // list as current until a later time is announced.
    SetTimetagForTeamUserLists(tlist_sync_timetags_, false);
    SetTimetagForTeamUserLists(tlist_sync_timetags_, true);
    tlist_sync_timetags_.clear();
  }
  Json::Value received(Json::arrayValue);
  for (const std::string& tid : tlist_sync_received_)
    received.append(tid);
  // Emptied before the callback, so that a new cycle started from inside it begins with clean
  // containers and its ids do not mix with these.
  tlist_sync_received_.clear();
  if (ISyncService* sync = GetSyncService())
    sync->InvokeSyncCallback(kSyncItemAllTeamMembers, kSyncDataStatusCompleted,
                             base::extension::WriteStyledJson(received));
}

// Requests the member list when the announced timetag is newer than the stored one, and returns
// true if a request was made. With 100 stored and 250 announced, it fetches from 100, passes 250
// in ex and leaves the record at 100, so the record does not claim members still on their way.
bool TeamService::SyncTeamList(const std::string& tid, base::core::Property& team) {
  // A record that lacks either flag counts as valid, so a partial record is not mistaken for a
  // team the account has left.
  int32_t member_valid = 1;
  int32_t valid = 1;
  if (team.has_tag(kTeamInfoTagMemberValid))
    member_valid = team.get_int32(kTeamInfoTagMemberValid);
  if (team.has_tag(kTeamInfoTagValid))
    valid = team.get_int32(kTeamInfoTagValid);
  if (member_valid == 0 || valid == 0) {
    YLOG_APP("sync team list {0} return false, member_valid:{1}, valid_flag:{2}") << tid << member_valid << valid;
    return false;
  }
  base::core::Property stored;
  (void)GetTeamInfo(tid, stored);
  const uint64_t local = stored.get_uint64(kTeamInfoTagListTime);
  const uint64_t announced = team.get_uint64(kTeamInfoTagListTime);
  if (announced <= local)
    return false;
  // A fetch already awaited for this timetag or a later one covers this announcement too, so no
  // second request goes out.
  auto waiting = tlist_sync_waiting_.find(tid);
  if (waiting != tlist_sync_waiting_.end() && waiting->second >= announced)
    return false;
  team.put_uint64(kTeamInfoTagListTime, local);
  GetTeamUserListExParam ex;
  ex.list_timetag = announced;
  ex.reply_to_caller = false;
  Invoke_GetTeamUserList(tid, local, ex, nullptr, nullptr);
  return true;
}

// ---- team notifications ----

void TeamService::InvokeReceiveTeamNotification(base::core::Property& msg, bool skip_team_info) {
  // Lets other code hand in a notification. With skip_team_info the team record is kept out of the
  // store, while the member changes and the host event go ahead as usual.
  OnReceiveTeamNotification(msg, skip_team_info);
}

// Works out whom the notification is about, adjusts its team record, rewrites the attachment,
// updates the store and then raises the event. The message is changed in place, so a caller that
// passes it on must do so afterwards. An attachment that is not a JSON object ends the work with
// nothing changed.
void TeamService::OnReceiveTeamNotification(base::core::Property& msg, bool skip_team_info) {
  // A team, a sender or members the host could never name change no team
  // data and raise no event: the message itself is dropped on its way to the
  // host.
  if (!base::core::RecordHostCanName(msg, {kMsgTagTeamId, kMsgTagFrom, kMsgTagAttach}, "a team notification"))
    return;
  Json::Value attachment;
  if (!ParseJsonObject(msg.get_string(kMsgTagAttach), attachment))
    return;
  uint32_t raw_id = 0;
  (void)base::core::ReadJsonInteger(attachment["id"], raw_id);
  const NotificationId id = static_cast<NotificationId>(raw_id);
  // The kind selects the row and the store change, while the id as received is what the log and
  // the event carry.
  const NotificationId kind = NotificationKind(id);
  const NotificationRow row = RowOf(kind);
  const std::string uid = CurrentUid();
  const std::string from = msg.get_string(kMsgTagFrom);
  // A copy is needed because attachment["data"] is replaced below by a value built from it. Data
  // that is not an object becomes an empty one, so later lookups find nothing instead of failing.
  const Json::Value data = attachment["data"].isObject() ? attachment["data"] : Json::Value(Json::objectValue);
  const std::list<std::string> accids = AccountsOf(row, data, from, id);
  const bool about_me = std::find(accids.begin(), accids.end(), uid) != accids.end();

  Json::Value team_info = data.isMember("tinfo") ? TeamServiceHelper::TranslateTeamInfoJsonValueWithNumberKeys(data["tinfo"])
                                                 : Json::Value();
  const bool has_info = team_info.isObject() && !team_info.empty();
  if (has_info)
    ChangeMembership(row.membership, about_me, team_info);
  if (kind == kNotificationIdTeamInvite)
    LogInvite(msg.get_string(kMsgTagAttach), team_info, has_info);
  bool mute = false;
  attachment["data"] = HostData(row, data, from, team_info, &mute);
  const std::string rewritten = base::extension::WriteStyledJson(attachment);
  // The new text must be in msg before RefreshDocData runs, since that reads the name cards back
  // out of the message.
  msg.put_string(kMsgTagAttach, rewritten);
  RefreshDocData(kind, accids, about_me, team_info, msg, mute, skip_team_info);
  // Our own operations from this kind of client were answered already.
  const int32_t client_type = msg.get_int32(kMsgTagFromClientType);
  // The store has been updated in either case; what is held back for the account's own operation
  // is the event alone.
  if (!(from == uid && (client_type == 0 || client_type == 4)))
    RaiseTeamEvent(base::core::ResultOk, id, msg.get_string(kMsgTagTeamId), rewritten);
}

void TeamService::RefreshDocData(NotificationId id, const std::list<std::string>& accids, bool is_self,
                                 Json::Value& team_info, const base::core::Property& msg, bool mute,
                                 bool skip_team_info) {
  const std::string from = msg.get_string(kMsgTagFrom);
  const std::string tid = msg.get_string(kMsgTagTeamId);
  // The message time serves unless the team record brings its own list timetag: time 1000 with a
  // list_timetag of 900 gives 900. When the team record is skipped, the message time stays. The
  // result dates the member rows and the list timetag of a kick or leave.
  uint64_t t = msg.get_uint64(kMsgTagTime);
  if (!skip_team_info && team_info.isObject() && !team_info.empty()) {
    // HostData has copied the record by now, so a tid added here goes to the store and not to the
    // host.
    if (!team_info.isMember("tid"))
      team_info["tid"] = tid;
    if (team_info.isMember("list_timetag"))
      t = ParseUint64(JsonText(team_info["list_timetag"]));
    SaveTeamData(team_info, true);
  }
  const std::string time = std::to_string(t);
  switch (id) {
    case kNotificationIdTeamInvite:
      // One model is saved for each invited account. The sender counts as the inviter, and t
      // becomes both the create and the update time.
      SaveUsersData(tid, accids,
                    Model({{kTeamMemberTagType, "0"},
                           {kTeamMemberTagCreateTime, time},
                           {kTeamMemberTagUpdateTime, time},
                           {kTeamMemberTagValid, "1"},
                           {kTeamMemberTagInvitorAccid, from}}),
                    true);
      break;
    case kNotificationIdTeamKick:
    case kNotificationIdTeamLeave:
      // The team lives on after a kick or a leave, so false clears the account's membership alone.
      // The member rows are updated below whether or not it was the account that went.
      if (is_self)
        CleanTeam(tid, false);
      DeleteUsersData(tid, accids, true);
      // Just the local timetag moves here. As ApplySyncedTeams starts from the older of the two, a
      // local one that runs ahead does not hide changes still due from the server.
      SetTimetagForTeamUserList(tid, t, true);
      break;
    case kNotificationIdTeamDismiss:
      CleanTeam(tid, true);
      break;
    case kNotificationIdTeamApplyPass:
      // Unlike the model for an invitation, this one sets no create time; t is given as the update
      // time alone.
      SaveUsersData(tid, accids,
                    Model({{kTeamMemberTagType, "0"},
                           {kTeamMemberTagUpdateTime, time},
                           {kTeamMemberTagValid, "1"},
                           {kTeamMemberTagInvitorAccid, from}}),
                    true);
      break;
    case kNotificationIdTeamOwnerTransfer: {
      // Two rows change: the named account becomes type 1, and the sender, who was the owner until
      // now, goes back to type 0.
      SaveUsersData(tid, accids, Model({{kTeamMemberTagType, "1"}, {kTeamMemberTagUpdateTime, time}}), true);
      base::core::Property old_owner;
      // The old owner's row is read and saved whole so that its other fields survive. If it is not
      // stored, nothing is written for that account.
      if (GetUserData(tid, from, old_owner)) {
        old_owner.put_int32(kTeamMemberTagType, 0);
        old_owner.put_string(kTeamMemberTagUpdateTime, time);
        SaveUserData(tid, from, old_owner);
      }
      break;
    }
    case kNotificationIdTeamAddManager:
      // Among member types, 2 marks a manager, 1 the owner and 0 a member who is neither.
      SaveUsersData(tid, accids, Model({{kTeamMemberTagType, "2"}, {kTeamMemberTagUpdateTime, time}}), true);
      break;
    case kNotificationIdTeamRemoveManager:
      SaveUsersData(tid, accids, Model({{kTeamMemberTagType, "0"}, {kTeamMemberTagUpdateTime, time}}), true);
      break;
    // The sender is the member who accepts, not the inviter as in an invitation, so the inviter
    // has to be found by other means.
    case kNotificationIdTeamInviteAccept: {
      base::core::Property model = Model({{kTeamMemberTagType, "0"},
                                          {kTeamMemberTagCreateTime, time},
                                          {kTeamMemberTagUpdateTime, time},
                                          {kTeamMemberTagValid, "1"}});
      // The inviter is the name card that is not the accepting sender's;
      // none when the notification carries no such card.
      Json::Value attachment;
      // The message already holds the rewritten attachment, so the cards are under "name_cards"
      // and no longer under "uinfos".
      if (ParseJsonObject(msg.get_string(kMsgTagAttach), attachment)) {
        const Json::Value& cards = attachment["data"]["name_cards"];
        if (cards.isArray()) {
          for (const Json::Value& card : cards) {
            // The first card of someone else wins: with cards [b, a] and sender b, the inviter is
            // a.
            if (card.isObject() && card["accid"].isString() && card["accid"].asString() != from) {
              model.put_string(kTeamMemberTagInvitorAccid, card["accid"].asString());
              break;
            }
          }
        }
      }
      SaveUsersData(tid, accids, model, true);
      break;
    }
    case kNotificationIdTeamMuteMember:
      SaveUsersData(tid, accids, Model({{kTeamMemberTagUpdateTime, time}, {kTeamMemberTagMute, mute ? "1" : "0"}}),
                    true);
      break;
    default:
      break;
  }
}

}  // namespace service
}  // namespace yub
