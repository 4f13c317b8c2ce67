#ifndef SUPPORT_LOOPBACK_SERVER_DEV_RECEIPT_SERVICE_H_
#define SUPPORT_LOOPBACK_SERVER_DEV_RECEIPT_SERVICE_H_

// The one-to-one exchanges of the talk service's id besides sending, on the
// development server: a read receipt is recorded with the time it was read
// and relayed to the message's sender (push 12); a recall is relayed to the
// peer and to the requester's other clients (push 14, each notice with an id
// of its own); a session read ack goes to the account's other clients (push
// 116). History pages and keyword searches find nothing; deletions of
// server-side sessions and history are acknowledged. Runs on the connection
// threads; its counter has its own lock.

#include <cstdint>
#include <mutex>

#include "support/loopback_server/dev_service.h"

namespace testing_support {

class DevReceiptService : public DevService {
 public:
  static constexpr uint8_t kSid = 7;
  static constexpr uint8_t kGetRoamingMsgs = 6;
  static constexpr uint8_t kGetMsgsByKeyword = 8;
  static constexpr uint8_t kDeleteSessions = 9;
  static constexpr uint8_t kSendReceipt = 11;
  static constexpr uint8_t kReceiptPush = 12;
  static constexpr uint8_t kRecallMsg = 13;
  static constexpr uint8_t kRecallPush = 14;
  static constexpr uint8_t kSessionAck = 16;
  static constexpr uint8_t kDeleteHistory = 18;
  static constexpr uint8_t kSessionAckPush = 116;

  uint8_t sid() const override { return kSid; }
  bool OwnsCommand(uint8_t cid) const override;
  LoopbackAction OnRequest(DevServerContext& server, const LoopbackFrame& request) override;

 private:
  LoopbackAction Receipt(DevServerContext& server, const DevClient& reader, const LoopbackFrame& request);
  LoopbackAction Recall(DevServerContext& server, const DevClient& requester, const LoopbackFrame& request);
  LoopbackAction SessionAck(DevServerContext& server, const DevClient& reader, const LoopbackFrame& request);
  uint64_t NextNoticeId();

  std::mutex lock_;
  uint64_t next_notice_id_ = 5000;
};

}  // namespace testing_support

#endif  // SUPPORT_LOOPBACK_SERVER_DEV_RECEIPT_SERVICE_H_
