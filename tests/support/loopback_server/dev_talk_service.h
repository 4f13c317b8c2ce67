#ifndef SUPPORT_LOOPBACK_SERVER_DEV_TALK_SERVICE_H_
#define SUPPORT_LOOPBACK_SERVER_DEV_TALK_SERVICE_H_

// Service 7 of the development server, its sending side: a message is
// acknowledged with a server id and time and relayed to the receiving
// account's online clients (and, as an own-message push, to the sender's other
// clients); for an account with nobody online it is kept. Custom notifications
// are acknowledged and relayed the same way. Runs on the connection threads.

#include <cstdint>
#include <map>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "support/loopback_server/dev_service.h"
#include "support/loopback_server/loopback_wire.h"

namespace testing_support {

class DevTalkService : public DevService {
 public:
  static constexpr uint8_t kSid = 7;
  static constexpr uint8_t kSendMsg = 1;
  static constexpr uint8_t kReceiveMsgPush = 2;
  static constexpr uint8_t kReceiveCustomPush = 5;
  static constexpr uint8_t kSendCustom = 7;
  static constexpr uint8_t kOwnMsgPush = 101;

  uint8_t sid() const override { return kSid; }
  LoopbackAction OnRequest(DevServerContext& server, const LoopbackFrame& request) override;

  // Message sends from now on are answered with `code` (7101: refused, with
  // the ack body) and not relayed; 200 restores normal service.
  void AnswerMessagesWith(uint16_t code);
  // Every message ack is sent twice, as when a resent copy crossed the ack.
  void RepeatAcks(bool repeat);
  // Messages kept for `account` while it had nobody online, oldest first.
  std::vector<WireBag> offline(const std::string& account);

 private:
  struct Stored {
    uint64_t server_id = 0;
    uint64_t time = 0;
  };

  LoopbackAction SendMsg(DevServerContext& server, const LoopbackFrame& request);
  LoopbackAction SendCustom(DevServerContext& server, const LoopbackFrame& request);
  // The id and time a message keeps; a resent copy finds its first ones.
  Stored Assign(const std::string& sender, const std::string& client_msg_id, bool* first);

  std::mutex lock_;
  uint16_t answer_code_ = 200;
  bool repeat_acks_ = false;
  uint64_t next_server_id_ = 1000;
  std::map<std::pair<std::string, std::string>, Stored> sent_;
  std::map<std::string, std::vector<WireBag>> offline_;
};

}  // namespace testing_support

#endif  // SUPPORT_LOOPBACK_SERVER_DEV_TALK_SERVICE_H_
