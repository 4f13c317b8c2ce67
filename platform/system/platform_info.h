#ifndef SYSTEM_PLATFORM_INFO_H_
#define SYSTEM_PLATFORM_INFO_H_

#include <string>

#include "zorvane_export.h"

// What the SDK reports about the machine and the host application. The
// user's data folder itself is GetSysLocalAppDataDir (file_util/path_util.h).
namespace base {
namespace extension {

// $HOME with a trailing "/"; empty when HOME is unset or empty.
std::string GetSysLocalAppDataDirForPosix();
// The hardware name of uname() ("x86_64").
ZORVANE_EXPORT std::string GetDeviceModel();
// The host application's bundle identifier: hosts here have none, so empty.
ZORVANE_EXPORT std::string GetBundleID();
// The vendor identifier: this platform has none, so empty.
ZORVANE_EXPORT std::string GetIDFV();

}  // namespace extension
}  // namespace base

#endif  // SYSTEM_PLATFORM_INFO_H_
