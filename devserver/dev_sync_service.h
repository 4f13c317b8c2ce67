#ifndef DEVSERVER_DEV_SYNC_SERVICE_H_
#define DEVSERVER_DEV_SYNC_SERVICE_H_

// Service 5 of the development server. A sync request (command 1) carries the
// client's time tags; every service adds what the account missed since them
// (DevService::OnSync), those frames go out first, then the reply with the
// account's new sync time tag. Member-list requests (commands 2 and 3) are
// recorded, the service they belong to pushes the lists, and they are
// answered with 200. Runs on the connection threads.

#include <cstdint>
#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "devserver/dev_service.h"

namespace testing_support {

class DevSyncService : public DevService {
 public:
  static constexpr uint8_t kSid = 5;
  static constexpr uint8_t kSync = 1;
  static constexpr uint8_t kTeamMembers = 2;
  static constexpr uint8_t kSuperTeamMembers = 3;
  // The services whose member lists commands 2 and 3 ask for.
  static constexpr uint8_t kTeamSid = 8;
  static constexpr uint8_t kSuperTeamSid = 21;

  uint8_t sid() const override { return kSid; }
  LoopbackAction OnRequest(DevServerContext& server, const LoopbackFrame& request) override;

  // Every sync request seen, in order (tags as sent).
  std::vector<DevSyncRequest> syncs() const;
  // The sync time tag last handed to `account` (0: none yet).
  uint64_t timetag(const std::string& account) const;
  // Member-list requests of command 2 or 3: team id -> time tag, per request.
  std::vector<std::map<uint64_t, uint64_t>> member_requests(uint8_t cid) const;

 private:
  LoopbackAction Sync(DevServerContext& server, const LoopbackFrame& request);
  LoopbackAction MemberList(DevServerContext& server, const LoopbackFrame& request);

  mutable std::mutex lock_;
  std::vector<DevSyncRequest> syncs_;
  std::map<std::string, uint64_t> timetags_;
  std::map<uint8_t, std::vector<std::map<uint64_t, uint64_t>>> member_requests_;
};

}  // namespace testing_support

#endif  // DEVSERVER_DEV_SYNC_SERVICE_H_
