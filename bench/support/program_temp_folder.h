#ifndef BENCH_SUPPORT_PROGRAM_TEMP_FOLDER_H_
#define BENCH_SUPPORT_PROGRAM_TEMP_FOLDER_H_

#include <string>

namespace bench_support {

// A new folder under /tmp for a fixture made once and kept for the whole
// program (never destroyed, so that no thread of it outlives its objects):
// the folder itself is removed when the program exits. Empty on failure.
std::string ProgramTempFolder(const std::string& prefix);

}  // namespace bench_support

#endif  // BENCH_SUPPORT_PROGRAM_TEMP_FOLDER_H_
