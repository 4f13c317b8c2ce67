#ifndef BASE_FILES_FILE_ENUMERATOR_H_
#define BASE_FILES_FILE_ENUMERATOR_H_

#include <deque>
#include <string>
#include <vector>

#include "base/files/file_path.h"
#include "zorvane_export.h"

namespace base {

// Lists the entries below a folder, one per Next() call, optionally walking
// sub-folders and matching names against a shell pattern ("*.log").
// Lives on the thread that uses it.
class ZORVANE_EXPORT FileEnumerator {
 public:
  enum FileType {
    FILES = 1 << 0,
    DIRECTORIES = 1 << 1,
    INCLUDE_DOT_DOT = 1 << 2,
  };

  FileEnumerator(const FilePath& root_path, bool recursive, int file_type);
  FileEnumerator(const FilePath& root_path, bool recursive, int file_type, const std::string& pattern);
  FileEnumerator(const FileEnumerator&) = delete;
  FileEnumerator& operator=(const FileEnumerator&) = delete;

  // The next matching path, or an empty path when there is none left.
  FilePath Next();

 private:
  void ReadFolder(const FilePath& folder);

  bool recursive_;
  int file_type_;
  std::string pattern_;
  std::deque<FilePath> pending_folders_;
  std::vector<FilePath> current_;
  size_t current_index_ = 0;
};

}  // namespace base

#endif  // BASE_FILES_FILE_ENUMERATOR_H_
