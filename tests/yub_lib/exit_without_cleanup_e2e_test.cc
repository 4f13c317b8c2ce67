// Hosts that end by returning from main while logged in, with no logout and
// no clean-up, each a process of yub_exit_host (exit_host.c) against the
// development server: idle, or with 5,000 texts still queued in the library.
// Each such end is clean (status 0, no sanitizer report), and the account's
// stores stay readable: a new process of the same account in the same data
// folder logs in and finds the text the ended one had sent.
#include <sys/stat.h>

#include <iterator>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "devserver/dev_server.h"
#include "support/run_program.h"
#include "support/scoped_temp_dir.h"

namespace {

using testing_support::DevServer;
using testing_support::LoggedProgram;
using testing_support::ScopedTempDir;

// Starts one process of yub_exit_host, its standard output and error in a
// file of its folder, its device folder its own.
std::unique_ptr<LoggedProgram> StartExitHost(const std::string& folder, const std::string& settings,
                                             const std::string& account, const std::string& mode) {
  mkdir((folder + "/xdg").c_str(), 0700);
  return std::make_unique<LoggedProgram>(
      std::vector<std::string>{YUB_EXIT_HOST, settings, folder + "/data", account, account + "-token", "peer", mode},
      testing_support::EnvironmentWith({"XDG_DATA_HOME=" + folder + "/xdg"}), folder + "/" + mode + ".out");
}

// A sanitizer's report in a child's output: a memory error, undefined
// behaviour, a data race or a leak.
bool HasSanitizerReport(const std::string& output) {
  for (const char* mark : {"ERROR: AddressSanitizer", "ERROR: LeakSanitizer", "runtime error:",
                           "WARNING: ThreadSanitizer", "ERROR: ThreadSanitizer"})
    if (output.find(mark) != std::string::npos)
      return true;
  return false;
}

struct EndRow {
  const char* mode;  // yub_exit_host's mode
  int processes;
};

constexpr EndRow kEnds[] = {{"idle", 20}, {"queued", 20}};

// Processes started at once; the rest wait for a place, so a loaded machine
// is not asked for forty sanitizer processes together.
constexpr size_t kAtOnce = 10;

// Runs every (folder, account) in `mode` kAtOnce at a time; a failure per
// process that did not end with 0 or wrote a sanitizer report.
void RunAll(const std::vector<std::pair<std::string, std::string>>& hosts, const std::string& settings,
            const std::string& mode, const char* what) {
  for (size_t first = 0; first < hosts.size(); first += kAtOnce) {
    std::vector<std::unique_ptr<LoggedProgram>> running;
    for (size_t i = first; i < hosts.size() && i < first + kAtOnce; ++i)
      running.push_back(StartExitHost(hosts[i].first, settings, hosts[i].second, mode));
    for (size_t i = 0; i < running.size(); ++i) {
      const int status = running[i]->Wait();
      const std::string output = running[i]->Output();
      EXPECT_TRUE(status == 0 && !HasSanitizerReport(output))
          << what << " of " << hosts[first + i].second << ": " << testing_support::DescribeWaitStatus(status) << "\n"
          << output;
    }
  }
}

TEST(ExitWithoutCleanupHostsE2E, HostsEndingLoggedInEndCleanlyAndTheirStoresStayReadable) {
  std::string accounts = R"({"app_key": "devappkey", "accounts": [{"account": "peer", "token": "peer-token"})";
  std::vector<std::pair<std::string, std::string>> hosts[std::size(kEnds)];
  ScopedTempDir folder;
  for (size_t end = 0; end < std::size(kEnds); ++end) {
    for (int i = 0; i < kEnds[end].processes; ++i) {
      const std::string account = std::string(kEnds[end].mode) + std::to_string(i);
      accounts += R"(, {"account": ")" + account + R"(", "token": ")" + account + R"(-token"})";
      hosts[end].emplace_back(folder.Append(account), account);
      ASSERT_EQ(mkdir(hosts[end].back().first.c_str(), 0700), 0);
    }
  }
  accounts += "]}";
  DevServer server;
  std::string error;
  ASSERT_TRUE(server.LoadAccounts(accounts, &error)) << error;
  ASSERT_TRUE(server.Start());
  const std::string settings = server.HostSettingsJson();

  for (size_t end = 0; end < std::size(kEnds); ++end) {
    SCOPED_TRACE(kEnds[end].mode);
    RunAll(hosts[end], settings, kEnds[end].mode, "the end");
    RunAll(hosts[end], settings, "history", "the next start");
  }
}

}  // namespace
