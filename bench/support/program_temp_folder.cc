/*
 * Makes uniquely named folders and records each in a function-local static, whose destructor
 * deletes them with their contents at normal program exit.
 */
#include "bench/support/program_temp_folder.h"

#include <stdlib.h>

#include <filesystem>
#include <mutex>
#include <vector>

namespace bench_support {
namespace {

// Destroyed with the program's other statics, after main returns.
class FoldersToRemove {
 public:
  ~FoldersToRemove() {
    for (const std::string& folder : folders_) {
      // With an error code remove_all reports failure without throwing, so the remaining folders
      // still get their turn.
      std::error_code ignored;
      std::filesystem::remove_all(folder, ignored);
    }
  }
  void Add(const std::string& folder) {
    std::lock_guard<std::mutex> hold(lock_);
    folders_.push_back(folder);
  }

 private:
  std::mutex lock_;
  std::vector<std::string> folders_;
};

}  // namespace

std::string ProgramTempFolder(const std::string& prefix) {
  static FoldersToRemove folders;
  std::string pattern = "/tmp/" + prefix + "XXXXXX";
  // mkdtemp replaces the X's in place, so pattern then holds the real name.
  if (!mkdtemp(pattern.data()))
    return std::string();
  folders.Add(pattern);
  return pattern;
}

}  // namespace bench_support
