#include "support/run_program.h"

#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>

#include "support/helper_process.h"
#include "support/poll_until.h"

extern char** environ;

namespace testing_support {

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
  int status = 0;
  pid_t ended = 0;
  (void)PollUntil([&] { return (ended = waitpid(pid, &status, WNOHANG)) != 0; }, kHelperProcessLimit);
  if (ended == 0) {
    // A program that does not end is stopped: it failed.
    kill(pid, SIGKILL);
    waitpid(pid, &status, 0);
    return -1;
  }
  if (ended != pid || !WIFEXITED(status))
    return -1;
  return WEXITSTATUS(status);
}

}  // namespace testing_support
