#ifndef EXTENSION_SYSTEM_OS_INFO_H_
#define EXTENSION_SYSTEM_OS_INFO_H_

#include <cstdint>
#include <string>

#include "zorvane_export.h"

namespace base {
namespace extension {

// Manufacturer and model of the machine as its firmware names them.
struct ZORVANE_EXPORT HardwareInfo {
  std::string manufacturer;
  std::string model;
  std::string reserved;  // always empty
};

// Kernel version as major * 256 + minor (6.1 gives 0x0601); computed once.
ZORVANE_EXPORT int GetOSVersion();
// The operating system's name ("Linux").
ZORVANE_EXPORT std::string GetOSVersionString();
// Free space in whole MiB of the volume holding the folder that contains
// path; 0 for an empty path or when it cannot be read.
ZORVANE_EXPORT int64_t GetDiskSpaceInfo(const std::string& path);
// Free space in whole MiB of the volume holding `folder` itself (its nearest
// existing parent while it does not exist yet): a data folder may be a mount
// of its own, and the space that matters is where its files are written.
// 0 for an empty path or when no part of it can be read.
ZORVANE_EXPORT int64_t GetFolderVolumeFreeSpace(const std::string& folder);
// True when the machine architecture name contains "x64".
ZORVANE_EXPORT bool IsWow64();
ZORVANE_EXPORT HardwareInfo GetHardwareInfo();

}  // namespace extension
}  // namespace base

#endif  // EXTENSION_SYSTEM_OS_INFO_H_
