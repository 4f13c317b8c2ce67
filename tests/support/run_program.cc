/*
 * Starts programs with posix_spawn and waits for them under a bound, killing those that overrun
 * it. RunProgram and LoggedProgram::Wait both go through WaitOrStop and differ in the polling they
 * hand it: one has a fixed limit, the other follows the size of the output file. LoggedProgram
 * spawns in its constructor, and a positive pid_ means there is still a process to reap.
 */
#include "support/run_program.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>

#include <fstream>
#include <functional>
#include <sstream>
#include <utility>

#include "support/helper_process.h"
#include "support/poll_until.h"

extern char** environ;

namespace testing_support {
namespace {

// Waits for `pid` through `poll`, which is given the check "it ended" and
// returns once that held or it gave up. Its wait status, or -1 when it did
// not end (it is then stopped and reaped, so no process outlives the test)
// or could not be waited for.
int WaitOrStop(pid_t pid, const std::function<void(const std::function<bool()>&)>& poll) {
  int status = 0;
  pid_t ended = 0;
  // WNOHANG gives 0 while the child runs, its pid once it ended and -1 on an error, so the last
  // two both end the polling.
  poll([&] { return (ended = waitpid(pid, &status, WNOHANG)) != 0; });
  if (ended == 0) {
    kill(pid, SIGKILL);
    waitpid(pid, &status, 0);
    return -1;
  }
  return ended == pid ? status : -1;
}

}  // namespace

std::vector<char*> CStringList(std::vector<std::string>& texts) {
  std::vector<char*> list;
  for (std::string& text : texts)
    list.push_back(&text[0]);
  list.push_back(nullptr);
  return list;
}

std::string DescribeWaitStatus(int status) {
  if (status == -1)
    return "did not end";
  if (WIFSIGNALED(status))
    return "killed by signal " + std::to_string(WTERMSIG(status));
  return "exit status " + std::to_string(WEXITSTATUS(status));
}

int RunProgram(std::vector<std::string> args) {
  if (args.empty())
    return -1;
  std::vector<char*> argv = CStringList(args);
  pid_t pid = 0;
  if (posix_spawn(&pid, argv[0], nullptr, nullptr, argv.data(), environ) != 0)
    return -1;
  const int status =
      WaitOrStop(pid, [](const std::function<bool()>& ended) { (void)PollUntil(ended, kHelperProcessLimit); });
  if (status == -1 || !WIFEXITED(status))
    return -1;
  return WEXITSTATUS(status);
}

std::vector<std::string> EnvironmentWith(const std::vector<std::string>& replaced) {
  std::vector<std::string> env;
  for (char** e = environ; *e; ++e) {
    const std::string text(*e);
    bool kept = true;
    // Compares up to and including the '=': replacing "PATH=/x" drops "PATH=/bin" but keeps
    // "PATHEXT=1".
    for (const std::string& r : replaced)
      kept = kept && text.compare(0, r.find('=') + 1, r, 0, r.find('=') + 1) != 0;
    if (kept)
      env.push_back(text);
  }
  env.insert(env.end(), replaced.begin(), replaced.end());
  return env;
}

LoggedProgram::LoggedProgram(std::vector<std::string> args, std::vector<std::string> env, std::string output)
    : output_(std::move(output)) {
  if (args.empty())
    return;
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 1, output_.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  // Must follow the open of descriptor 1, which it copies. Sharing one open file gives both
  // streams one offset, so neither overwrites the other.
  posix_spawn_file_actions_adddup2(&actions, 1, 2);
  std::vector<char*> envp = CStringList(env);
  std::vector<char*> argv = CStringList(args);
  if (posix_spawn(&pid_, argv[0], &actions, nullptr, argv.data(), envp.data()) != 0)
    pid_ = -1;
  posix_spawn_file_actions_destroy(&actions);
}

LoggedProgram::~LoggedProgram() {
  (void)Wait();
}

int LoggedProgram::Wait() {
  if (pid_ <= 0)
    return status_;
  status_ = WaitOrStop(pid_, [this](const std::function<bool()>& ended) {
    (void)PollWhileProgressing(
        ended,
        [this] {
          struct stat written;
          return stat(output_.c_str(), &written) == 0 ? static_cast<long long>(written.st_size) : -1LL;
        },
        kHelperProcessLimit);
  });
  // Forgets the reaped pid, which the system may reuse; later calls and the destructor then return
  // the stored status at once.
  pid_ = -1;
  return status_;
}

std::string LoggedProgram::Output() const {
  std::ifstream file(output_);
  std::stringstream text;
  text << file.rdbuf();
  return text.str();
}

}  // namespace testing_support
