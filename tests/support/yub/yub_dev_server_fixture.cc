#include "support/yub/yub_dev_server_fixture.h"

#include "yub_lib/api/yub_timing.h"

namespace testing_support {

void YubDevServerFixture::StartServer(Network network, const char* accounts) {
  std::string error;
  ASSERT_TRUE(server_.LoadAccounts(accounts, &error)) << error;
  ASSERT_TRUE(server_.Start());
  yub::YubTiming& timing = yub::Timing();
  timing.login_retry_unit = base::TimeDelta::FromMilliseconds(20);
  timing.prelogin_retry_delay = base::TimeDelta::FromMilliseconds(20);
  timing.discovery_fallback = base::TimeDelta::FromSeconds(20);
  timing.relogin_delay = base::TimeDelta::FromMilliseconds(20);
  const bool up = network == Network::kUp;
  timing.network_alive = [up] { return up; };
  if (up) {
    timing.network_check_period = base::TimeDelta::FromMilliseconds(100);
    timing.logout_timeout = base::TimeDelta::FromSeconds(1);
  }
}

void YubDevServerFixture::TearDown() {
  server_.discovery().http().ReleaseAllHeld();
  YubInitFixture::TearDown();
}

bool YubDevServerFixture::InitWithServer(const std::string& extra_global_config) {
  return Init(server_.HostSettingsJson(extra_global_config).c_str());
}

}  // namespace testing_support
