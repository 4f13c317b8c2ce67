#ifndef EXTENSION_FILE_UTIL_PATH_UTIL_H_
#define EXTENSION_FILE_UTIL_PATH_UTIL_H_

#include <string>

#include "zorvane_export.h"

namespace base {
namespace extension {

// Where the SDK keeps its files. One process-wide instance, set by the SDK
// libraries during initialisation before other threads read it (no lock).
// Each value is stored with "\\" turned into "/" and, when not empty, a
// trailing "/".
struct ZORVANE_EXPORT DataLocationConf {
  std::string custom_app_data_dir_name;
  std::string local_app_data_dir;
  std::string app_install_dir;
};
extern ZORVANE_EXPORT DataLocationConf& g_data_local_conf;

ZORVANE_EXPORT void SetCustomAppDataDirName(const std::string& name);
ZORVANE_EXPORT void SetLocalAppDataDir(std::string dir);
ZORVANE_EXPORT void SetAppInstallDir(std::string dir);
// A host's full data path, as both SDK libraries take it: every component
// but the last becomes the local folder, the last (without backslashes) the
// custom folder name; the root alone leaves the name empty.
ZORVANE_EXPORT void SetCustomAppDataPath(const std::string& path);
ZORVANE_EXPORT std::string GetLocalAppDataDir();
ZORVANE_EXPORT std::string GetAppInstallDir();
// The custom name, or "YUB/" when none is set.
ZORVANE_EXPORT std::string GetCustomAppDataDirName();
ZORVANE_EXPORT std::string DefaultAppDataDirName();
// Local folder + custom name, ending with "/".
ZORVANE_EXPORT std::string GetAppCustomDataPath();
// Local folder + custom name (or "YUB/") + "YUB/", ending with "/". With no
// local folder set, the user's data folder (GetSysLocalAppDataDir) stands in.
ZORVANE_EXPORT std::string GetAppDataPath();
// The user's data folder: $XDG_DATA_HOME, else ~/.local/share/, ending with
// "/"; empty when neither can be found.
ZORVANE_EXPORT std::string GetSysLocalAppDataDir();

// This library's module file, found through the loader; "" when unknown.
ZORVANE_EXPORT std::string GetCurrentModulePathName();
ZORVANE_EXPORT std::string GetCurrentModuleName();
// Its folder, ending with "/"; "" when unknown.
ZORVANE_EXPORT std::string GetCurrentModuleDirectory();

// False for an empty path; otherwise creates the folder and its parents.
[[nodiscard]] ZORVANE_EXPORT bool CreateDirectoryRecursively(const std::string& path);
// Deletes the path and everything below it.
ZORVANE_EXPORT bool DeleteDirectoryRecursively(const std::string& path);

}  // namespace extension
}  // namespace base

#endif  // EXTENSION_FILE_UTIL_PATH_UTIL_H_
