#ifndef DEVSERVER_DEV_RECEIPT_SERVICE_H_
#define DEVSERVER_DEV_RECEIPT_SERVICE_H_

// The one-to-one exchanges of the talk service's id besides sending, on the
// development server: a read receipt is recorded with the time it was read
// and relayed to the message's sender (push 12); a recall is relayed to the
// peer and to the requester's other clients (push 14, each notice with an id
// of its own); a session read ack goes to the account's other clients (push
// 116). What an account missed while it had nobody online reaches it at its
// next sync, after its time tags 14, 17 and 18: the receipts (push 204), the
// recalls (push 15, offline) and the acks (push 205). History pages and
// keyword searches find nothing; deletions of server-side sessions and history
// are acknowledged. Runs on the connection threads; its state has one lock.

#include <cstdint>
#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "devserver/dev_service.h"
#include "devserver/link/loopback_wire.h"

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
  static constexpr uint8_t kRecallListPush = 15;
  static constexpr uint8_t kReceiptSyncPush = 204;
  static constexpr uint8_t kSessionAckSyncPush = 205;
  static constexpr uint8_t kSessionAck = 16;
  static constexpr uint8_t kDeleteHistory = 18;
  static constexpr uint8_t kSessionAckPush = 116;

  uint8_t sid() const override { return kSid; }
  bool OwnsCommand(uint8_t cid) const override;
  LoopbackAction OnRequest(DevServerContext& server, const LoopbackFrame& request) override;
  void OnSync(DevServerContext& server, const DevSyncRequest& request, std::vector<LoopbackFrame>* pushes) override;

  // The notice a recall request becomes: made at `time` by `requester`, the
  // recalled message's sender taken from the request's extension.
  static WireBag RecallNotice(const WireBag& recall, const std::string& requester, uint64_t time,
                              uint64_t notice_id);

 private:
  // One push kept for an account with nobody online, by the time it was made.
  struct Kept {
    uint64_t time = 0;
    WireBag bag;
  };
  // A read ack kept for the account's next sync.
  struct KeptAck {
    uint64_t time = 0;
    uint8_t type = 0;
    std::string id;
    uint64_t read_time = 0;
  };
  // Sends `frame` to every client of `account` but `except`; keeps `bag` for
  // the account's next sync when nobody else was reached.
  void Relay(DevServerContext& server, const std::string& account, int except, const LoopbackFrame& frame,
             std::map<std::string, std::vector<Kept>>* kept, const WireBag& bag);

  LoopbackAction Receipt(DevServerContext& server, const DevClient& reader, const LoopbackFrame& request);
  LoopbackAction Recall(DevServerContext& server, const DevClient& requester, const LoopbackFrame& request);
  LoopbackAction SessionAck(DevServerContext& server, const DevClient& reader, const LoopbackFrame& request);
  uint64_t NextNoticeId();
  // Milliseconds, never the same twice, so sync time tags order every push.
  uint64_t NextTime();
  uint64_t NextTimeLocked();

  std::mutex lock_;
  uint64_t next_notice_id_ = 5000;
  uint64_t last_time_ = 0;
  std::map<std::string, std::vector<Kept>> receipts_;
  std::map<std::string, std::vector<Kept>> recalls_;
  std::map<std::string, std::vector<KeptAck>> acks_;
};

}  // namespace testing_support

#endif  // DEVSERVER_DEV_RECEIPT_SERVICE_H_
