#ifndef EXTENSION_SYSTEM_SDK_VERSION_H_
#define EXTENSION_SYSTEM_SDK_VERSION_H_

#include <string>

#include "zorvane_export.h"

namespace base {
class FileVersionInfo;

namespace extension {

// Source revision this library was built from, fixed at build time.
struct ZORVANE_EXPORT GitCommitInfo {
  std::string commit_id;     // 40 hexadecimal digits
  std::string build_number;  // "1015"
  std::string summary;       // the commit's one-line summary
};

// "7.3.0.1015": the publish version and the build number.
ZORVANE_EXPORT std::string GetSDKPublishVersion();
ZORVANE_EXPORT const GitCommitInfo& GetGitCommitInfo();
// Version information of this library's module file; owned by the caller,
// null when the module carries none (always so for ELF files).
ZORVANE_EXPORT FileVersionInfo* GetModuleFileVersionInfo();

}  // namespace extension
}  // namespace base

#endif  // EXTENSION_SYSTEM_SDK_VERSION_H_
