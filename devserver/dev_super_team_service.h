#ifndef DEVSERVER_DEV_SUPER_TEAM_SERVICE_H_
#define DEVSERVER_DEV_SUPER_TEAM_SERVICE_H_

// Service 21 of the development server: super teams, kept as the team service
// (dev_team_service.h) keeps teams, under their own command ids,
// notification ids (401 to 411) and bodies. A member list comes in frames 113
// of at most `page_size()` members before the answer of its request, which
// carries the list's time tag; the sync's member lists come as the same
// frames. A session read acknowledgement is answered and told to the
// account's other clients (push 125). A custom notification (16) and a
// recall (17) from a member go to the other members' online clients (pushes
// 19 and 18); history pages (14) find nothing. Runs on the connection threads.

#include <atomic>
#include <cstdint>
#include <string>
#include <vector>

#include "devserver/dev_team_service.h"

namespace testing_support {

class DevSuperTeamService : public DevTeamService {
 public:
  static constexpr uint8_t kSid = 21;
  static constexpr size_t kDefaultPageSize = 500;

  uint8_t sid() const override { return kSid; }
  LoopbackAction OnRequest(DevServerContext& server, const LoopbackFrame& request) override;

  // Members per member-list frame; tests shorten it.
  void set_page_size(size_t size) { page_size_ = size; }
  size_t page_size() const { return page_size_; }
  // Member-list frames sent so far.
  int member_frames() const { return member_frames_; }
  // Adds a super team with `owner` and `members` (creation order), as a
  // fixture would; answers its id.
  uint64_t AddTeam(DevServerContext& server, const std::string& owner, const std::vector<std::string>& members);

 protected:
  uint8_t TeamCid(uint8_t cid) const override;
  uint8_t OwnCid(uint8_t team_cid) const override;
  int NoteId(int team_note) const override;
  const char* ToType() const override { return "5"; }
  uint32_t SyncTag() const override { return 22; }
  std::string InviteReply(uint64_t timetag) const override;
  std::string TeamsBody(const std::vector<WireBag>& teams, bool sync) const override;
  std::vector<std::string> MemberListBodies(const Team& team, uint64_t since) const override;
  LoopbackAction MemberList(DevServerContext& server, const DevClient& from, const LoopbackFrame& request,
                            WireReader& body) override;
  std::vector<std::string> MutedAccounts(WireReader& body) const override;
  const char* FixtureKey() const override { return "super_teams"; }

 private:
  LoopbackAction SessionAck(DevServerContext& server, const LoopbackFrame& request);
  // A custom notification or a recall, relayed as push `push_cid` to the
  // other members of the team its tag 2 names.
  LoopbackAction RelayToMembers(DevServerContext& server, const LoopbackFrame& request, uint8_t push_cid);

  std::atomic<size_t> page_size_{kDefaultPageSize};
  std::atomic<uint64_t> next_notice_id_{0};
  mutable std::atomic<int> member_frames_{0};
};

}  // namespace testing_support

#endif  // DEVSERVER_DEV_SUPER_TEAM_SERVICE_H_
