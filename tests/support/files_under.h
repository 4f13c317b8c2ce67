// What a folder holds, for tests that check where a library wrote.
#ifndef TESTS_SUPPORT_FILES_UNDER_H_
#define TESTS_SUPPORT_FILES_UNDER_H_

#include <string>
#include <vector>

namespace testing_support {

// Every file and folder below `folder`, at any depth; empty for a folder
// that is missing or cannot be read.
std::vector<std::string> FilesUnder(const std::string& folder);

}  // namespace testing_support

#endif  // TESTS_SUPPORT_FILES_UNDER_H_
