/*
 * Makes a uniquely named folder with mkdtemp, deletes it recursively on destruction, and looks for
 * a writable folder on another device.
 */
#include "support/scoped_temp_dir.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <stdexcept>
#include <vector>

namespace testing_support {

ScopedTempDir::ScopedTempDir() : ScopedTempDir(std::filesystem::temp_directory_path().string()) {}

ScopedTempDir::ScopedTempDir(const std::string& parent) {
  std::string pattern = (std::filesystem::path(parent) / "zorvane-test-XXXXXX").string();
  // mkdtemp writes the chosen name over the X's, so it needs a writable, null-terminated copy.
  std::vector<char> buf(pattern.begin(), pattern.end());
  buf.push_back('\0');
  if (!mkdtemp(buf.data())) throw std::runtime_error("mkdtemp failed");
  path_ = buf.data();
}

ScopedTempDir::~ScopedTempDir() {
  std::error_code ec;
  // The error_code overload reports a failed removal without throwing, since an exception leaving
  // a destructor would end the program.
  std::filesystem::remove_all(path_, ec);
}

std::string ScopedTempDir::AnotherVolume() {
  const std::string candidate = "/dev/shm";
  struct stat temp, other;
  if (stat(std::filesystem::temp_directory_path().c_str(), &temp) != 0 || stat(candidate.c_str(), &other) != 0 ||
      !S_ISDIR(other.st_mode) || other.st_dev == temp.st_dev || access(candidate.c_str(), W_OK) != 0)
    return std::string();
  return candidate;
}

std::string ScopedTempDir::Append(const std::string& name) const { return path_ + "/" + name; }

}  // namespace testing_support
