#ifndef TESTS_SUPPORT_RUN_COMMAND_H_
#define TESTS_SUPPORT_RUN_COMMAND_H_

#include <string>

namespace testing_support {

// Runs `command` through the shell with standard error joined to standard
// output; gives the output and sets `status` to the exit code (-1 when it
// did not exit normally or could not start).
std::string RunCommand(const std::string& command, int* status);

}  // namespace testing_support

#endif  // TESTS_SUPPORT_RUN_COMMAND_H_
