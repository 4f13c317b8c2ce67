/*
 * Answers each version lookup with null, leaving the path unread.
 */
#include "base/files/file_version_info.h"

namespace base {

std::unique_ptr<FileVersionInfo> FileVersionInfo::CreateFileVersionInfo(const FilePath&) { return nullptr; }

}  // namespace base
