#ifndef EXTENSION_SYSTEM_OS_INFO_H_
#define EXTENSION_SYSTEM_OS_INFO_H_

#include <cstdint>
#include <string>

namespace base {
namespace extension {

// Manufacturer and model of the machine as its firmware names them.
struct HardwareInfo {
  std::string manufacturer;
  std::string model;
  std::string reserved;  // always empty
};

// Kernel version as major * 256 + minor (6.1 gives 0x0601); computed once.
int GetOSVersion();
// The operating system's name ("Linux").
std::string GetOSVersionString();
// Free space in whole MiB of the volume holding the folder that contains
// path; 0 for an empty path or when it cannot be read.
int64_t GetDiskSpaceInfo(const std::string& path);
// True when the machine architecture name contains "x64".
bool IsWow64();
HardwareInfo GetHardwareInfo();

}  // namespace extension
}  // namespace base

#endif  // EXTENSION_SYSTEM_OS_INFO_H_
