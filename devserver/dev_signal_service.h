#ifndef DEVSERVER_DEV_SIGNAL_SERVICE_H_
#define DEVSERVER_DEV_SIGNAL_SERVICE_H_

// Service 15 of the development server: signalling channels with members.
// Accounts create, join, leave and close channels, keep them alive, invite
// other accounts, cancel, reject and accept invitations and send control
// messages. Each event reaches the online clients of whom it concerns as an
// online notification (command 11) and the actor's other clients as a
// multi-client one (12); with the offline flag an event for an account with no
// client online is kept and comes with its next sync as an offline batch (13)
// until a client marks it read through service 4, under the online command
// (11) it stands for. A sync also brings the
// channels the account is in (14). A channel not kept alive within its time to
// live is gone: later requests naming it get 404. An invitation to an account
// with no client online answers 10201. Runs on the connection threads; its
// tables have their own lock.

#include <chrono>
#include <cstdint>
#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "devserver/dev_service.h"
#include "devserver/link/loopback_wire.h"

namespace testing_support {

class DevSignalService : public DevService {
 public:
  static constexpr uint8_t kSid = 15;
  static constexpr uint8_t kCreate = 1;
  static constexpr uint8_t kDelay = 2;
  static constexpr uint8_t kClose = 3;
  static constexpr uint8_t kJoin = 4;
  static constexpr uint8_t kLeave = 5;
  static constexpr uint8_t kInvite = 6;
  static constexpr uint8_t kCancelInvite = 7;
  static constexpr uint8_t kReject = 8;
  static constexpr uint8_t kAccept = 9;
  static constexpr uint8_t kControl = 10;
  static constexpr uint8_t kOnlineNotify = 11;
  static constexpr uint8_t kClientSyncNotify = 12;
  static constexpr uint8_t kOfflineNotify = 13;
  static constexpr uint8_t kChannelsSync = 14;
  static constexpr uint8_t kQuery = 15;
  // A channel the server no longer has.
  static constexpr uint16_t kGone = 404;
  static constexpr uint16_t kInviteeOffline = 10201;

  uint8_t sid() const override { return kSid; }
  LoopbackAction OnRequest(DevServerContext& server, const LoopbackFrame& request) override;
  void OnSync(DevServerContext& server, const DevSyncRequest& request, std::vector<LoopbackFrame>* pushes) override;

  // How long a channel lives without a join or keep-alive (2 hours unless a
  // test shortens it).
  void SetTimeToLive(std::chrono::milliseconds ttl);
  // Channels alive now.
  size_t channel_count();
  // Offline notifications of `account` not yet marked read.
  size_t offline_count(DevServerContext& server, const std::string& account);

 private:
  struct Member {
    std::string account;
    uint64_t uid = 0;
    uint64_t join_time = 0;
  };
  struct Channel {
    WireBag info;  // tags 1 to 7
    uint64_t expire = 0;
    std::vector<Member> members;
  };
  struct Kept {
    uint64_t id = 0;
    WireBag bag;
  };
  // What one request does: its answer and the notices it sends.
  struct Outcome {
    LoopbackAction answer = LoopbackAction::Answer(200);
    std::vector<std::pair<std::string, WireBag>> notices;  // recipient, notice
    bool offline = false;                                  // kept for recipients offline
    WireBag own_sync;                                      // to the actor's other clients
  };

  // Takes the lock; a command on a channel that is gone is answered kGone
  // here, so the handlers below get a live channel. The handlers run with
  // the lock held.
  Outcome Handle(DevServerContext& server, const DevClient& from, uint8_t cid, const WireBag& request);
  Outcome Create(const DevClient& from, const WireBag& request);
  Outcome Delay(Channel& channel);
  Outcome Close(const DevClient& from, Channel& channel, const WireBag& request);
  Outcome Join(const DevClient& from, Channel& channel, const WireBag& request);
  Outcome Leave(const DevClient& from, Channel& channel, const WireBag& request);
  Outcome Invitation(DevServerContext& server, const DevClient& from, uint8_t cid, const Channel& channel,
                     const WireBag& request);
  Outcome Control(const DevClient& from, const Channel& channel, const WireBag& request);
  Outcome Query(const WireBag& request);

  void Deliver(DevServerContext& server, const DevClient& from, uint8_t cid, const Outcome& outcome);
  // Drops channels past their time; lock held.
  void Expire();
  // The live channel of `id`, or null; lock held.
  Channel* Find(const std::string& id);
  // `account` out of the channel's members; lock held.
  static void RemoveMember(Channel& channel, const std::string& account);
  // A notice of `kind` about `channel` from `from`; lock held.
  WireBag Notice(int kind, const Channel& channel, const std::string& from, const WireBag& request);
  std::string ChannelBody(const Channel& channel, bool with_members) const;
  static std::string MembersJson(const Channel& channel);
  std::vector<Kept> Unmarked(DevServerContext& server, const std::vector<Kept>& kept);

  std::mutex lock_;
  std::chrono::milliseconds ttl_{std::chrono::hours(2)};
  uint64_t next_channel_ = 1;
  // Message ids of notices, far from the ids other services hand out.
  uint64_t next_msg_id_ = 15000000001ull;
  std::map<std::string, Channel> channels_;
  std::map<std::string, std::vector<Kept>> offline_;  // account -> notices
};

}  // namespace testing_support

#endif  // DEVSERVER_DEV_SIGNAL_SERVICE_H_
