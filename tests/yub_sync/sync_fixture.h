#ifndef TESTS_YUB_SYNC_SYNC_FIXTURE_H_
#define TESTS_YUB_SYNC_SYNC_FIXTURE_H_

#include <chrono>
#include <functional>
#include <string>
#include <thread>

#include "devserver/dev_notify_service.h"
#include "devserver/dev_sync_service.h"
#include "support/yub/yub_dev_server_fixture.h"
#include "yub_lib/api/yub_timing.h"

namespace sync_test {

// The IM library started against a development server that knows alice and
// bob, with every wait of the login and sync roads made short.
class SyncFixture : public testing_support::YubDevServerFixture {
 protected:
  void SetUp() override {
    StartServer(Network::kUp);
    yub::YubTiming& timing = yub::Timing();
    timing.sync_delay = base::TimeDelta();
    timing.sync_retry_delay = base::TimeDelta::FromMilliseconds(10);
    timing.sync_members_done_delay = base::TimeDelta::FromMilliseconds(10);
    timing.sync_flush_delay = base::TimeDelta::FromMilliseconds(50);
  }

  testing_support::DevNotifyService& notify() {
    return *static_cast<testing_support::DevNotifyService*>(
        server_.service(testing_support::DevNotifyService::kSid));
  }
  testing_support::DevSyncService& sync() {
    return *static_cast<testing_support::DevSyncService*>(
        server_.service(testing_support::DevSyncService::kSid));
  }
};

}  // namespace sync_test

#endif  // TESTS_YUB_SYNC_SYNC_FIXTURE_H_
