#ifndef TESTS_SUPPORT_RUN_PROGRAM_H_
#define TESTS_SUPPORT_RUN_PROGRAM_H_

#include <sys/types.h>

#include <string>
#include <vector>

namespace testing_support {

// Runs `args[0]` with `args` (a fresh process: exec, not fork, so nothing of
// this process's memory goes with it) and waits for it, at most the
// helper-process bound. Its exit code, or -1 when it could not be started,
// did not exit normally or did not end in time (it is then stopped).
int RunProgram(std::vector<std::string> args);

// The null-terminated list of C strings a spawned process takes as its
// arguments or environment, pointing into `texts`, which must outlive it.
std::vector<char*> CStringList(std::vector<std::string>& texts);

// How a waited-for process ended, for a failure message: its wait status, or
// -1 when it did not end.
std::string DescribeWaitStatus(int status);

// This process's environment with each variable of `replaced` ("NAME=value")
// set to its value there, for a program a test starts.
std::vector<std::string> EnvironmentWith(const std::vector<std::string>& replaced);

// A program `args[0]` run with `args` and the environment `env` (a fresh
// process, as RunProgram's), its standard output and error both written to
// the file `output`, so that what it said stays readable once it ended, and
// how long it may take follows what it writes. Not copyable: it owns the
// process, which its destruction waits for as Wait() does.
class LoggedProgram {
 public:
  LoggedProgram(std::vector<std::string> args, std::vector<std::string> env, std::string output);
  ~LoggedProgram();
  LoggedProgram(const LoggedProgram&) = delete;
  LoggedProgram& operator=(const LoggedProgram&) = delete;

  // Waits for the program to end while it makes progress: each thing it
  // writes restarts the helper-process bound, so its last step has the whole
  // bound on a loaded machine, however long the steps before it took. Its
  // wait status, or -1 when it could not start or stood still past the bound
  // (it is then stopped). Once it ended, the same status again.
  int Wait();

  // All it wrote to its output so far.
  std::string Output() const;

 private:
  const std::string output_;
  pid_t pid_ = -1;
  int status_ = -1;
};

}  // namespace testing_support

#endif  // TESTS_SUPPORT_RUN_PROGRAM_H_
