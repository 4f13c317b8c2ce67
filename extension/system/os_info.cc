/*
 * Answers questions about the machine from uname, statvfs and the DMI files in sysfs. A source
 * that cannot be read gives zero, false or an empty string, not an error.
 */
#include "extension/system/os_info.h"

#include <sys/statvfs.h>
#include <sys/utsname.h>

#include <cstdio>
#include <mutex>

#include "base/files/file_path.h"
#include "base/files/file_util.h"
#include "extension/strings/string_util.h"

namespace base {
namespace extension {

namespace {

// Sysfs values end in a newline, hence the trim.
std::string ReadDmiField(const char* name) {
  std::string text;
  if (!base::ReadFileToString(FilePath(std::string("/sys/class/dmi/id/") + name), &text)) return std::string();
  return nbase::StringTrim(text);
}

}  // namespace

int GetOSVersion() {
  static std::once_flag once;
  static int version = 0;
  std::call_once(once, [] {
    struct utsname name;
    if (uname(&name) != 0) return;
    int major = 0, minor = 0;
    // One number is enough: "5.15.0-91" gives 5 * 256 + 15 = 1295, a bare "6" gives 1536.
    // Otherwise version stays 0 for good.
    if (sscanf(name.release, "%d.%d", &major, &minor) >= 1) version = major * 256 + minor;
  });
  return version;
}

std::string GetOSVersionString() {
  struct utsname name;
  if (uname(&name) != 0) return std::string();
  return name.sysname;
}

namespace {

// Whole MiB an unprivileged writer may still use on the volume of `folder`;
// false when it cannot be read.
bool FreeMiBOf(const FilePath& folder, int64_t* mib) {
  struct statvfs stats;
  if (statvfs(folder.value().c_str(), &stats) != 0) return false;
  // f_bavail counts units of f_frsize. Widening first keeps the product in 64 bits: 2621440 units
  // of 4096 bytes make 10240 MiB.
  const uint64_t bytes = static_cast<uint64_t>(stats.f_bavail) * stats.f_frsize;
  *mib = static_cast<int64_t>(bytes / 1048576);
  return true;
}

}  // namespace

int64_t GetDiskSpaceInfo(const std::string& path) {
  if (path.empty()) return 0;
  int64_t mib = 0;
  // Asks only the parent folder: "/data/a.txt" queries "/data".
  return FreeMiBOf(FilePath::FromUTF8Unsafe(path).DirName(), &mib) ? mib : 0;
}

int64_t GetFolderVolumeFreeSpace(const std::string& folder) {
  if (folder.empty()) return 0;
  FilePath path = FilePath::FromUTF8Unsafe(folder).StripTrailingSeparators();
  int64_t mib = 0;
  for (;;) {
    if (FreeMiBOf(path, &mib)) return mib;
    const FilePath parent = path.DirName();
    // The topmost path is its own parent, which ends the climb.
    if (parent == path) return 0;
    path = parent;
  }
}

bool IsWow64() {
  struct utsname name;
  if (uname(&name) != 0) return false;
  return std::string(name.machine).find("x64") != std::string::npos;
}

HardwareInfo GetHardwareInfo() { return HardwareInfo{ReadDmiField("sys_vendor"), ReadDmiField("product_name"), ""}; }

}  // namespace extension
}  // namespace base
