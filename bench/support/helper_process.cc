/*
 * Starts this executable again with two pipes as its standard input and output, then exchanges
 * text lines with it until the destructor ends it.
 */
#include "bench/support/helper_process.h"

#include <sys/wait.h>
#include <unistd.h>

namespace bench_support {

bool HelperProcess::Start(const std::vector<std::string>& args) {
  int in[2], out[2];
  if (args.empty() || pipe(in) != 0 || pipe(out) != 0)
    return false;
  // Everything the child needs is made before the fork: between it and exec
  // only async-signal-safe calls, as other threads hold locks.
  std::vector<char*> argv;
  for (const std::string& arg : args)
    argv.push_back(const_cast<char*>(arg.c_str()));
  argv.push_back(nullptr);
  pid_ = fork();
  if (pid_ == 0) {
    dup2(in[0], 0);
    dup2(out[1], 1);
    // If the child kept this write end of its own input, it would not see end of file when the
    // parent closes its side.
    close(in[1]);
    close(out[0]);
    execv("/proc/self/exe", argv.data());
    _exit(127);
  }
  close(in[0]);
  close(out[1]);
  to_ = fdopen(in[1], "w");
  from_ = fdopen(out[0], "r");
  return pid_ > 0 && to_ && from_;
}

std::string HelperProcess::Line() {
  char line[256];
  return from_ && std::fgets(line, sizeof line, from_) ? std::string(line) : std::string();
}

void HelperProcess::Say(const std::string& line) {
  if (!to_)
    return;
  std::fputs((line + "\n").c_str(), to_);
  // A stream on a pipe is fully buffered, so without the flush the helper could wait for a line
  // still held here.
  std::fflush(to_);
}

HelperProcess::~HelperProcess() {
  if (to_) {
    Say("quit");
    std::fclose(to_);
  }
  if (pid_ > 0)
    waitpid(pid_, nullptr, 0);
  if (from_)
    std::fclose(from_);
}

}  // namespace bench_support
