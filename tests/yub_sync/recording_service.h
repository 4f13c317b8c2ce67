#ifndef TESTS_YUB_SYNC_RECORDING_SERVICE_H_
#define TESTS_YUB_SYNC_RECORDING_SERVICE_H_

#include <condition_variable>
#include <cstdint>
#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "core/core/service.h"

namespace sync_test {

// A protocol service registered on core 0 in place of a real owner: records
// every frame the notify service hands it and answers as the test scripts.
// Runs on the core thread; the test reads it from its own. Core 0 owns it.
class RecordingService : public base::core::IService {
 public:
  struct Seen {
    uint8_t sid = 0;
    uint8_t cid = 0;
    uint16_t ser = 0;
    uint64_t notify_key = 0;
    std::string key;
    std::string body;
  };

  explicit RecordingService(uint16_t sid) : base::core::IService(sid) {}
  void Release() override { delete this; }
  int OnPacket(base::core::LinkFrame& frame, const nbase::Unpack& body) override;
  bool IsNotifyMessageNeedMarkRead(const base::core::NotifyFrame* notify) override;

  // OnPacket's answer for command `cid` (default kOnPacketHandled).
  void SetResult(uint8_t cid, int result);
  // Command `cid` is acknowledged by this owner through the cached mark-read
  // (as a real owner does after processing), not by the notify service.
  void SetSelfAck(uint8_t cid);
  // Command `cid` is acknowledged by this owner two core-thread tasks later,
  // behind every acknowledgement that notices before it started: a barrier.
  void SetDeferredAck(uint8_t cid);

  std::vector<Seen> seen();
  bool WaitForSeen(size_t count);

 private:
  std::mutex lock_;
  std::condition_variable changed_;
  std::map<uint8_t, int> results_;
  enum class Ack { kByNotify, kCached, kDeferred };
  Ack AckOf(uint8_t cid);

  std::map<uint8_t, Ack> acks_;
  std::vector<Seen> seen_;
};

// Registers a recorder for `sid` on core 0 (null when that id is taken).
RecordingService* RegisterRecorder(uint16_t sid);

}  // namespace sync_test

#endif  // TESTS_YUB_SYNC_RECORDING_SERVICE_H_
