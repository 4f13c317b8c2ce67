#ifndef DEVSERVER_DEV_SYSMSG_SERVICE_H_
#define DEVSERVER_DEV_SYSMSG_SERVICE_H_

// Service 7 of the development server, its notice side: system messages,
// broadcast messages and off-line net-call messages, scripted by tests.
// A system message reaches an account's online clients as a keyed notice of
// service 4 (key = the message id); for an account with nobody online it is
// kept and delivered at the next sync as one off-line batch, again at every
// sync until a client marks it read. Broadcasts go to every client online and
// are caught up at sync, those newer than the one whose id the client reports. It answers no
// request of its own (the talk service keeps the commands of service 7).
// Runs on the connection threads and the test's thread; state behind one lock.

#include <cstdint>
#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "devserver/dev_service.h"
#include "devserver/link/loopback_wire.h"

namespace testing_support {

class DevSysMsgService : public DevService {
 public:
  static constexpr uint8_t kSid = 7;
  static constexpr uint8_t kSysMsgPush = 3;
  static constexpr uint8_t kBroadcastPush = 17;
  // List pushes of service 4 the client hands to service 7.
  static constexpr uint8_t kNotifyLeaveSysMsgs = 6;     // -> 201
  static constexpr uint8_t kNotifyLeaveNetCalls = 8;    // -> 202
  static constexpr uint8_t kNotifyBroadcasts = 16;      // -> 206

  uint8_t sid() const override { return kSid; }
  LoopbackAction OnRequest(DevServerContext& server, const LoopbackFrame& request) override;
  void OnSync(DevServerContext& server, const DevSyncRequest& request,
              std::vector<LoopbackFrame>* pushes) override;

  // Sends the system message `msg` (tags: 0 time, 1 type, 2 to, 3 from, 4 msg,
  // 5 attach, ...) to `account`; the server fills tag 6 (id) and, when
  // absent, tag 0 and tag 2. Returns the id.
  uint64_t PushSysMsg(DevServerContext& server, const std::string& account, WireBag msg);
  // A broadcast from `from` to everybody; `time` 0 means now. Sent to every
  // online client unless `hold` (then only caught up at sync). Returns its id.
  uint64_t Broadcast(DevServerContext& server, const std::string& from, const std::string& body,
                     uint64_t time = 0, bool hold = false);
  // A net-call message (message tags) kept for `account`'s next sync; the
  // server fills tag 12 (server id) and returns it.
  uint64_t AddOfflineNetCall(const std::string& account, WireBag msg);

  // System messages of `account` waiting for the next sync.
  size_t offline_sysmsgs(const std::string& account) const;

 private:
  struct Kept {
    uint64_t id = 0;
    WireBag bag;
  };
  // `kept` without the entries a client has marked read (service 4 knows).
  static std::vector<Kept> Unmarked(DevServerContext& server, const std::vector<Kept>& kept);
  static std::string ListBody(const std::vector<Kept>& kept);

  mutable std::mutex lock_;
  uint64_t next_sysmsg_id_ = 7000000000ull;
  uint64_t next_broadcast_id_ = 8000000000ull;
  uint64_t next_netcall_id_ = 9000000000ull;
  std::map<std::string, std::vector<Kept>> offline_sysmsgs_;
  std::map<std::string, std::vector<Kept>> offline_netcalls_;
  std::vector<Kept> broadcasts_;
};

}  // namespace testing_support

#endif  // DEVSERVER_DEV_SYSMSG_SERVICE_H_
