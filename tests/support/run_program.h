#ifndef TESTS_SUPPORT_RUN_PROGRAM_H_
#define TESTS_SUPPORT_RUN_PROGRAM_H_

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

}  // namespace testing_support

#endif  // TESTS_SUPPORT_RUN_PROGRAM_H_
