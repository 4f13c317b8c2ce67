/*
 * Collects a shell command's output through a pipe and turns its wait status into an exit code.
 */
#include "support/run_command.h"

#include <sys/wait.h>

#include <cstdio>

namespace testing_support {

std::string RunCommand(const std::string& command, int* status) {
  std::string output;
  FILE* pipe = popen((command + " 2>&1").c_str(), "r");
  if (!pipe) {
    *status = -1;
    return output;
  }
  char buffer[4096];
  size_t n;
  while ((n = fread(buffer, 1, sizeof(buffer), pipe)) > 0)
    output.append(buffer, n);
  // Closed only at end of file, since closing earlier could kill a command still writing.
  const int raw = pclose(pipe);
  *status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
  return output;
}

}  // namespace testing_support
