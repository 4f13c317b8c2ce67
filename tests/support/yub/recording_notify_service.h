#ifndef TESTS_SUPPORT_YUB_RECORDING_NOTIFY_SERVICE_H_
#define TESTS_SUPPORT_YUB_RECORDING_NOTIFY_SERVICE_H_

#include <cstdint>
#include <list>
#include <ostream>
#include <vector>

#include "yub_service/service/notify/notify_service_interface.h"

namespace testing_support {

// One mark-read request a service made: a batch of keys, or one key for the
// cached road.
struct MarkedRead {
  bool batch;
  uint8_t sid;
  uint8_t cid;
  std::list<uint64_t> keys;
  bool operator==(const MarkedRead& other) const;
};
std::ostream& operator<<(std::ostream& out, const MarkedRead& mark);

// Stands in for service 4 on a core that is never started: records the marks
// it is asked for instead of sending them. Runs on the caller's thread.
class RecordingNotifyService : public yub::service::INotifyService {
 public:
  explicit RecordingNotifyService(std::vector<MarkedRead>* marks) : marks_(marks) {}
  void Release() override { delete this; }
  void Invoke_MarkRead(const base::core::NotifyFrame&) override {}
  void Invoke_BatchMarkRead(uint8_t sid, uint8_t cid, const std::list<uint64_t>& keys) override;
  void Invoke_CachingMarkRead(uint8_t sid, uint8_t cid, uint64_t key) override;
  // The release records the mark as the service would send it (one key
  // cached, several as a batch) when freed to send, on the thread that frees it.
  yub::service::MarkReadRelease Invoke_HoldMarkRead(uint8_t sid, uint8_t cid, std::list<uint64_t> keys) override;
  // Nothing is held here: recorded at once, as the service sends it.
  void Invoke_MarkReadAfterHeld(uint8_t sid, uint8_t cid, std::list<uint64_t> keys) override;
  void Invoke_SendGatheredMarkReads(base::TimeDelta) override {}

 private:
  std::vector<MarkedRead>* marks_;
};

}  // namespace testing_support

#endif  // TESTS_SUPPORT_YUB_RECORDING_NOTIFY_SERVICE_H_
