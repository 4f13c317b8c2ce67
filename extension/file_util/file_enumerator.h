#ifndef EXTENSION_FILE_UTIL_FILE_ENUMERATOR_H_
#define EXTENSION_FILE_UTIL_FILE_ENUMERATOR_H_

#include <string>

#include "base/files/file_enumerator.h"
#include "base/files/file_path.h"
#include "zorvane_export.h"

namespace nbase {

// base::FileEnumerator over a UTF-8 root path: Next() gives the next matching
// path, an empty one at the end (at once for a missing folder).
class ZORVANE_EXPORT FileEnumerator : public base::FileEnumerator {
 public:
  FileEnumerator(const std::string& root_path, bool recursive, int file_type, const std::string& pattern)
      : base::FileEnumerator(base::FilePath::FromUTF8Unsafe(root_path), recursive, file_type, pattern) {}
};

}  // namespace nbase

#endif  // EXTENSION_FILE_UTIL_FILE_ENUMERATOR_H_
