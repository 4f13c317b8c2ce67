/*
 * Answers from the environment and uname(), where a missing value or a failed call gives an empty
 * string; the two identifiers are constant empty strings.
 */
#include "system/platform_info.h"

#include <sys/utsname.h>

#include <cstdlib>

namespace base {
namespace extension {

std::string GetSysLocalAppDataDirForPosix() {
  const char* home = std::getenv("HOME");
  if (home == nullptr || home[0] == '\0') return std::string();
  std::string dir = home;
  if (dir.back() != '/') dir += '/';
  return dir;
}

std::string GetDeviceModel() {
  utsname names;
  if (uname(&names) != 0) return std::string();
  return names.machine;
}

std::string GetBundleID() { return std::string(); }

std::string GetIDFV() { return std::string(); }

}  // namespace extension
}  // namespace base
