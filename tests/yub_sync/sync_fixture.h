#ifndef TESTS_YUB_SYNC_SYNC_FIXTURE_H_
#define TESTS_YUB_SYNC_SYNC_FIXTURE_H_

#include <chrono>
#include <functional>
#include <string>
#include <thread>

#include "login_host.h"
#include "support/loopback_server/dev_notify_service.h"
#include "support/loopback_server/dev_server.h"
#include "support/loopback_server/dev_sync_service.h"
#include "support/yub/yub_init_fixture.h"
#include "yub_lib/api/yub_timing.h"

namespace sync_test {

// The IM library started against a development server that knows alice and
// bob, with every wait of the login and sync roads made short.
class SyncFixture : public testing_support::YubInitFixture {
 protected:
  static constexpr char kFixture[] = R"({"app_key": "devappkey", "accounts": [
    {"account": "alice", "token": "alice-token"}, {"account": "bob", "token": "bob-token"}]})";

  void SetUp() override {
    std::string error;
    ASSERT_TRUE(server_.LoadAccounts(kFixture, &error)) << error;
    ASSERT_TRUE(server_.Start());
    yub::YubTiming& timing = yub::Timing();
    timing.login_retry_unit = base::TimeDelta::FromMilliseconds(20);
    timing.prelogin_retry_delay = base::TimeDelta::FromMilliseconds(20);
    timing.discovery_fallback = base::TimeDelta::FromSeconds(20);
    timing.network_check_period = base::TimeDelta::FromMilliseconds(100);
    timing.relogin_delay = base::TimeDelta::FromMilliseconds(20);
    timing.logout_timeout = base::TimeDelta::FromSeconds(1);
    timing.network_alive = [] { return true; };
    timing.sync_delay = base::TimeDelta();
    timing.sync_retry_delay = base::TimeDelta::FromMilliseconds(10);
    timing.sync_members_done_delay = base::TimeDelta::FromMilliseconds(10);
    timing.sync_flush_delay = base::TimeDelta::FromMilliseconds(50);
  }
  void TearDown() override {
    server_.discovery().http().ReleaseAllHeld();
    YubInitFixture::TearDown();
  }

  bool Start(const std::string& extra_global_config = "{}") {
    const std::string json = server_.HostSettingsJson(extra_global_config);
    return Init(json.c_str());
  }
  bool LoginAlice(login_test::LoginHost& host) {
    host.Login("devappkey", "alice", "alice-token");
    return host.WaitFor("login", login_test::LoginHost::Step(3, 200));
  }

  // Polls (bounded) until `done` holds: what it watches may change on any
  // thread, the client's included, without an event to wait on.
  static bool Eventually(const std::function<bool()>& done) {
    const auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (!done()) {
      if (std::chrono::steady_clock::now() > give_up)
        return false;
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return true;
  }

  testing_support::DevNotifyService& notify() {
    return *static_cast<testing_support::DevNotifyService*>(
        server_.service(testing_support::DevNotifyService::kSid));
  }
  testing_support::DevSyncService& sync() {
    return *static_cast<testing_support::DevSyncService*>(
        server_.service(testing_support::DevSyncService::kSid));
  }

  testing_support::DevServer server_;
};

}  // namespace sync_test

#endif  // TESTS_YUB_SYNC_SYNC_FIXTURE_H_
