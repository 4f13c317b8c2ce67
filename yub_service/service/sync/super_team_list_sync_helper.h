#ifndef YUB_SERVICE_SERVICE_SYNC_SUPER_TEAM_LIST_SYNC_HELPER_H_
#define YUB_SERVICE_SERVICE_SYNC_SUPER_TEAM_LIST_SYNC_HELPER_H_

#include <cstddef>
#include <cstdint>
#include <functional>
#include <list>

#include "extension/callback/weak_callback.h"
#include "yub_service/service/sync/sync_service_interface.h"

namespace yub {
namespace service {

// Fetches super-team member lists in small batches, one request outstanding
// at a time: large teams are costly for the server, so at most four of them
// share a request, topped up with small teams. Runs on the core thread.
class SuperTListSyncHelper : public nbase::SupportWeakCallback {
 public:
  using SendBatch = std::function<void(const TeamSyncMap& batch)>;

  // Teams of at least this capacity count as large.
  static constexpr int32_t kLargeCapacity = 2000;
  static constexpr size_t kLargePerBatch = 4;
  static constexpr size_t kBatchSize = 6;

  virtual ~SuperTListSyncHelper() = default;

  // Queues `teams` in batches behind any left from earlier and posts the
  // first queued batch to `send`.
  void DoSyncTList(const SuperTeamSyncMap& teams, const SendBatch& send);
  // The reply to a batch came: posts the next one. False when none is left.
  bool OnSyncTListResponce();
  // Drops batches left from an earlier sync.
  void Clear() { request_list_.clear(); }
  size_t pending_batches() const { return request_list_.size(); }

 private:
  void PostFront();

  SendBatch send_;
  std::list<TeamSyncMap> request_list_;
};

}  // namespace service
}  // namespace yub

#endif  // YUB_SERVICE_SERVICE_SYNC_SUPER_TEAM_LIST_SYNC_HELPER_H_
