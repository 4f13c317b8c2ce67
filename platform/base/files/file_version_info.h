#ifndef BASE_FILES_FILE_VERSION_INFO_H_
#define BASE_FILES_FILE_VERSION_INFO_H_

#include <memory>

#include "base/files/file_path.h"
#include "base/strings/string16.h"
#include "zorvane_export.h"

namespace base {

// Version texts embedded in a module file. ELF files carry no such resource,
// so on Linux CreateFileVersionInfo finds none and callers use their fallback.
class ZORVANE_EXPORT FileVersionInfo {
 public:
  virtual ~FileVersionInfo() = default;
  // Null when the module has no version information.
  static std::unique_ptr<FileVersionInfo> CreateFileVersionInfo(const FilePath& file_path);

  virtual string16 product_version() = 0;
  virtual string16 file_version() = 0;
};

}  // namespace base

#endif  // BASE_FILES_FILE_VERSION_INFO_H_
