/*
 * Runs the client library against a development server inside the test process. StartServer comes
 * first, since the Init variants build their settings from server_ and depend on the timings it
 * sets. Each variant ends in the base fixture's Init, and TearDown hands over to the base fixture,
 * which cleans up the library and resets the timings.
 */
#include "support/yub/yub_dev_server_fixture.h"

#include <unistd.h>

#include <sstream>

#include <json/json.h>

#include "support/loopback_listener.h"

#include "yub_lib/api/yub_timing.h"
#include "yub_sdk/yub_client.h"

namespace testing_support {

void YubDevServerFixture::StartServer(Network network, const char* accounts) {
  std::string error;
  ASSERT_TRUE(server_.LoadAccounts(accounts, &error)) << error;
  // The suites read what the server received.
  server_.SetRecordRequests(true);
  ASSERT_TRUE(server_.Start());
  yub::YubTiming& timing = yub::Timing();
  timing.login_retry_unit = base::TimeDelta::FromMilliseconds(20);
  timing.prelogin_retry_delay = base::TimeDelta::FromMilliseconds(20);
  timing.discovery_fallback = base::TimeDelta::FromSeconds(20);
  timing.relogin_delay = base::TimeDelta::FromMilliseconds(20);
  const bool up = network == Network::kUp;
  // Captures the flag by value because the stored function outlives this call.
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

bool YubDevServerFixture::StartLoggedIn(LoginHost& host, const std::string& account) {
  return InitWithServer() && host.LoginAndWait(account);
}

bool YubDevServerFixture::EndAccount(AccountEnd end, LoginHost& host) {
  switch (end) {
    case AccountEnd::kLogout:
      host.Logout(1);
      return host.WaitForCount("logout", 1);
    case AccountEnd::kCleanup2:
      yub_client_cleanup2(nullptr);
      return true;
    case AccountEnd::kCleanup:
      // Changes only the local status; unlike kLogout, nothing is asked of the host and no
      // callback is awaited.
      SetLogined(false);
      Cleanup();
      return true;
  }
  // Reached only by a value outside the enumerators, since each case returns.
  return false;
}

bool YubDevServerFixture::InitWithDeadLink(const std::string& extra_global_config) {
  uint16_t port = 0;
  // Opened just to learn a port number; once closed, connects to that port find no listener.
  const int fd = ListenLoopback(1, &port);
  close(fd);
  return InitWithLinkAt("127.0.0.1:" + std::to_string(port), extra_global_config);
}

bool YubDevServerFixture::InitWithLinkAt(const std::string& address, const std::string& extra_global_config) {
  // Discovery and the settings below must name the same address, or the library could still learn
  // the server's own link from one of them.
  server_.discovery().SetLinkAddress(address);
  Json::Value settings;
  std::istringstream text(server_.HostSettingsJson(extra_global_config));
  std::string errors;
  if (!Json::parseFromStream(Json::CharReaderBuilder(), text, &settings, &errors))
    return false;
  settings["private_server_setting"]["link"] = address;
  return Init(settings.toStyledString().c_str());
}

}  // namespace testing_support
