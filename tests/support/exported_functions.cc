/*
 * Runs nm on the library and picks the function names out of its output lines.
 */
#include "support/exported_functions.h"

#include <sstream>

#include "support/run_command.h"

namespace testing_support {

std::set<std::string> ExportedFunctions(const std::string& shared_library) {
  int status = 0;
  const std::string output = RunCommand("nm -D --defined-only --format=posix '" + shared_library + "'", &status);
  std::set<std::string> names;
  if (status != 0)
    return names;
  std::istringstream lines(output);
  std::string line;
  while (std::getline(lines, line)) {
    const size_t space = line.find(' ');
    if (space == std::string::npos || space + 1 >= line.size())
      continue;
    // The type letter follows the first space, and the name ends at a space or a version mark:
    // `foo@@V1 T 1a20 40` yields `foo`.
    if (line[space + 1] == 'T' || line[space + 1] == 'W')
      names.insert(line.substr(0, line.find_first_of(" @")));
  }
  return names;
}

}  // namespace testing_support
