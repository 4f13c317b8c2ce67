// The IM library started in a temp folder and logged in to a development
// server, for the benchmarks that run a road against it. A program makes one
// in the first case that needs it and deletes it after the runs
// (RunBenchmarks), so that the library's threads stop before the process's
// exit handlers. Header only: the programs that use it link the development
// server, the test support and the IM library; the benchmark support does
// not.
#ifndef BENCH_SUPPORT_LOGGED_IN_LIBRARY_H_
#define BENCH_SUPPORT_LOGGED_IN_LIBRARY_H_

#include <functional>
#include <string>

#include "bench/support/yub_login_wait.h"
#include "devserver/dev_server.h"
#include "support/scoped_temp_dir.h"
#include "yub_sdk/yub_client.h"

namespace bench_support {

class LoggedInLibrary {
 public:
  struct Setup {
    // Logged in with token "t".
    std::string account = "alice";
    // The server's accounts (an accounts file's JSON); empty: `account` and
    // bob, whom the benchmarks' texts are for (the server answers a text to
    // an account it does not know with 404).
    std::string accounts;
    // What the host's initialisation adds to the server's global settings.
    std::string global_config = "{}";
    // Runs once the library has started, before the login: the program's
    // callbacks registered.
    std::function<void()> before_login;
  };

  explicit LoggedInLibrary(const Setup& setup) {
    std::string error;
    const std::string accounts = setup.accounts.empty()
                                     ? R"({"app_key":"devappkey","accounts":[{"account":")" + setup.account +
                                           R"(","token":"t"},{"account":"bob","token":"t"}]})"
                                     : setup.accounts;
    if (!server.LoadAccounts(accounts, &error) || !server.Start())
      return;
    if (!yub_client_init(temp.Append("data").c_str(), nullptr, server.HostSettingsJson(setup.global_config).c_str()))
      return;
    if (setup.before_login)
      setup.before_login();
    logged_in = LoginAndWait(setup.account.c_str(), "t");
  }
  virtual ~LoggedInLibrary() { yub_client_cleanup2(nullptr); }
  LoggedInLibrary(const LoggedInLibrary&) = delete;
  LoggedInLibrary& operator=(const LoggedInLibrary&) = delete;

  testing_support::ScopedTempDir temp;
  testing_support::DevServer server;
  bool logged_in = false;
};

}  // namespace bench_support

#endif  // BENCH_SUPPORT_LOGGED_IN_LIBRARY_H_
