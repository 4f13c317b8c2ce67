#ifndef DEVSERVER_DEV_TALK_SERVICE_H_
#define DEVSERVER_DEV_TALK_SERVICE_H_

// Service 7 of the development server: a message is acknowledged with a
// server id and time and relayed to the receiving account's online clients as
// a keyed notice of service 4 (key = the server id; it stays pending there
// until marked read and comes again at the next sync), and as an own-message
// push to the sender's other clients. For an account with nobody online it is
// kept, and every sync of that account delivers what is kept as one off-line
// list push (service 4 command 4, the client's talk command 200) until the
// client batch-marks the ids read (7, 2). The fixture member
//   "offline_messages": {"<account>": [{"from_id": "alice", "msg_body": "hi",
//      "msg_type": 0, "to_type": 0, "time": <ms>, "client_msg_id": "...",
//      "msg_attach": "", "push_need_badge": 1}, ...]}
// adds held messages (only "from_id" is needed; the badge flag defaults to 1,
// so they count as unread). Custom notifications are acknowledged and relayed
// directly. A message, or a custom notification to an account, whose
// receiver is no account of the fixture is answered 404 and goes nowhere.
// Account names, the receiver's included, follow DevAccountName. Runs on the
// connection threads.

#include <cstdint>
#include <map>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "devserver/dev_service.h"
#include "devserver/link/loopback_wire.h"

namespace testing_support {

class DevTalkService : public DevService {
 public:
  static constexpr uint8_t kSid = 7;
  static constexpr uint8_t kSendMsg = 1;
  static constexpr uint8_t kReceiveMsgPush = 2;
  static constexpr uint8_t kReceiveCustomPush = 5;
  static constexpr uint8_t kSendCustom = 7;
  static constexpr uint8_t kOwnMsgPush = 101;

  // Notify list command that carries off-line messages (the client's 200).
  static constexpr uint8_t kOfflineListPush = 4;

  uint8_t sid() const override { return kSid; }
  LoopbackAction OnRequest(DevServerContext& server, const LoopbackFrame& request) override;
  void OnSync(DevServerContext& server, const DevSyncRequest& request,
              std::vector<LoopbackFrame>* pushes) override;

  // Message sends from now on are answered with `code` (7101: refused, with
  // the ack body) and not relayed; 200 restores normal service.
  void AnswerMessagesWith(uint16_t code);
  // Every message ack is sent twice, as when a resent copy crossed the ack.
  void RepeatAcks(bool repeat);
  // Messages kept for `account` while it had nobody online, oldest first
  // (those not yet marked read as of its last sync).
  std::vector<WireBag> offline(const std::string& account);
  // Keeps `msg` for `account` as if it had been sent while nobody was online
  // (a team message keeps its team in tag 1, any other gets the account);
  // a missing server id (tag 12) or time (tag 7) is assigned. Returns the
  // server id.
  uint64_t HoldOffline(const std::string& account, WireBag msg);

 private:
  struct Stored {
    uint64_t server_id = 0;
    uint64_t time = 0;
  };

  LoopbackAction SendMsg(DevServerContext& server, const LoopbackFrame& request);
  LoopbackAction SendCustom(DevServerContext& server, const LoopbackFrame& request);
  // The id and time a message keeps; a resent copy finds its first ones.
  Stored Assign(const std::string& sender, const std::string& client_msg_id, bool* first);
  // Adds the fixture's held messages of `account` once.
  void SeedFixture(DevServerContext& server, const std::string& account);
  // Online: keyed through service 4 when it exists, else directly.
  void RelayOnline(DevServerContext& server, const std::vector<DevClient>& clients, const std::string& account,
                   uint64_t key, const WireBag& msg);

  std::mutex lock_;
  uint16_t answer_code_ = 200;
  bool repeat_acks_ = false;
  uint64_t next_server_id_ = 1000;
  std::map<std::pair<std::string, std::string>, Stored> sent_;
  std::map<std::string, std::vector<WireBag>> offline_;
  std::map<std::string, bool> seeded_;
};

}  // namespace testing_support

#endif  // DEVSERVER_DEV_TALK_SERVICE_H_
