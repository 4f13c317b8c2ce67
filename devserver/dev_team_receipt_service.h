#ifndef DEVSERVER_DEV_TEAM_RECEIPT_SERVICE_H_
#define DEVSERVER_DEV_TEAM_RECEIPT_SERVICE_H_

// The read receipts of team messages, commands 28 to 30 of service 8 (the
// team service answers the rest of that id). A team message sent with its
// receipt flag (message tag 26 = 1) is tracked with the members it went to;
// a member's receipt (28) moves them to its readers and pushes the new
// unread count to the sender's online clients (push 31); the sender asks for
// counts (29) and for the readers and non-readers of one message (30). Runs on
// the connection threads; its table has its own lock, taken after the team
// service's, never before it.

#include <cstdint>
#include <map>
#include <mutex>
#include <set>
#include <string>
#include <vector>

#include "devserver/dev_service.h"
#include "devserver/link/loopback_wire.h"

namespace testing_support {

class DevTeamReceiptService : public DevService {
 public:
  static constexpr uint8_t kSid = 8;

  uint8_t sid() const override { return kSid; }
  bool OwnsCommand(uint8_t cid) const override;
  LoopbackAction OnRequest(DevServerContext& server, const LoopbackFrame& request) override;

  // A team message that asked for receipts, sent by `sender` to `members`.
  void Track(uint64_t server_id, uint64_t tid, const std::string& sender, const std::string& client_msg_id,
             const std::vector<std::string>& members);
  // Receipts taken so far (command 28 items that moved a member).
  int receipts();
  // Count queries (command 29) so far.
  int count_queries();

 private:
  struct Tracked {
    uint64_t tid = 0;
    std::string sender;
    std::string client_msg_id;
    std::set<std::string> read;
    std::set<std::string> unread;
  };
  // A push of new counts to a sender.
  struct Pending {
    std::string to;
    std::vector<WireBag> items;
  };

  LoopbackAction Ack(const DevClient& from, WireReader& body, std::vector<Pending>* pushes);
  LoopbackAction Count(const DevClient& from, WireReader& body);
  LoopbackAction Info(const DevClient& from, WireReader& body);
  // The tracked message an item names, when it is of the item's team.
  Tracked* Find(const WireBag& item);

  std::mutex lock_;
  std::map<uint64_t, Tracked> messages_;
  int receipts_ = 0;
  int count_queries_ = 0;
};

}  // namespace testing_support

#endif  // DEVSERVER_DEV_TEAM_RECEIPT_SERVICE_H_
