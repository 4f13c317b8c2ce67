/*
 * Runs the current test program again as a child process in a private mount namespace, with a
 * given text mounted over /etc/hosts. An environment variable set in the child tells the two runs
 * apart, so the same test case can start the inner run or do the real checking.
 */
#include "support/hosts_namespace.h"

#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <vector>

#include "support/run_program.h"
#include "support/scoped_temp_dir.h"

namespace testing_support {
namespace {

constexpr char kMarker[] = "ZORVANE_TEST_HOSTS_NAMESPACE";
constexpr char kUnshare[] = "/usr/bin/unshare";
constexpr char kShell[] = "/bin/sh";

std::string ThisProgram() {
  std::vector<char> path(4096);
  const ssize_t size = readlink("/proc/self/exe", path.data(), path.size() - 1);
  return size > 0 ? std::string(path.data(), static_cast<size_t>(size)) : std::string();
}

}  // namespace

bool InHostsNamespace() { return std::getenv(kMarker) != nullptr; }

int RunCasesWithHosts(const std::string& gtest_filter, const std::string& hosts, std::string* why) {
  if (geteuid() != 0 || access(kUnshare, X_OK) != 0) {
    *why = "a mount namespace needs root and " + std::string(kUnshare);
    return -1;
  }
  // unshare -m makes the new namespace's mounts private: the bind mount
  // stays inside it.
  if (RunProgram({kUnshare, "-m", kShell, "-c", "exit 0"}) != 0) {
    *why = "this machine refuses a new mount namespace";
    return -1;
  }
  const std::string program = ThisProgram();
  if (program.empty()) {
    *why = "this program's path is unknown";
    return -1;
  }
  ScopedTempDir folder;
  const std::string hosts_file = folder.Append("hosts");
  std::ofstream(hosts_file) << hosts;
  // After sh -c, the arguments behind the script become $0, $1 and $2: the hosts file, the program
  // and the filter. Passed so, a filter with * or spaces reaches the program unchanged.
  const std::string script = std::string("mount --bind \"$0\" /etc/hosts && export ") + kMarker +
                             "=1 && exec \"$1\" --gtest_filter=\"$2\"";
  return RunProgram({kUnshare, "-m", kShell, "-c", script, hosts_file, program, gtest_filter});
}

}  // namespace testing_support
