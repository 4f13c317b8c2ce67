#ifndef DEVSERVER_DEV_TEAM_RECEIPT_SERVICE_H_
#define DEVSERVER_DEV_TEAM_RECEIPT_SERVICE_H_

// The read receipts of team messages, commands 28 to 30 of service 8 (the
// team service answers the rest of that id), and of super-team messages,
// commands 15 and 32 of service 21, as one class under two command sets. A
// message sent with its receipt flag (message tag 26 = 1) is tracked with the
// members it went to; a member's receipt (28) moves them to its readers and
// pushes the new unread count to the sender's online clients (push 31); the
// sender asks for counts (29, 15) and for the readers and non-readers of one
// message (30, 32). Super-team clients send no receipts and take no receipt
// push: a fixture marks their reads. Runs on the connection threads; its
// table has its own lock, taken after the team service's, never before it.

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
  // The service id and command ids of one kind of team; 0 for a command the
  // kind has none of.
  struct Commands {
    uint8_t sid;
    uint8_t ack;
    uint8_t count;
    uint8_t info;
    uint8_t push;
  };
  static constexpr Commands kTeamCommands{8, 28, 29, 30, 31};
  static constexpr Commands kSuperTeamCommands{21, 0, 15, 32, 0};
  static constexpr uint8_t kSid = kTeamCommands.sid;

  explicit DevTeamReceiptService(const Commands& commands = kTeamCommands) : commands_(commands) {}

  uint8_t sid() const override { return commands_.sid; }
  bool OwnsCommand(uint8_t cid) const override;
  LoopbackAction OnRequest(DevServerContext& server, const LoopbackFrame& request) override;

  // A team message that asked for receipts, sent by `sender` to `members`.
  void Track(uint64_t server_id, uint64_t tid, const std::string& sender, const std::string& client_msg_id,
             const std::vector<std::string>& members);
  // The member `reader` reads the tracked message `client_msg_id`, as a
  // receipt from them would tell; answers its server id, 0 when no such
  // message is tracked or `reader` was not among its unread members.
  uint64_t MarkRead(DevServerContext& server, const std::string& client_msg_id, const std::string& reader);
  // Receipts taken so far (receipt items that moved a member).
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
  // Moves `reader` to the readers of `message` (server id `server_id`);
  // false when they had read it already.
  bool Read(Tracked& message, const std::string& server_id, const std::string& reader,
            std::map<std::string, std::vector<WireBag>>* by_sender);
  void Push(DevServerContext& server, const std::vector<Pending>& pushes);
  LoopbackAction Count(const DevClient& from, WireReader& body);
  LoopbackAction Info(const DevClient& from, WireReader& body);
  // The tracked message an item names, when it is of the item's team.
  Tracked* Find(const WireBag& item);

  const Commands commands_;
  std::mutex lock_;
  std::map<uint64_t, Tracked> messages_;
  int receipts_ = 0;
  int count_queries_ = 0;
};

}  // namespace testing_support

#endif  // DEVSERVER_DEV_TEAM_RECEIPT_SERVICE_H_
