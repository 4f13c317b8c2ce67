// The SDK's log files packed into one zip archive for the object store, as
// both libraries send them when a host or (with the host's leave) the server
// asks for them. Any thread.
#ifndef CORE_CORE_TRANSFER_SDK_LOG_ARCHIVE_H_
#define CORE_CORE_TRANSFER_SDK_LOG_ARCHIVE_H_

#include <string>
#include <vector>

#include "zorvane_export.h"

namespace base {
namespace core {

class ZORVANE_EXPORT SdkLogArchive {
 public:
  // The folder the main log is written in (ending with a separator): the
  // data folder of whichever library opened the log first, which a later
  // library's own data folder may differ from; the data folder while no log
  // is open.
  static std::string LogFolder();
  // A new archive path in `folder` (which ends with a separator):
  // "<prefix>_YYYYMMDD_hhmmss_<pid>_<n>.zip" in local time. The process id
  // and a per-process count make it unique per request, so two requests in
  // one second never write (or delete) each other's archive.
  static std::string NewPath(const std::string& folder, const std::string& prefix);
  // The log files of the SDK libraries and of the media engine beside them,
  // in `folder`, in their fixed order, whether they exist or not.
  static std::vector<std::string> LogFiles(const std::string& folder);
  // Flushes both log objects and zips the log files of `folder` that exist
  // into `archive` (level 6). False when none exists or the archive could not
  // be written whole; then nothing is left at `archive`.
  [[nodiscard]] static bool Pack(const std::string& archive, const std::string& folder);
};

}  // namespace core
}  // namespace base

#endif  // CORE_CORE_TRANSFER_SDK_LOG_ARCHIVE_H_
