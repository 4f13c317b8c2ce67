/*
 * Adapts the team service to super teams: the overrides translate command and notification ids and
 * lay out the bodies, while the team records stay in the base class's members. OnRequest takes
 * four commands itself and leaves the rest to DevTeamService::OnRequest. Member lists are cut into
 * pages by MemberListBodies, and MemberList sends these under the request's serial. Session
 * acknowledgements and relayed notices are pushed to other clients before the request gets its
 * answer. Page size, notice ids and the frame count are atomics, so they need no lock.
 */
#include "devserver/dev_super_team_service.h"

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <stdexcept>
#include <utility>

#include "devserver/dev_receipt_service.h"

namespace testing_support {
namespace {

// The team command each super-team command stands for (super, team).
struct CidPair {
  uint8_t super;
  uint8_t team;
};
// Searched in both directions, first match wins, so a number may stand only once in each column.
// The columns do differ: super command 12 is team command 10, and team command 12 is super command
// 4. 0 must stay out of the table, as the lookups return it for no match.
constexpr CidPair kCommands[] = {
    {1, 1},     // create
    {2, 2},     // send a message
    {3, 3},     // push: a message
    {4, 12},    // dismiss
    {5, 5},     // invite
    {6, 6},     // kick
    {7, 8},     // leave
    {8, 7},     // update the team
    {9, 9},     // team information
    {10, 19},   // update one's own member record
    {11, 27},   // mute list
    {12, 10},   // batch team information
    {13, 11},   // member list
    {20, 13},   // join application
    {21, 14},   // pass an application
    {22, 15},   // reject an application
    {23, 21},   // accept an invitation
    {24, 22},   // reject an invitation
    {26, 16},   // add managers
    {27, 17},   // remove managers
    {28, 32},   // mute the team
    {29, 25},   // mute a member
    {30, 20},   // another member's nickname
    {31, 18},   // transfer
    {102, 102},  // push: one's own message from another client
    {109, 109},  // push: the account's teams
    {110, 119},  // push: one's own member record changed
    {113, 111},  // a frame of a member list
};
constexpr uint8_t kRoamingMsgs = 14;
constexpr uint8_t kCustomMsg = 16;
constexpr uint8_t kRecall = 17;
constexpr uint8_t kRecallPush = 18;
constexpr uint8_t kSysMsgPush = 19;
// Tags of a custom notification and of a recall request.
constexpr uint32_t kNoticeTime = 0;
constexpr uint32_t kNoticeTo = 2;
constexpr uint32_t kNoticeFrom = 3;
constexpr uint8_t kSessionAck = 25;
constexpr uint8_t kSessionAckPush = 125;
constexpr uint8_t kMemberFrame = 113;
// Super-team notifications are the team's, from 401 on (the team's 5, an
// application passed, is 410; its 9, an invitation accepted, 411).
constexpr int kNotes[] = {401, 402, 403, 404, 405, 410, 406, 407, 408, 411, 409};

}  // namespace

uint8_t DevSuperTeamService::TeamCid(uint8_t cid) const {
  for (const CidPair& pair : kCommands)
    if (pair.super == cid)
      return pair.team;
  return 0;
}

uint8_t DevSuperTeamService::OwnCid(uint8_t team_cid) const {
  for (const CidPair& pair : kCommands)
    if (pair.team == team_cid)
      return pair.super;
  return 0;
}

int DevSuperTeamService::NoteId(int team_note) const {
  // The note is an index into kNotes: 5 gives 410, 6 gives 406, 10 gives 409. A number outside 0
  // to 10 comes back unchanged.
  return team_note >= 0 && team_note < static_cast<int>(std::size(kNotes)) ? kNotes[team_note] : team_note;
}

std::string DevSuperTeamService::InviteReply(uint64_t timetag) const {
  std::string reply = Texts({});
  PutU64(&reply, timetag);
  return reply;
}

// The unnamed flag is ignored, so the layout is the same for either value: count, team bags, flag
// byte, time tag.
std::string DevSuperTeamService::TeamsBody(const std::vector<WireBag>& teams, bool) const {
  std::string body;
  PutVarint(&body, static_cast<uint32_t>(teams.size()));
  for (const WireBag& team : teams)
    body += WriteBag(team);
  body += '\0';  // not the full list
  PutU64(&body, clock_);
  return body;
}

std::vector<std::string> DevSuperTeamService::MemberListBodies(const Team& team, uint64_t since) const {
  const std::vector<WireBag> changed = ChangedMembers(team, since);
  // A page size of 0 would never move `at` forward, so the smallest page is 1.
  const size_t page = std::max<size_t>(1, page_size_);
  std::vector<std::string> bodies;
  size_t at = 0;
  // With 1200 changed members and pages of 500 this builds frames of 500, 500 and 200. The test
  // stands at the end so that a list without changes still gives one frame, with count 0 and the
  // list's time tag.
  do {
    const size_t end = std::min(changed.size(), at + page);
    std::string body;
    PutU64(&body, team.id);
    PutVarint(&body, static_cast<uint32_t>(end - at));
    for (; at < end; ++at)
      body += WriteBag(changed[at]);
    body += '\0';  // not the full list
    PutU64(&body, team.list_timetag);
    bodies.push_back(std::move(body));
  } while (at < changed.size());
  // Counts pages as they are built, not as they are delivered.
  member_frames_ += static_cast<int>(bodies.size());
  return bodies;
}

// The frames go out with the request's serial, before its answer.
LoopbackAction DevSuperTeamService::MemberList(DevServerContext& server, const DevClient&,
                                               const LoopbackFrame& request, WireReader& body) {
  Team* team = Find(body.U64());
  const uint64_t since = body.U64();
  if (!team)
    return LoopbackAction::Answer(803);
  for (std::string& page : MemberListBodies(*team, since)) {
    LoopbackFrame frame = DevPushFrame(kSid, kMemberFrame, std::move(page));
    frame.ser = request.ser;
    server.PushTo(request.connection, frame);
  }
  std::string reply;
  PutU64(&reply, team->list_timetag);
  return LoopbackAction::Answer(200, reply);
}

std::vector<std::string> DevSuperTeamService::MutedAccounts(WireReader& body) const { return AccountList(body); }

LoopbackAction DevSuperTeamService::SessionAck(DevServerContext& server, const LoopbackFrame& request) {
  DevClient from;
  if (!server.sessions().Find(request.connection, &from))
    return LoopbackAction::Answer(403);
  try {
    WireReader body(request.body);
    // Both numbers are read before the first push, so a body that fails to decode reaches no other
    // client.
    const uint64_t tid = body.U64();
    const uint64_t read = body.U64();
    std::string push;
    PutU64(&push, tid);
    PutU64(&push, read);
    for (const DevClient& own : server.sessions().OfAccount(from.account))
      if (own.connection != request.connection)
        server.PushTo(own.connection, DevPushFrame(kSid, kSessionAckPush, push));
  } catch (const std::runtime_error&) {
    return LoopbackAction::Answer(414);
  }
  return LoopbackAction::Answer(200);
}

LoopbackAction DevSuperTeamService::OnRequest(DevServerContext& server, const LoopbackFrame& request) {
  // The four commands tested here have no row in kCommands, where TeamCid would give 0 for them,
  // so they are taken out before the base class sees the request.
  if (request.cid == kSessionAck)
    return SessionAck(server, request);
  if (request.cid == kCustomMsg)
    return RelayToMembers(server, request, kSysMsgPush);
  if (request.cid == kRecall)
    return RelayToMembers(server, request, kRecallPush);
  if (request.cid == kRoamingMsgs) {
    std::string empty;
    PutVarint(&empty, 0);
    return LoopbackAction::Answer(200, empty);
  }
  return DevTeamService::OnRequest(server, request);
}

LoopbackAction DevSuperTeamService::RelayToMembers(DevServerContext& server, const LoopbackFrame& request,
                                                  uint8_t push_cid) {
  DevClient from;
  if (!server.sessions().Find(request.connection, &from))
    return LoopbackAction::Answer(403);
  WireBag bag;
  try {
    WireReader body(request.body);
    bag = ReadBag(body);
  } catch (const std::runtime_error&) {
    return LoopbackAction::Answer(414);
  }
  const std::vector<std::string> accounts = members(std::strtoull(BagTag(bag, kNoticeTo).c_str(), nullptr, 10));
  // The sender has to be in the list, so an empty list also ends with 803.
  if (std::find(accounts.begin(), accounts.end(), from.account) == accounts.end())
    return LoopbackAction::Answer(803);
  const uint64_t now = static_cast<uint64_t>(
      std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::system_clock::now().time_since_epoch())
          .count());
  WireBag pushed;
  if (push_cid == kRecallPush) {
    pushed = DevReceiptService::RecallNotice(bag, from.account, now, ++next_notice_id_);
  } else {
    // The client's bag is passed on as it came except for tags 3 and 0, which are overwritten, so
    // receivers see the session's account and the server's time whatever the client wrote there.
    pushed = bag;
    pushed[kNoticeFrom] = from.account;
    pushed[kNoticeTime] = std::to_string(now);
  }
  const LoopbackFrame push = DevPushFrame(kSid, push_cid, WriteBag(pushed));
  // Only the requesting connection is left out, so the sender's other clients get the push too.
  for (const std::string& account : accounts)
    for (const DevClient& client : server.sessions().OfAccount(account))
      if (client.connection != request.connection)
        server.PushTo(client.connection, push);
  return LoopbackAction::Answer(200);
}

uint64_t DevSuperTeamService::AddTeam(DevServerContext& server, const std::string& owner,
                                      const std::vector<std::string>& members) {
  std::lock_guard<std::mutex> hold(lock_);
  SeedOnce(server);
  Team team;
  team.id = ++next_tid_;
  // One tick serves the team, its list and its members, so they all start with the same time.
  team.update = team.list_timetag = Tick();
  team.info[3] = "large";
  team.info[4] = "0";
  const std::string owner_name = DevAccountName(owner);
  team.info[5] = owner_name;
  team.members[owner_name] = Member{1, true, "", "", "0", 0, "", team.update, team.update};
  // Records are keyed by account name, so `members` must not repeat the owner: the loop would
  // replace the owner's record, whose first field is 1, with one that has 0.
  for (const std::string& accid : members)
    team.members[DevAccountName(accid)] = Member{0, true, "", "", "0", 0, owner_name, team.update, team.update};
  const uint64_t id = team.id;
  teams_[id] = std::move(team);
  return id;
}

}  // namespace testing_support
