#ifndef DEVSERVER_DEV_TEAM_SERVICE_H_
#define DEVSERVER_DEV_TEAM_SERVICE_H_

// Service 8 of the development server: teams and their members, kept in
// memory for the run and shared by every client. Operations are answered and
// told to every member as a team notification (a team message of type 5) on
// their online clients, or held for the next sync of an account with nobody
// online; team messages fan out to the members the same way. A sync gets the
// teams changed since its tag 3 (push 109); the member lists the client then
// asks for (service 5, command 2) come as pushes 111. Teams start from the
// fixture's member
//   "teams": [{"tid": 5001, "name": "study", "owner": "alice", "type": 0,
//              "members": ["bob", "carol"], "join_mode": 1, "be_invite_mode": 0}, ...]
// (the last two optional: team tags 16 and 21).
// A team of type 1 whose tag 21 is absent or 0 asks an invitee's consent:
// creating or inviting answers 810, and the invitee gets a system message
// (type 2) until it accepts (command 21) or refuses (22, the inviter is told
// with type 3). A team whose tag 16 is 1 takes join applications: the
// applicant is answered 808 and the owner and managers get a system message
// (type 0) until one passes (14) or rejects it (15, the applicant is told
// with type 1).
// Runs on the connection threads; the table has its own lock.

#include <cstdint>
#include <map>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include <json/value.h>

#include "devserver/dev_service.h"
#include "devserver/link/loopback_wire.h"

namespace testing_support {

class DevTeamService : public DevService {
 public:
  static constexpr uint8_t kSid = 8;

  uint8_t sid() const override { return kSid; }
  LoopbackAction OnRequest(DevServerContext& server, const LoopbackFrame& request) override;
  void OnSync(DevServerContext& server, const DevSyncRequest& request,
              std::vector<LoopbackFrame>* pushes) override;
  void OnMemberListRequest(DevServerContext& server, const DevClient& client, uint8_t sync_cid,
                           const std::map<uint64_t, uint64_t>& teams, std::vector<LoopbackFrame>* pushes) override;

  // The valid members' accounts of a team (empty for an unknown team).
  std::vector<std::string> members(uint64_t tid);
  // Team messages and notifications relayed to online clients so far.
  int relayed();
  // The member-list requests (command 11) so far: team id, the timetag the
  // list was asked from.
  std::vector<std::pair<uint64_t, uint64_t>> member_list_requests();

 protected:
  struct Member {
    int type = 0;  // 0 plain, 1 owner, 2 manager
    bool valid = true;
    std::string nick;
    std::string custom;
    std::string bits = "0";
    int mute = 0;
    std::string invitor;
    uint64_t create = 0;
    uint64_t update = 0;
  };
  struct Team {
    uint64_t id = 0;
    WireBag info;  // tags 3 to 101 as the creator and updates gave them
    bool valid = true;
    uint64_t update = 0;
    uint64_t list_timetag = 0;
    std::map<std::string, Member> members;
    std::map<std::string, std::string> applications;  // applicant -> reason
    std::map<std::string, std::string> invitations;   // invitee -> inviter
  };
  // A message to hand out once the table's lock is released.
  struct Pending {
    WireBag msg;
    std::vector<std::string> to;
    int skip_connection = -1;
  };
  // A system message to hand out once the table's lock is released.
  struct PendingSysMsg {
    std::string account;
    WireBag msg;
  };

  using Handler = LoopbackAction (DevTeamService::*)(DevServerContext&, const DevClient&, const LoopbackFrame&,
                                                      WireReader&);

  // What a service of the same kind (super teams) says otherwise: the team
  // command of one of its own (0: none), and back; its notification id of a
  // team notification; its session type; its sync's time tag; and its bodies
  // where they differ.
  virtual uint8_t TeamCid(uint8_t cid) const { return cid; }
  virtual uint8_t OwnCid(uint8_t team_cid) const { return team_cid; }
  virtual int NoteId(int team_note) const { return team_note; }
  virtual const char* ToType() const { return "1"; }
  virtual uint32_t SyncTag() const { return 3; }
  virtual std::string InviteReply(uint64_t timetag) const;
  // The teams of a batch answer, or of a sync push.
  virtual std::string TeamsBody(const std::vector<WireBag>& teams, bool sync) const;
  // A member list of the members changed since `since`: its frames.
  virtual std::vector<std::string> MemberListBodies(const Team& team, uint64_t since) const;
  std::vector<WireBag> ChangedMembers(const Team& team, uint64_t since) const;
  // A varint-counted list of account names, each in its one form.
  static std::vector<std::string> AccountList(WireReader& body);
  static std::string Texts(const std::vector<std::string>& texts);
  // The members a mute-member request names.
  virtual std::vector<std::string> MutedAccounts(WireReader& body) const;
  // The fixture's member listing the service's teams.
  virtual const char* FixtureKey() const { return "teams"; }

  LoopbackAction Create(DevServerContext& server, const DevClient& from, const LoopbackFrame& request,
                        WireReader& body);
  LoopbackAction Invite(DevServerContext& server, const DevClient& from, const LoopbackFrame& request,
                        WireReader& body);
  LoopbackAction Kick(DevServerContext& server, const DevClient& from, const LoopbackFrame& request,
                      WireReader& body);
  LoopbackAction UpdateInfo(DevServerContext& server, const DevClient& from, const LoopbackFrame& request,
                            WireReader& body);
  LoopbackAction Leave(DevServerContext& server, const DevClient& from, const LoopbackFrame& request,
                       WireReader& body);
  LoopbackAction GetInfo(DevServerContext& server, const DevClient& from, const LoopbackFrame& request,
                         WireReader& body);
  LoopbackAction BatchInfo(DevServerContext& server, const DevClient& from, const LoopbackFrame& request,
                           WireReader& body);
  virtual LoopbackAction MemberList(DevServerContext& server, const DevClient& from, const LoopbackFrame& request,
                            WireReader& body);
  LoopbackAction Dismiss(DevServerContext& server, const DevClient& from, const LoopbackFrame& request,
                         WireReader& body);
  LoopbackAction JoinApply(DevServerContext& server, const DevClient& from, const LoopbackFrame& request,
                           WireReader& body);
  LoopbackAction RejectApply(DevServerContext& server, const DevClient& from, const LoopbackFrame& request,
                             WireReader& body);
  LoopbackAction RejectInvite(DevServerContext& server, const DevClient& from, const LoopbackFrame& request,
                              WireReader& body);
  LoopbackAction MuteList(DevServerContext& server, const DevClient& from, const LoopbackFrame& request,
                          WireReader& body);
  LoopbackAction Managers(DevServerContext& server, const DevClient& from, const LoopbackFrame& request,
                          WireReader& body);
  LoopbackAction Transfer(DevServerContext& server, const DevClient& from, const LoopbackFrame& request,
                          WireReader& body);
  LoopbackAction UpdateMember(DevServerContext& server, const DevClient& from, const LoopbackFrame& request,
                              WireReader& body);
  LoopbackAction MuteMember(DevServerContext& server, const DevClient& from, const LoopbackFrame& request,
                            WireReader& body);
  LoopbackAction Invitors(DevServerContext& server, const DevClient& from, const LoopbackFrame& request,
                          WireReader& body);
  LoopbackAction SendMsg(DevServerContext& server, const DevClient& from, const LoopbackFrame& request,
                         WireReader& body);

  // Called with lock_ held.
  void SeedOnce(DevServerContext& server);
  uint64_t Tick();
  Team* Find(uint64_t tid);
  // A team as `account` sees it (tag 13: whether it is a valid member).
  WireBag InfoFor(const Team& team, const std::string& account) const;
  WireBag MemberBag(const Team& team, const std::string& accid, const Member& member) const;
  Json::Value NumberKeyInfo(const Team& team) const;
  // Queues the team notification `id` (this service's own id of it) with
  // `data` (its "tinfo" added) as a message of `from` to every account in
  // `to`.
  void Notify(const Team& team, const DevClient& from, int id, Json::Value data,
              const std::vector<std::string>& to);
  // A message to its accounts: pushed to their online clients (but the
  // skipped connection), held for accounts with nobody online.
  void Deliver(DevServerContext& server, const Pending& pending);
  std::vector<std::string> ValidMembers(const Team& team) const;
  // Whether invitees of `team` must consent before they join.
  static bool AsksConsent(const Team& team);
  // Queues for the invitees of `team` the invitation of `from`; 810.
  LoopbackAction HoldInvitations(Team& team, const DevClient& from, const std::vector<std::string>& invitees,
                                 const std::string& postscript, const std::string& attachment, std::string reply);
  // Queues the system message `type` about `team` from `from` for `account`.
  void TellSysMsg(const std::string& account, int type, const Team& team, const std::string& from,
                  const std::string& text, const std::string& attachment = std::string());

  std::mutex lock_;
  std::vector<Pending> pending_;
  std::vector<PendingSysMsg> pending_sysmsgs_;
  bool seeded_ = false;
  uint64_t clock_ = 0;
  uint64_t next_tid_ = 6000;
  uint64_t next_msg_id_ = 900000000;
  int relayed_ = 0;
  std::vector<std::pair<uint64_t, uint64_t>> member_list_requests_;
  std::map<uint64_t, Team> teams_;
};

}  // namespace testing_support

#endif  // DEVSERVER_DEV_TEAM_SERVICE_H_
