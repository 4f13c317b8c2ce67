/*
 * Holds teams and their members in memory, answers the team commands and tells members about
 * changes such as joins, kicks and new owners. OnRequest finds the session, maps the command to a
 * handler and runs it under lock_; the handlers queue notifications and system messages, which go
 * out once the lock is released and before the answer is returned. Changes are stamped by Tick, a
 * clock that always rises, and clients ask for what is newer than a stamp they hold. Members who
 * leave and teams that are dismissed stay in the table marked invalid, so that a later sync can
 * still report them. The first request or sync fills the table from the fixture.
 */
#include "devserver/dev_team_service.h"

#include <algorithm>
#include <stdexcept>
#include <utility>

#include <json/json.h>

#include "devserver/dev_sysmsg_service.h"
#include "devserver/dev_talk_service.h"
#include "devserver/dev_team_receipt_service.h"

namespace testing_support {
namespace {

// Commands of service 8.
enum : uint8_t {
  kCreate = 1,
  kSendMsg = 2,
  kReceiveMsg = 3,
  kInvite = 5,
  kKick = 6,
  kUpdateInfo = 7,
  kLeave = 8,
  kGetInfo = 9,
  kBatchInfo = 10,
  kMemberList = 11,
  kDismiss = 12,
  kJoinApply = 13,
  kPassApply = 14,
  kRejectApply = 15,
  kAddManagers = 16,
  kRemoveManagers = 17,
  kTransfer = 18,
  kUpdateMyMember = 19,
  kUpdateOtherNick = 20,
  kAcceptInvite = 21,
  kRejectInvite = 22,
  kMuteMember = 25,
  kGetMuteList = 27,
  kMute = 32,
  kInvitors = 33,
  // This id and the ones below name pushes to clients; no handler is listed for them.
  kOwnMsgPush = 102,
  kSyncInfoPush = 109,
  kSyncMembersPush = 111,
  kSyncMyMemberPush = 119,
};

// Notification ids.
enum : int {
  // These end up as the "id" of a notification's attachment, after NoteId has mapped them.
  kNoteInvite = 0,
  kNoteKick = 1,
  kNoteLeave = 2,
  kNoteUpdate = 3,
  kNoteDismiss = 4,
  kNoteApplyPass = 5,
  kNoteTransfer = 6,
  kNoteAddManager = 7,
  kNoteRemoveManager = 8,
  kNoteInviteAccept = 9,
  kNoteMuteMember = 10,
};

// Tags of a message bag.
constexpr uint32_t kToType = 0;
constexpr uint32_t kTo = 1;
constexpr uint32_t kFrom = 2;
constexpr uint32_t kFromClientType = 4;
constexpr uint32_t kFromDevice = 5;
constexpr uint32_t kTime = 7;
constexpr uint32_t kMsgType = 8;
constexpr uint32_t kAttach = 10;
constexpr uint32_t kClientMsgId = 11;
constexpr uint32_t kServerMsgId = 12;
constexpr uint32_t kResendFlag = 13;
constexpr uint32_t kTeamMsgAck = 26;
constexpr uint32_t kPushNeedBadge = 109;

// System message types and tags.
enum : int {
  kSysMsgApply = 0,
  kSysMsgRejectApply = 1,
  kSysMsgInvite = 2,
  kSysMsgRejectInvite = 3,
};
constexpr uint32_t kSysType = 1;
constexpr uint32_t kSysTo = 2;
constexpr uint32_t kSysFrom = 3;
constexpr uint32_t kSysText = 4;
constexpr uint32_t kSysAttach = 5;

// Answers of applications and invitations that wait for someone.
constexpr int kResApplyPending = 808;
constexpr int kResInvitePending = 810;
// Answered when the application or invitation that a command refers to is not on record.
constexpr int kResNoSuchRequest = 404;

// Team information tags a creator or an update may set.
constexpr uint32_t kSettableInfo[] = {3, 4, 6, 7, 14, 15, 16, 18, 19, 20, 21, 22, 23, 24, 100, 101};

Json::Value JsonList(const std::vector<std::string>& texts) {
  // Made an array from the start so that an empty list is written as [] and not as null.
  Json::Value list(Json::arrayValue);
  for (const std::string& text : texts)
    list.append(text);
  return list;
}

std::string Compact(const Json::Value& value) {
  Json::StreamWriterBuilder builder;
  // An empty indentation makes JsonCpp write the value on one line without spacing.
  builder["indentation"] = "";
  return Json::writeString(builder, value);
}

// Text that is no number reads as 0, so a bag with no usable team id leads to a lookup of team 0
// and not to an exception.
uint64_t Number(const std::string& text) {
  try {
    return text.empty() ? 0 : std::stoull(text);
  } catch (const std::exception&) {
    return 0;
  }
}

}  // namespace

// Reads a varint count and that many names. Each goes through DevAccountName because the member
// tables are keyed by that form; a raw name could miss its entry.
std::vector<std::string> DevTeamService::AccountList(WireReader& body) {
  std::vector<std::string> accounts;
  for (uint32_t n = body.Varint(); n > 0; --n)
    accounts.push_back(DevAccountName(body.VarStr()));
  return accounts;
}

// The counterpart of AccountList for replies. Texts({}) writes a lone zero count, which is how
// several replies state an empty list.
std::string DevTeamService::Texts(const std::vector<std::string>& texts) {
  std::string out;
  PutVarint(&out, static_cast<uint32_t>(texts.size()));
  for (const std::string& text : texts)
    PutVarStr(&out, text);
  return out;
}

uint64_t DevTeamService::Tick() {
  // At least one more than the last stamp, so two changes within a millisecond, or after the
  // system clock stepped back, still differ. With clock_ at 5000 and a time of 4990 the result is
  // 5001. Clients ask for stamps greater than the one they hold, so a repeated stamp would hide
  // the second change. Callers hold lock_.
  clock_ = std::max(NowMs(), clock_ + 1);
  return clock_;
}

// Finds dismissed teams too, so a handler that changes a team has to test `valid` itself. The
// pointer leads into teams_ and is to be used only under lock_.
DevTeamService::Team* DevTeamService::Find(uint64_t tid) {
  auto it = teams_.find(tid);
  return it == teams_.end() ? nullptr : &it->second;
}

// Members who left or were kicked keep their entry with `valid` false; this is the list without
// them. A caller that changes the membership must decide whether to call it before the change, to
// reach those leaving, or after it, to reach those joining.
std::vector<std::string> DevTeamService::ValidMembers(const Team& team) const {
  std::vector<std::string> accounts;
  for (const auto& member : team.members)
    if (member.second.valid)
      accounts.push_back(member.first);
  return accounts;
}

// An unknown team gives an empty list. Dismissing a team does not touch its members' flags, so a
// dismissed one still lists them.
std::vector<std::string> DevTeamService::members(uint64_t tid) {
  std::lock_guard<std::mutex> hold(lock_);
  Team* team = Find(tid);
  return team ? ValidMembers(*team) : std::vector<std::string>();
}

int DevTeamService::relayed() {
  std::lock_guard<std::mutex> hold(lock_);
  return relayed_;
}

// Pairs of team id and the stamp asked from, in order of arrival. Lists requested along with a
// sync come through OnMemberListRequest and are not recorded.
std::vector<std::pair<uint64_t, uint64_t>> DevTeamService::member_list_requests() {
  std::lock_guard<std::mutex> hold(lock_);
  return member_list_requests_;
}

// Runs under the caller's lock. The flag is set before the fixture is read, so a missing or
// malformed list is not tried again.
void DevTeamService::SeedOnce(DevServerContext& server) {
  if (seeded_)
    return;
  seeded_ = true;
  const Json::Value& teams = server.accounts().fixture()[FixtureKey()];
  if (!teams.isArray())
    return;
  for (const Json::Value& entry : teams) {
    if (!entry.isObject() || !entry["owner"].isString())
      continue;
    Team team;
    // An id from the fixture is used as it stands; the counter moves only for entries without one.
    team.id = entry["tid"].isUInt64() ? entry["tid"].asUInt64() : ++next_tid_;
    team.update = team.list_timetag = Tick();
    team.info[3] = entry["name"].isString() ? entry["name"].asString() : "team";
    team.info[4] = std::to_string(entry["type"].isInt() ? entry["type"].asInt() : 0);
    const std::string owner = DevAccountName(entry["owner"].asString());
    team.info[5] = owner;
    // Who may join and how: applications (16) and invitations (21).
    for (const auto& setting : {std::make_pair("join_mode", 16u), std::make_pair("be_invite_mode", 21u)})
      if (entry[setting.first].isInt())
        team.info[setting.second] = std::to_string(entry[setting.first].asInt());
    // The leading number is the member type: 1 for the owner, 0 for a plain member, and 2 for a
    // manager as set in Managers. The owner has no invitor, while the members below get the owner
    // as theirs.
    team.members[owner] = Member{1, true, "", "", "0", 0, "", team.update, team.update};
    // A missing "members" is a null value, which iterates as empty, so the team then starts with
    // its owner alone.
    for (const Json::Value& member : entry["members"])
      if (member.isString())
        team.members[DevAccountName(member.asString())] =
            Member{0, true, "", "", "0", 0, owner, team.update, team.update};
    teams_[team.id] = std::move(team);
  }
}

// Copies the stored tags and lays the computed ones over them. kSettableInfo contains none of the
// computed tags, so a client's update cannot set them. In a team of three with one member kicked,
// tag 9 is "2".
WireBag DevTeamService::InfoFor(const Team& team, const std::string& account) const {
  WireBag info = team.info;
  info[1] = std::to_string(team.id);
  info[8] = team.valid ? "1" : "0";
  info[9] = std::to_string(ValidMembers(team).size());
  info[10] = std::to_string(team.list_timetag);
  info[11] = std::to_string(team.members.empty() ? team.update : team.members.begin()->second.create);
  info[12] = std::to_string(team.update);
  auto member = team.members.find(account);
  // Says whether `account` belongs to the team now: it needs an entry, a valid one, in a team that
  // is not dismissed. This is how a former member learns that they are out.
  info[13] = member != team.members.end() && member->second.valid && team.valid ? "1" : "0";
  return info;
}

// UpdateMember reads tags 1, 3, 5, 7 and 12 under these same numbers, so a change here has to be
// made there too.
WireBag DevTeamService::MemberBag(const Team& team, const std::string& accid, const Member& member) const {
  WireBag bag;
  bag[1] = std::to_string(team.id);
  bag[3] = accid;
  bag[4] = std::to_string(member.type);
  bag[5] = member.nick;
  bag[7] = member.bits;
  bag[9] = member.valid ? "1" : "0";
  bag[10] = std::to_string(member.create);
  bag[11] = std::to_string(member.update);
  bag[12] = member.custom;
  bag[13] = std::to_string(member.mute);
  return bag;
}

// The tags become the decimal keys of a JSON object, so tag 3 is stored under "3". Tag 13 is left
// out because it depends on who is asking, while one notification goes to many accounts.
Json::Value DevTeamService::NumberKeyInfo(const Team& team) const {
  Json::Value info(Json::objectValue);
  for (const auto& tag : InfoFor(team, std::string()))
    if (tag.first != 13)
      info[std::to_string(tag.first)] = tag.second;
  return info;
}

// Must run without lock_, which it takes itself for the counter. Each account is looked up at this
// moment: one with nobody online has the message held by the talk service, if there is one.
void DevTeamService::Deliver(DevServerContext& server, const Pending& pending) {
  auto* talk = server.find_service<DevTalkService>(DevTalkService::kSid);
  const std::string sender = BagTag(pending.msg, kFrom);
  for (const std::string& account : pending.to) {
    const std::vector<DevClient> online = server.sessions().OfAccount(account);
    // The sending client counts as online here, so a sender whose only client is the one sending
    // gets no held copy of their own message.
    if (online.empty()) {
      if (talk)
        talk->HoldOffline(account, pending.msg);
      continue;
    }
    // The sender's account receives the message under a different command than the others, so its
    // clients can tell their own messages from those of other members.
    const LoopbackFrame push =
        DevPushFrame(sid(), OwnCid(account == sender ? kOwnMsgPush : kReceiveMsg), WriteBag(pending.msg));
    for (const DevClient& client : online) {
      // SendMsg passes the sending connection, whose client gets the ack instead of a push.
      if (client.connection == pending.skip_connection)
        continue;
      server.PushTo(client.connection, push);
      // Held just for the increment, after the push is out. Messages held for offline members are
      // not counted.
      std::lock_guard<std::mutex> hold(lock_);
      ++relayed_;
    }
  }
}

// Builds a message of type 5 whose attachment is {"id": ..., "data": ...} and queues it for
// OnRequest to deliver. It copies the team's information at the time of the call, so it has to
// come after the change it reports. `to` is chosen by the caller, who may have taken it before the
// change. Runs under lock_.
void DevTeamService::Notify(const Team& team, const DevClient& from, int id,
                            Json::Value data, const std::vector<std::string>& to) {
  data["tinfo"] = NumberKeyInfo(team);
  Json::Value attach(Json::objectValue);
  attach["id"] = NoteId(id);
  attach["data"] = std::move(data);
  WireBag msg;
  msg[kToType] = ToType();
  msg[kTo] = std::to_string(team.id);
  msg[kFrom] = from.account;
  msg[kFromClientType] = std::to_string(from.client_type);
  msg[kFromDevice] = from.device_id;
  // The stamp of the change and not a new one, so the notification's time equals the team's update
  // tag inside it.
  msg[kTime] = std::to_string(team.update);
  msg[kMsgType] = "5";
  msg[kAttach] = Compact(attach);
  // SendMsg draws on the same counter, so notifications and messages of this service do not share
  // ids.
  const uint64_t server_id = ++next_msg_id_;
  msg[kClientMsgId] = "team-note-" + std::to_string(server_id);
  msg[kServerMsgId] = std::to_string(server_id);
  // Marks the notification as one that adds nothing to the unread count.
  msg[kPushNeedBadge] = "0";
  // Every listed account hears it, the operator's own client included.
  pending_.push_back({std::move(msg), to, -1});
}

bool DevTeamService::AsksConsent(const Team& team) {
  // Consent is the default for teams of type "1": with tag 21 unset or "0" the answer is true,
  // with "1" there it is false. A team with another type, or none, does not ask.
  auto type = team.info.find(4);
  auto mode = team.info.find(21);
  return type != team.info.end() && type->second == "1" && (mode == team.info.end() || mode->second == "0");
}

void DevTeamService::TellSysMsg(const std::string& account, int type, const Team& team, const std::string& from,
                                const std::string& text, const std::string& attachment) {
  WireBag msg;
  msg[kSysType] = std::to_string(type);
  // The "to" tag names the team; the account that receives the message travels beside the bag in
  // the queue.
  msg[kSysTo] = std::to_string(team.id);
  msg[kSysFrom] = from;
  msg[kSysText] = text;
  if (!attachment.empty())
    msg[kSysAttach] = attachment;
  pending_sysmsgs_.push_back({account, std::move(msg)});
}

// Records who invited whom and asks each invitee by system message. No member is added and no
// stamp moves, since nobody has joined yet. The reply is passed in because Create and Invite
// answer with different bodies, and the code is 810 even when every invitee was skipped.
LoopbackAction DevTeamService::HoldInvitations(Team& team, const DevClient& from,
                                               const std::vector<std::string>& invitees,
                                               const std::string& postscript, const std::string& attachment,
                                               std::string reply) {
  for (const std::string& accid : invitees) {
    auto member = team.members.find(accid);
    // Current members and the asker are passed over. Someone who left or was kicked still has an
    // entry, but not a valid one, and can be invited again.
    if (accid == from.account || (member != team.members.end() && member->second.valid))
      continue;
    // One invitation is kept per account, so a second one replaces the first, and accepting must
    // then name the later invitor.
    team.invitations[accid] = from.account;
    TellSysMsg(accid, kSysMsgInvite, team, from.account, postscript, attachment);
  }
  return LoopbackAction::Answer(kResInvitePending, std::move(reply));
}

LoopbackAction DevTeamService::OnRequest(DevServerContext& server, const LoopbackFrame& request) {
  // Built once and shared by all calls. Some commands have a handler in common: JoinApply serves
  // applying, passing and accepting, and UpdateInfo serves the mute command too. Such a handler
  // looks at the command id of the request to choose its path.
  static const std::map<uint8_t, Handler> kHandlers = {
      {kCreate, &DevTeamService::Create},           {kSendMsg, &DevTeamService::SendMsg},
      {kInvite, &DevTeamService::Invite},           {kKick, &DevTeamService::Kick},
      {kUpdateInfo, &DevTeamService::UpdateInfo},   {kLeave, &DevTeamService::Leave},
      {kGetInfo, &DevTeamService::GetInfo},         {kBatchInfo, &DevTeamService::BatchInfo},
      {kMemberList, &DevTeamService::MemberList},   {kDismiss, &DevTeamService::Dismiss},
      {kJoinApply, &DevTeamService::JoinApply},     {kPassApply, &DevTeamService::JoinApply},
      {kRejectApply, &DevTeamService::RejectApply}, {kRejectInvite, &DevTeamService::RejectInvite},
      {kGetMuteList, &DevTeamService::MuteList},
      {kAcceptInvite, &DevTeamService::JoinApply},  {kAddManagers, &DevTeamService::Managers},
      {kRemoveManagers, &DevTeamService::Managers}, {kTransfer, &DevTeamService::Transfer},
      {kUpdateMyMember, &DevTeamService::UpdateMember}, {kUpdateOtherNick, &DevTeamService::UpdateMember},
      {kMuteMember, &DevTeamService::MuteMember},   {kMute, &DevTeamService::UpdateInfo},
      {kInvitors, &DevTeamService::Invitors},
  };
  DevClient from;
  if (!server.sessions().Find(request.connection, &from))
    return LoopbackAction::Answer(403);
  // Handled as the team command it stands for.
  LoopbackFrame asked = request;
  // The handlers compare this id with the constants above, so they must be given the mapped one.
  // OwnCid goes the other way for pushes.
  asked.cid = TeamCid(request.cid);
  auto handler = kHandlers.find(asked.cid);
  if (handler == kHandlers.end())
    return LoopbackAction::Answer(404);
  LoopbackAction action = LoopbackAction::Answer(414);
  std::vector<Pending> notes;
  std::vector<PendingSysMsg> sysmsgs;
  try {
    WireReader body(request.body);
    std::lock_guard<std::mutex> hold(lock_);
    SeedOnce(server);
    // A handler reads what it needs from the body before it changes a team. Keep to that order: a
    // read that throws ends in 414 and nothing is rolled back.
    action = (this->*handler->second)(server, from, asked, body);
    // Taken out while the lock is still held, because the queues are members shared by all
    // connection threads and the next request would add to them.
    notes.swap(pending_);
    sysmsgs.swap(pending_sysmsgs_);
  } catch (const std::runtime_error&) {
    // Leaving the try block has already released the first lock, so taking it again here cannot
    // deadlock. What the failed handler queued is thrown away.
    std::lock_guard<std::mutex> hold(lock_);
    pending_.clear();
    pending_sysmsgs_.clear();
    return LoopbackAction::Answer(414);
  }
  // Told after the table's lock is released; the operator's answer goes out
  // after the notifications, as the server commits before it answers.
  for (const Pending& note : notes)
    Deliver(server, note);
  // Without that service the queued system messages are dropped and the answer stays the same.
  if (auto* system = server.find_service<DevSysMsgService>(DevSysMsgService::kSid))
    for (PendingSysMsg& sysmsg : sysmsgs)
      system->PushSysMsg(server, sysmsg.account, std::move(sysmsg.msg));
  return action;
}

LoopbackAction DevTeamService::Create(DevServerContext&, const DevClient& from, const LoopbackFrame&,
                                      WireReader& body) {
  // The body holds the information bag, the invitees and a postscript, read in that order before
  // anything is stored.
  const WireBag given = ReadBag(body);
  const std::vector<std::string> invitees = AccountList(body);
  const std::string postscript = body.VarStr();
  Team team;
  team.id = ++next_tid_;
  team.update = team.list_timetag = Tick();
  // Other tags the client sent are ignored. The owner in tag 5 is taken from the session and not
  // from the bag.
  for (uint32_t tag : kSettableInfo)
    if (given.count(tag))
      team.info[tag] = given.at(tag);
  team.info[5] = from.account;
  team.members[from.account] = Member{1, true, "", "", "0", 0, "", team.update, team.update};
  // Needs tags 4 and 21, so it comes after the settings are copied.
  const bool consent = AsksConsent(team);
  // Where consent is asked the team starts with its owner alone. The creator's own name among the
  // invitees is skipped, as a plain entry would replace the owner's.
  for (const std::string& accid : invitees)
    if (accid != from.account && !consent)
      team.members[accid] = Member{0, true, "", "", "0", 0, from.account, team.update, team.update};
  // std::move is only a cast, so team.id is still whole when it picks the slot. After the
  // assignment `team` is used up and the code goes on with `stored`.
  Team& stored = teams_[team.id] = std::move(team);
  // A new team's first notice names every member, its owner included.
  Json::Value data(Json::objectValue);
  data["ids"] = JsonList(ValidMembers(stored));
  Notify(stored, from, kNoteInvite, data, ValidMembers(stored));
  // The creator is a valid member by now, so tag 13 in this reply is "1". An empty list follows
  // the information.
  std::string reply = WriteBag(InfoFor(stored, from.account));
  reply += Texts({});
  if (consent)
    return HoldInvitations(stored, from, invitees, postscript, std::string(), std::move(reply));
  return LoopbackAction::Answer(200, reply);
}

// Takes one of two paths: where the team asks consent the invitations are held and the stamps stay
// as they are; otherwise the invitees become members at once.
LoopbackAction DevTeamService::Invite(DevServerContext&, const DevClient& from, const LoopbackFrame&,
                                      WireReader& body) {
  Team* team = Find(body.U64());
  const std::vector<std::string> invitees = AccountList(body);
  const std::string postscript = body.VarStr();
  // A super-team invitation carries no attachment.
  const std::string attachment = body.AtEnd() ? std::string() : body.VarStr();
  // Tested after the whole body is read, so a malformed request gets 414 even for an unknown team.
  if (!team || !team->valid)
    return LoopbackAction::Answer(803);
  if (AsksConsent(*team))
    return HoldInvitations(*team, from, invitees, postscript, attachment, InviteReply(team->list_timetag));
  team->update = team->list_timetag = Tick();
  // The entry is written anew, so someone who had left comes back with a fresh creation stamp and
  // the present invitor.
  for (const std::string& accid : invitees)
    team->members[accid] = Member{0, true, "", "", "0", 0, from.account, team->update, team->update};
  Json::Value data(Json::objectValue);
  data["ids"] = JsonList(invitees);
  // The list is made after the additions, so the newcomers hear of it along with the others.
  Notify(*team, from, kNoteInvite, data, ValidMembers(*team));
  return LoopbackAction::Answer(200, InviteReply(team->list_timetag));
}

// The layout is the member list's stamp followed by an empty list.
std::string DevTeamService::InviteReply(uint64_t timetag) const {
  std::string reply;
  PutU64(&reply, timetag);
  return reply + Texts({});
}

LoopbackAction DevTeamService::Kick(DevServerContext&, const DevClient& from, const LoopbackFrame&,
                                    WireReader& body) {
  Team* team = Find(body.U64());
  const std::vector<std::string> accids = AccountList(body);
  if (!team || !team->valid)
    return LoopbackAction::Answer(803);
  // The owner cannot be kicked. One owner among the names fails the whole request before anything
  // is changed, and the reply says which account it was.
  for (const std::string& accid : accids) {
    auto member = team->members.find(accid);
    if (member != team->members.end() && member->second.type == 1) {
      std::string reply;
      PutVarStr(&reply, accid);
      return LoopbackAction::Answer(403, reply);
    }
  }
  // The kicked hear it too.
  const std::vector<std::string> told = ValidMembers(*team);
  team->update = team->list_timetag = Tick();
  // The entry stays and gets the new stamp, so a client asking for changes sees this member with
  // tag 9 as "0". Erasing it would leave that client with a stale member. Names without an entry
  // are passed over.
  for (const std::string& accid : accids) {
    auto member = team->members.find(accid);
    if (member != team->members.end()) {
      member->second.valid = false;
      member->second.update = team->update;
    }
  }
  Json::Value data(Json::objectValue);
  data["ids"] = JsonList(accids);
  Notify(*team, from, kNoteKick, data, told);
  std::string reply;
  PutU64(&reply, team->list_timetag);
  return LoopbackAction::Answer(200, reply);
}

LoopbackAction DevTeamService::UpdateInfo(DevServerContext&, const DevClient& from,
                                          const LoopbackFrame& request, WireReader& body) {
  uint64_t tid = 0;
  WireBag changes;
  // The mute command has a plain body of team id and number. It is rewritten as tags 100 and 101,
  // so a 1 sets both to "1" and the rest runs like any other update.
  if (request.cid == kMute) {
    tid = body.U64();
    const std::string type = std::to_string(body.U32());
    changes[100] = type;
    changes[101] = type;
  } else {
    changes = ReadBag(body);
    tid = Number(BagTag(changes, 1));
  }
  Team* team = Find(tid);
  if (!team || !team->valid)
    return LoopbackAction::Answer(803);
  // The member list's stamp stays as it is, since no member changes here.
  team->update = Tick();
  // Tags outside the settable list are ignored; tag 1 serves only to name the team.
  for (uint32_t tag : kSettableInfo)
    if (changes.count(tag))
      team->info[tag] = changes.at(tag);
  // The data starts empty because Notify adds the team's full information, new values included.
  Notify(*team, from, kNoteUpdate, Json::Value(Json::objectValue), ValidMembers(*team));
  return LoopbackAction::Answer(200);
}

LoopbackAction DevTeamService::Leave(DevServerContext&, const DevClient& from, const LoopbackFrame&,
                                     WireReader& body) {
  Team* team = Find(body.U64());
  if (!team || !team->valid)
    return LoopbackAction::Answer(803);
  auto member = team->members.find(from.account);
  // Someone who has left already gets 804 as well, so leaving twice moves no stamp and sends no
  // second notification.
  if (member == team->members.end() || !member->second.valid)
    return LoopbackAction::Answer(804);
  // Taken before the change, so the one who leaves is told on their own clients too.
  const std::vector<std::string> told = ValidMembers(*team);
  team->update = team->list_timetag = Tick();
  member->second.valid = false;
  member->second.update = team->update;
  Notify(*team, from, kNoteLeave, Json::Value(Json::objectValue), told);
  std::string reply;
  PutU64(&reply, team->id);
  PutU64(&reply, 0);
  return LoopbackAction::Answer(200, reply);
}

LoopbackAction DevTeamService::GetInfo(DevServerContext&, const DevClient& from, const LoopbackFrame&,
                                       WireReader& body) {
  Team* team = Find(body.U64());
  // Only an unknown team is refused. A dismissed one is answered with tag 8 as "0", and a team the
  // asker is not in with tag 13 as "0".
  if (!team)
    return LoopbackAction::Answer(803);
  return LoopbackAction::Answer(200, WriteBag(InfoFor(*team, from.account)));
}

LoopbackAction DevTeamService::BatchInfo(DevServerContext& server, const DevClient& from,
                                         const LoopbackFrame& request, WireReader& body) {
  const uint64_t since = body.U64();
  std::vector<WireBag> teams;
  // An entry is enough, valid or not, so former members are told that they are out. The comparison
  // is strict: a team last changed at 5000 is not sent to a client that asks from 5000.
  for (const auto& entry : teams_)
    if (entry.second.members.count(from.account) && entry.second.update > since)
      teams.push_back(InfoFor(entry.second, from.account));
  const std::string push = TeamsBody(teams, false);
  // Not waited for by the client: the answer is a push of the same command.
  server.PushTo(request.connection, DevPushFrame(sid(), OwnCid(kBatchInfo), push));
  return LoopbackAction::Answer(200, push);
}

LoopbackAction DevTeamService::MemberList(DevServerContext&, const DevClient&, const LoopbackFrame&,
                                          WireReader& body) {
  const uint64_t tid = body.U64();
  const uint64_t since = body.U64();
  // Noted before the lookup, so requests for unknown teams are in the record too.
  member_list_requests_.emplace_back(tid, since);
  Team* team = Find(tid);
  if (!team)
    return LoopbackAction::Answer(803);
  // An answer has room for one body, so the first is taken; OnMemberListRequest sends each body as
  // its own push.
  return LoopbackAction::Answer(200, MemberListBodies(*team, since).front());
}

// Former members are included, because their removal is a change the client has to hear of. With
// members stamped 5000 and 5003, asking from 5000 gives the second alone, and asking from 0 gives
// both.
std::vector<WireBag> DevTeamService::ChangedMembers(const Team& team, uint64_t since) const {
  std::vector<WireBag> changed;
  for (const auto& member : team.members)
    if (member.second.update > since)
      changed.push_back(MemberBag(team, member.first, member.second));
  return changed;
}

std::vector<std::string> DevTeamService::MemberListBodies(const Team& team, uint64_t since) const {
  const std::vector<WireBag> changed = ChangedMembers(team, since);
  std::string body;
  PutU64(&body, team.id);
  PutVarint(&body, static_cast<uint32_t>(changed.size()));
  for (const WireBag& member : changed)
    body += WriteBag(member);
  // The stamp the list is current to: member changes set it together with the entries they touch,
  // so no entry in this list is newer.
  PutU64(&body, team.list_timetag);
  body += '\0';
  return {body};
}

// The two uses differ only in where the clock stands: ahead of the teams in a sync push, after
// them in a batch answer. Team stamps come from the same clock, so none listed is newer than it,
// and a client that later asks from this value gets later changes alone.
std::string DevTeamService::TeamsBody(const std::vector<WireBag>& teams, bool sync) const {
  std::string body;
  if (sync)
    PutU64(&body, clock_);
  PutVarint(&body, static_cast<uint32_t>(teams.size()));
  for (const WireBag& team : teams)
    body += WriteBag(team);
  if (!sync)
    PutU64(&body, clock_);
  return body;
}

LoopbackAction DevTeamService::Dismiss(DevServerContext&, const DevClient& from, const LoopbackFrame&,
                                       WireReader& body) {
  Team* team = Find(body.U64());
  if (!team || !team->valid)
    return LoopbackAction::Answer(803);
  // Dismissing is for the owner, type 1; a manager is refused as well.
  if (team->members[from.account].type != 1)
    return LoopbackAction::Answer(802);
  const std::vector<std::string> told = ValidMembers(*team);
  // The team stays in the table with `valid` off, and its new stamp makes a later sync report it
  // with tag 8 as "0". The member list's stamp is left alone.
  team->update = Tick();
  team->valid = false;
  Notify(*team, from, kNoteDismiss, Json::Value(Json::objectValue), told);
  return LoopbackAction::Answer(200);
}

// A join application, its acceptance by a manager, and an accepted
// invitation all make the account a plain member at once.
LoopbackAction DevTeamService::JoinApply(DevServerContext&, const DevClient& from,
                                         const LoopbackFrame& request, WireReader& body) {
  Team* team = Find(body.U64());
  if (!team || !team->valid)
    return LoopbackAction::Answer(803);
  // The asker is the one joining, except when an application is passed: then the body names the
  // applicant and the asker is the one who passes it.
  std::string joiner = from.account;
  std::string invitor;
  if (request.cid == kPassApply)
    joiner = DevAccountName(body.VarStr());
  if (request.cid == kAcceptInvite)
    invitor = DevAccountName(body.VarStr());
  // "1" in tag 16 means that joining needs an application. With any other value a join request
  // goes straight through.
  const bool by_application = BagTag(team->info, 16) == "1";
  // Only records the application and asks the owner and the managers, types 1 and 2. No stamp
  // moves and the answer is 808. Applying again replaces the reason and asks them once more.
  if (request.cid == kJoinApply && by_application) {
    const std::string reason = body.AtEnd() ? std::string() : body.VarStr();
    team->applications[joiner] = reason;
    for (const auto& member : team->members)
      if (member.second.valid && (member.second.type == 1 || member.second.type == 2))
        TellSysMsg(member.first, kSysMsgApply, *team, joiner, reason);
    return LoopbackAction::Answer(kResApplyPending, WriteBag(InfoFor(*team, joiner)));
  }
  // Passing needs an application where the team takes them; accepting
  // needs an invitation where the team asks consent.
  if (request.cid == kPassApply && by_application && team->applications.erase(joiner) == 0)
    return LoopbackAction::Answer(kResNoSuchRequest);
  if (request.cid == kAcceptInvite && AsksConsent(*team)) {
    // The invitation must come from the invitor named in the request. If the account was invited
    // again by someone else, the earlier name no longer matches and the answer is 404.
    auto invitation = team->invitations.find(joiner);
    if (invitation == team->invitations.end() || invitation->second != invitor)
      return LoopbackAction::Answer(kResNoSuchRequest);
    // Used up, so the same invitation cannot bring the account back after it leaves.
    team->invitations.erase(invitation);
  }
  team->update = team->list_timetag = Tick();
  // The invitor is empty unless an invitation was accepted, and Invitors later reports it that
  // way.
  team->members[joiner] = Member{0, true, "", "", "0", 0, invitor, team->update, team->update};
  Json::Value data(Json::objectValue);
  if (request.cid == kAcceptInvite) {
    // Two cards, the invitor first and the new member second. append stores a copy, so one object
    // can be filled twice.
    Json::Value cards(Json::arrayValue);
    Json::Value card(Json::objectValue);
    card["1"] = invitor;
    cards.append(card);
    card["1"] = joiner;
    cards.append(card);
    data["uinfos"] = cards;
    Notify(*team, from, kNoteInviteAccept, data, ValidMembers(*team));
  } else {
    data["id"] = joiner;
    Notify(*team, from, kNoteApplyPass, data, ValidMembers(*team));
  }
  // The one who passes an application gets the bare code. In the other two cases the asker has
  // just joined, so the team's information comes with the answer.
  if (request.cid == kPassApply)
    return LoopbackAction::Answer(200);
  return LoopbackAction::Answer(200, WriteBag(InfoFor(*team, joiner)));
}

// The result of the erase is also the test that an application exists, so a second rejection gets
// 404. The applicant hears by system message; no member is notified and no stamp moves, as the
// team is unchanged.
LoopbackAction DevTeamService::RejectApply(DevServerContext&, const DevClient& from, const LoopbackFrame&,
                                           WireReader& body) {
  Team* team = Find(body.U64());
  const std::string applicant = DevAccountName(body.VarStr());
  const std::string reason = body.VarStr();
  if (!team || !team->valid)
    return LoopbackAction::Answer(803);
  if (team->applications.erase(applicant) == 0)
    return LoopbackAction::Answer(kResNoSuchRequest);
  TellSysMsg(applicant, kSysMsgRejectApply, *team, from.account, reason);
  return LoopbackAction::Answer(200);
}

LoopbackAction DevTeamService::RejectInvite(DevServerContext&, const DevClient& from, const LoopbackFrame&,
                                            WireReader& body) {
  Team* team = Find(body.U64());
  const std::string invitor = DevAccountName(body.VarStr());
  const std::string reason = body.VarStr();
  if (!team || !team->valid)
    return LoopbackAction::Answer(803);
  auto invitation = team->invitations.find(from.account);
  // A name other than the recorded invitor's leaves the invitation standing, so it can still be
  // accepted or turned down properly.
  if (invitation == team->invitations.end() || invitation->second != invitor)
    return LoopbackAction::Answer(kResNoSuchRequest);
  team->invitations.erase(invitation);
  // Goes to the invitor alone, since the other members were not told of the held invitation
  // either.
  TellSysMsg(invitor, kSysMsgRejectInvite, *team, from.account, reason);
  return LoopbackAction::Answer(200);
}

LoopbackAction DevTeamService::MuteList(DevServerContext&, const DevClient&, const LoopbackFrame&,
                                        WireReader& body) {
  Team* team = Find(body.U64());
  if (!team)
    return LoopbackAction::Answer(803);
  std::vector<WireBag> muted;
  // Someone muted who has since left is not listed, though their entry keeps the mute value. The
  // reply is the team id, a count and that many member bags.
  for (const auto& member : team->members)
    if (member.second.valid && member.second.mute != 0)
      muted.push_back(MemberBag(*team, member.first, member.second));
  std::string reply;
  PutU64(&reply, team->id);
  PutVarint(&reply, static_cast<uint32_t>(muted.size()));
  for (const WireBag& member : muted)
    reply += WriteBag(member);
  return LoopbackAction::Answer(200, reply);
}

LoopbackAction DevTeamService::Managers(DevServerContext&, const DevClient& from,
                                        const LoopbackFrame& request, WireReader& body) {
  Team* team = Find(body.U64());
  const std::vector<std::string> accids = AccountList(body);
  if (!team || !team->valid)
    return LoopbackAction::Answer(803);
  const bool add = request.cid == kAddManagers;
  team->update = team->list_timetag = Tick();
  for (const std::string& accid : accids) {
    Member& member = team->members[accid];
    // Managers have type 2. Taking the role away makes the account a plain member, type 0, and
    // does not remove it from the team.
    member.type = add ? 2 : 0;
    member.update = team->update;
  }
  Json::Value data(Json::objectValue);
  data["ids"] = JsonList(accids);
  Notify(*team, from, add ? kNoteAddManager : kNoteRemoveManager, data, ValidMembers(*team));
  return LoopbackAction::Answer(200);
}

LoopbackAction DevTeamService::Transfer(DevServerContext&, const DevClient& from, const LoopbackFrame&,
                                        WireReader& body) {
  Team* team = Find(body.U64());
  const std::string owner = DevAccountName(body.VarStr());
  const bool leave = body.U8() != 0;
  if (!team || !team->valid)
    return LoopbackAction::Answer(803);
  // Taken before the change, so an owner who hands over and leaves still hears of it.
  const std::vector<std::string> told = ValidMembers(*team);
  team->update = team->list_timetag = Tick();
  // Ownership is recorded twice, in tag 5 of the information and as the member's type 1. Both must
  // change together: clients read the tag, while Kick and Dismiss go by the type.
  team->info[5] = owner;
  team->members[owner].type = 1;
  team->members[owner].update = team->update;
  Member& old_owner = team->members[from.account];
  old_owner.type = 0;
  // One request can hand over the team and leave it. The entry is kept either way and gets the new
  // stamp, so member lists report the outcome.
  old_owner.valid = !leave;
  old_owner.update = team->update;
  Json::Value data(Json::objectValue);
  data["id"] = owner;
  Notify(*team, from, kNoteTransfer, data, told);
  return LoopbackAction::Answer(200);
}

LoopbackAction DevTeamService::UpdateMember(DevServerContext& server, const DevClient& from,
                                            const LoopbackFrame& request, WireReader& body) {
  const WireBag changes = ReadBag(body);
  Team* team = Find(Number(BagTag(changes, 1)));
  if (!team || !team->valid)
    return LoopbackAction::Answer(803);
  // For a change to one's own entry the session decides the account and tag 3 is not read; only
  // the other command takes the account from the bag.
  const std::string accid = request.cid == kUpdateMyMember ? from.account : DevAccountName(BagTag(changes, 3));
  auto member = team->members.find(accid);
  if (member == team->members.end())
    return LoopbackAction::Answer(404);
  team->update = team->list_timetag = Tick();
  member->second.update = team->update;
  // A tag that is absent leaves its field alone, while one present with empty text clears it.
  if (changes.count(5))
    member->second.nick = changes.at(5);
  if (changes.count(12))
    member->second.custom = changes.at(12);
  if (changes.count(7))
    member->second.bits = changes.at(7);
  // Only the asker's other clients are told directly. No notification is queued, so the other
  // members see the change when they next ask for members newer than their stamp.
  if (request.cid == kUpdateMyMember) {
    const WireBag bag = MemberBag(*team, accid, member->second);
    for (const DevClient& own : server.sessions().OfAccount(from.account))
      if (own.connection != request.connection)
        server.PushTo(own.connection, DevPushFrame(sid(), OwnCid(kSyncMyMemberPush), WriteBag(bag)));
  }
  return LoopbackAction::Answer(200);
}

LoopbackAction DevTeamService::MuteMember(DevServerContext&, const DevClient& from, const LoopbackFrame&,
                                          WireReader& body) {
  Team* team = Find(body.U64());
  // Reads the accounts that stand between the team id and the mute value, so the order of these
  // three reads is the layout of the body.
  const std::vector<std::string> accids = MutedAccounts(body);
  const uint32_t mute = body.U32();
  // The empty test is needed because front() is called below, which is undefined for an empty
  // vector.
  if (!team || !team->valid || accids.empty())
    return LoopbackAction::Answer(803);
  team->update = team->list_timetag = Tick();
  for (const std::string& accid : accids) {
    Member& member = team->members[accid];
    member.mute = static_cast<int>(mute);
    member.update = team->update;
  }
  Json::Value data(Json::objectValue);
  // The notification names the first account under "id" and all of them under "ids", so it fits
  // one account and several alike.
  data["id"] = accids.front();
  data["ids"] = JsonList(accids);
  data["mute"] = std::to_string(mute);
  Notify(*team, from, kNoteMuteMember, data, ValidMembers(*team));
  return LoopbackAction::Answer(200);
}

// Reads a single name and returns it as a list, which lets MuteMember treat one account and
// several the same way.
std::vector<std::string> DevTeamService::MutedAccounts(WireReader& body) const {
  return {DevAccountName(body.VarStr())};
}

LoopbackAction DevTeamService::Invitors(DevServerContext&, const DevClient&, const LoopbackFrame&,
                                        WireReader& body) {
  Team* team = Find(body.U64());
  if (!team)
    return LoopbackAction::Answer(803);
  std::vector<std::string> asked;
  // The list of names is optional. Without it, or with an empty one, the answer covers every entry
  // of the team, former members included; names that have no entry are left out.
  if (!body.AtEnd())
    asked = AccountList(body);
  std::vector<std::pair<std::string, std::string>> pairs;
  for (const auto& member : team->members)
    if (asked.empty() || std::find(asked.begin(), asked.end(), member.first) != asked.end())
      pairs.emplace_back(member.first, member.second.invitor);
  std::string reply;
  PutVarint(&reply, static_cast<uint32_t>(pairs.size()));
  for (const auto& pair : pairs) {
    PutVarStr(&reply, pair.first);
    PutVarStr(&reply, pair.second);
  }
  return LoopbackAction::Answer(200, reply);
}

LoopbackAction DevTeamService::SendMsg(DevServerContext& server, const DevClient& from, const LoopbackFrame& request,
                                       WireReader& body) {
  WireBag msg = ReadBag(body);
  Team* team = Find(Number(BagTag(msg, kTo)));
  if (!team || !team->valid)
    return LoopbackAction::Answer(803);
  auto sender = team->members.find(from.account);
  // A former member is refused just like a stranger, because the entry alone does not prove
  // membership.
  if (sender == team->members.end() || !sender->second.valid)
    return LoopbackAction::Answer(802);
  const uint64_t server_id = ++next_msg_id_;
  msg.erase(kResendFlag);
  // The sender fields and the time are overwritten from the session and the clock, so receivers do
  // not depend on what the client wrote there.
  msg[kToType] = ToType();
  msg[kFrom] = from.account;
  msg[kFromClientType] = std::to_string(from.client_type);
  msg[kFromDevice] = from.device_id;
  // Draws a new stamp without storing it in the team, so a message does not make the team look
  // changed at the next sync. Messages of one service get rising times even within one
  // millisecond.
  msg[kTime] = std::to_string(Tick());
  msg[kServerMsgId] = std::to_string(server_id);
  WireBag ack;
  ack[kTime] = msg[kTime];
  ack[kClientMsgId] = BagTag(msg, kClientMsgId);
  ack[kServerMsgId] = msg[kServerMsgId];
  // Tracked here, before the message is delivered, so that a member's quick receipt finds its
  // record. This takes the receipt service's lock while lock_ is held; taking the two in the
  // opposite order elsewhere could deadlock.
  if (BagTag(msg, kTeamMsgAck) == "1") {
    if (auto* receipts = server.find_service<DevTeamReceiptService>(sid()))
      receipts->Track(server_id, team->id, from.account, BagTag(msg, kClientMsgId), ValidMembers(*team));
  }
  // Every member once: the others' clients, and the sender's other clients.
  pending_.push_back({msg, ValidMembers(*team), request.connection});
  return LoopbackAction::Answer(200, WriteBag(ack));
}

// Adds at most one push, holding the teams that changed since the stamp the client sent for this
// service. Former members are served too, and an account with no changed team gets no push at all.
void DevTeamService::OnSync(DevServerContext& server, const DevSyncRequest& request,
                            std::vector<LoopbackFrame>* pushes) {
  const uint64_t since = request.Tag(SyncTag());
  std::lock_guard<std::mutex> hold(lock_);
  SeedOnce(server);
  std::vector<WireBag> changed;
  for (const auto& entry : teams_)
    if (entry.second.members.count(request.account) && entry.second.update > since)
      changed.push_back(InfoFor(entry.second, request.account));
  if (changed.empty())
    return;
  pushes->push_back(DevPushFrame(sid(), OwnCid(kSyncInfoPush), TeamsBody(changed, true)));
}

// `teams` maps each team id to the stamp the client holds for its member list. Unknown teams are
// skipped without an error. A known one gets its push even if no member changed, so the client
// still receives the current stamp.
void DevTeamService::OnMemberListRequest(DevServerContext& server, const DevClient&, uint8_t,
                                         const std::map<uint64_t, uint64_t>& teams,
                                         std::vector<LoopbackFrame>* pushes) {
  std::lock_guard<std::mutex> hold(lock_);
  SeedOnce(server);
  for (const auto& asked : teams) {
    Team* team = Find(asked.first);
    if (!team)
      continue;
    // The loop keeps the returned list alive, so each body can be moved into its push and need not
    // be copied.
    for (std::string& body : MemberListBodies(*team, asked.second))
      pushes->push_back(DevPushFrame(sid(), OwnCid(kSyncMembersPush), std::move(body)));
  }
}

}  // namespace testing_support
