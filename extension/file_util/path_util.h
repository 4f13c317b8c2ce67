#ifndef EXTENSION_FILE_UTIL_PATH_UTIL_H_
#define EXTENSION_FILE_UTIL_PATH_UTIL_H_

#include <string>

namespace base {
namespace extension {

// Where the SDK keeps its files. One process-wide instance, set by the SDK
// libraries during initialisation before other threads read it (no lock).
// Each value is stored with "\\" turned into "/" and, when not empty, a
// trailing "/".
struct DataLocationConf {
  std::string custom_app_data_dir_name;
  std::string local_app_data_dir;
  std::string app_install_dir;
};
extern DataLocationConf g_data_local_conf;

void SetCustomAppDataDirName(const std::string& name);
void SetLocalAppDataDir(std::string dir);
void SetAppInstallDir(std::string dir);
std::string GetLocalAppDataDir();
std::string GetAppInstallDir();
// The custom name, or "YUB/" when none is set.
std::string GetCustomAppDataDirName();
std::string DefaultAppDataDirName();
// Local folder + custom name, ending with "/".
std::string GetAppCustomDataPath();
// Local folder + custom name (or "YUB/") + "YUB/", ending with "/". With no
// local folder set, the user's data folder (GetSysLocalAppDataDir) stands in.
std::string GetAppDataPath();
// The user's data folder: $XDG_DATA_HOME, else ~/.local/share/, ending with
// "/"; empty when neither can be found.
std::string GetSysLocalAppDataDir();

// This library's module file, found through the loader; "" when unknown.
std::string GetCurrentModulePathName();
std::string GetCurrentModuleName();
// Its folder, ending with "/"; "" when unknown.
std::string GetCurrentModuleDirectory();

// False for an empty path; otherwise creates the folder and its parents.
[[nodiscard]] bool CreateDirectoryRecursively(const std::string& path);
// Deletes the path and everything below it.
bool DeleteDirectoryRecursively(const std::string& path);

}  // namespace extension
}  // namespace base

#endif  // EXTENSION_FILE_UTIL_PATH_UTIL_H_
