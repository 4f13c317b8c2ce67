#ifndef TESTS_SUPPORT_YUB_YUB_DEV_SERVER_FIXTURE_H_
#define TESTS_SUPPORT_YUB_YUB_DEV_SERVER_FIXTURE_H_

#include <memory>
#include <string>
#include <vector>

#include "devserver/dev_server.h"
#include "support/yub/login_host.h"
#include "support/yub/yub_init_fixture.h"

namespace testing_support {

// The IM library in a temporary data folder against a development messaging
// server on loopback, with the login road's waits made short so that a suite
// logs in (and again after a lost link) within milliseconds.
class YubDevServerFixture : public YubInitFixture {
 protected:
  // Two accounts, each with the token "<account>-token".
  static constexpr char kAliceAndBob[] = R"({"app_key": "devappkey", "accounts": [
    {"account": "alice", "token": "alice-token"}, {"account": "bob", "token": "bob-token"}]})";

  // How the library finds the network after a link is lost.
  enum class Network {
    // Reported down: the library logs in again only when a test asks.
    kDown,
    // Reported up: the library's network check (every 100 ms) logs in again
    // by itself; a logout that gets no answer gives up after a second.
    kUp,
  };

  // Starts server_ with `accounts` (a fixture text) and shortens the login
  // road's waits: connect retries and relogins after 20 ms, the discovery
  // fallback (20 s) out of the way unless a test says so. Call from SetUp.
  void StartServer(Network network, const char* accounts = kAliceAndBob);
  // Releases discovery replies a test held back before the clean-up, which
  // would otherwise wait for them.
  void TearDown() override;

  // yub_client_init with the server's settings, `extra_global_config` merged
  // into their global configuration.
  bool InitWithServer(const std::string& extra_global_config = "{}");
  // The same with the link, in the settings and in discovery's replies, at a
  // loopback port where nothing listens.
  bool InitWithDeadLink(const std::string& extra_global_config = "{}");
  // The same with the link at `address` ("127.0.0.1:port": a relay in front
  // of the server's link, say).
  bool InitWithLinkAt(const std::string& address, const std::string& extra_global_config = "{}");

  // Starts the library with the server's settings and logs `account` in
  // through `host`; false when either failed.
  [[nodiscard]] bool StartLoggedIn(LoginHost& host, const std::string& account);

  // How a host's account ends while its calls are under way: a logout,
  // cleanup2 (which logs out before it cleans up) or a clean-up. A table of
  // them, for tests that hold every end to one rule.
  enum class AccountEnd { kLogout, kCleanup2, kCleanup };
  struct AccountEndRow {
    const char* name;
    AccountEnd end;
  };
  static constexpr AccountEndRow kAccountEnds[] = {
      {"logout", AccountEnd::kLogout}, {"cleanup2", AccountEnd::kCleanup2}, {"cleanup", AccountEnd::kCleanup}};
  // Ends the account of `host` so; false when a logout was not answered.
  [[nodiscard]] bool EndAccount(AccountEnd end, LoginHost& host);

  // A host that lives until after the clean-up: the library may call the
  // login callback it was given until then (a relogin the clean-up ends, say),
  // so a host of a test's own scope would be gone under it.
  LoginHost& NewHost() { return NewSink<LoginHost>(); }

  // Whatever a test gives the library as a callback's user data (a record of
  // a transfer's reports, say), kept as hosts are: a test that gives up on a
  // transfer or a request (a failed ASSERT returns at once) leaves nothing of
  // its own scope for the answer that comes later.
  template <typename T>
  T& NewSink() {
    auto sink = std::make_shared<T>();
    T& kept = *sink;
    sinks_.push_back(std::move(sink));
    return kept;
  }

  DevServer server_;

 private:
  std::vector<std::shared_ptr<void>> sinks_;
};

}  // namespace testing_support

#endif  // TESTS_SUPPORT_YUB_YUB_DEV_SERVER_FIXTURE_H_
