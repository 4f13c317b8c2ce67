#ifndef DEVSERVER_DEV_NOTIFY_SERVICE_H_
#define DEVSERVER_DEV_NOTIFY_SERVICE_H_

// Service 4 of the development server: keyed notices and list pushes to an
// account's clients, and the mark-read requests that come back. Every key
// marked read is recorded with the connection that marked it, so a test can
// assert that each notice was acknowledged exactly once. A keyed notice stays
// pending for its account until one of its clients marks it read, and is
// delivered again at the account's next sync. Runs on the connection threads
// and on the test's thread; its state is behind one lock.

#include <cstdint>
#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "devserver/dev_service.h"

namespace testing_support {

// A list push of service 4 (commands 4, 6, 8, 9, 12 to 20): the body is the
// list of the service the client hands it to.
LoopbackFrame DevListPush(uint8_t notify_cid, std::string body);
// A keyed notice (service 4, command 1 or 2) carrying `inner` under `key`;
// `serial` is the outer frame's serial, which the mark-read echoes.
LoopbackFrame DevKeyedNotice(uint64_t key, const LoopbackFrame& inner, uint16_t serial = 0,
                             uint8_t notify_cid = 1);

class DevNotifyService : public DevService {
 public:
  static constexpr uint8_t kSid = 4;
  static constexpr uint8_t kKeyedNotice = 1;
  static constexpr uint8_t kKeyedNotice2 = 2;
  static constexpr uint8_t kMarkRead = 3;
  static constexpr uint8_t kBatchMarkRead = 5;

  // One key a client marked read.
  struct Mark {
    int connection = 0;
    int request = 0;        // which mark-read request carried it (1, 2, ...)
    bool batch = false;     // command 5 (else 3)
    uint8_t sid = 0;        // the kind: inner service id
    uint8_t cid = 0;        // and command id
    uint16_t serial = 0;    // command 3: the serial the inner header carried
    uint8_t flags = 0;      // command 3: the inner header's flags
    uint16_t res = 0;       // command 3: its result code when flagged
    uint64_t key = 0;
  };

  uint8_t sid() const override { return kSid; }
  LoopbackAction OnRequest(DevServerContext& server, const LoopbackFrame& request) override;
  void OnSync(DevServerContext& server, const DevSyncRequest& request,
              std::vector<LoopbackFrame>* pushes) override;

  // Sends `inner` wrapped under `key` to every client of `account` and keeps
  // it pending until marked read; the number of clients reached.
  int PushKeyed(DevServerContext& server, const std::string& account, uint64_t key,
                const LoopbackFrame& inner);
  // A list push to every client of `account`; the number reached.
  int PushList(DevServerContext& server, const std::string& account, uint8_t notify_cid,
               const std::string& body);

  std::vector<Mark> marks() const;
  // Keys marked read so far (marks().size() without the copy).
  size_t mark_count() const;
  // How often `key` was marked read, by either command.
  int MarkCount(uint64_t key) const;
  // Mark-read requests received (commands 3 and 5 each count once).
  int mark_requests() const;
  int batch_requests() const;
  // Keyed notices of `account` not yet marked read.
  size_t pending(const std::string& account) const;

 private:
  struct Pending {
    LoopbackFrame inner;
    uint16_t serial = 0;
  };
  void Record(int connection, bool batch, const std::vector<Mark>& marks);

  mutable std::mutex lock_;
  uint16_t next_serial_ = 1;
  std::vector<Mark> marks_;
  int mark_requests_ = 0;
  int batch_requests_ = 0;
  // account -> key -> notice
  std::map<std::string, std::map<uint64_t, Pending>> pending_;
};

}  // namespace testing_support

#endif  // DEVSERVER_DEV_NOTIFY_SERVICE_H_
