#include "support/files_under.h"

#include <filesystem>
#include <system_error>

namespace testing_support {

// The error-code overloads do not throw on a filesystem error: the iterator becomes the end one,
// and the paths gathered so far are returned.
std::vector<std::string> FilesUnder(const std::string& folder) {
  std::vector<std::string> files;
  std::error_code ec;
  for (auto it = std::filesystem::recursive_directory_iterator(folder, ec);
       it != std::filesystem::recursive_directory_iterator(); it.increment(ec))
    files.push_back(it->path().string());
  return files;
}

}  // namespace testing_support
