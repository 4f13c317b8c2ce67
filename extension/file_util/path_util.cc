/*
 * Holds the process-wide folder settings, derives the data paths from them, and finds this
 * library's own module through the loader. The setters normalise a value before storing it in the
 * shared object, and the getters build their paths from it on each call, so a later setter changes
 * later results. An empty setting means "not set" and makes the path getters fall back to the
 * user's data folder or the default name.
 */
#include "extension/file_util/path_util.h"

#include <dlfcn.h>
#include <pwd.h>
#include <unistd.h>

#include <cstdlib>
#include <iterator>
#include <list>
#include <vector>

#include "base/files/file_path.h"
#include "extension/file_util/file_util.h"
#include "extension/file_util/path_name.h"
#include "extension/strings/string_util.h"

namespace base {
namespace extension {

// Never destroyed: the library's threads find their folders through it until
// the process ends, its exit handlers included.
DataLocationConf& g_data_local_conf = *new DataLocationConf;

namespace {

// Ends with "/" like the stored names, so GetCustomAppDataDirName returns the same form in both
// cases.
constexpr char kDefaultAppDataDirName[] = "YUB/";

std::string NormalizeSetting(std::string value) {
  // Done before the separator is appended: a trailing backslash becomes the "/" that the next step
  // looks for, so "data\" ends as "data/" and not "data//".
  nbase::StringReplaceAll("\\", "/", value);
  return nbase::FilePathAsEndWithSeparator(value);
}

std::string HomeDirectory() {
  const char* home = getenv("HOME");
  if (home && *home) return home;
  const long size_hint = sysconf(_SC_GETPW_R_SIZE_MAX);
  // sysconf gives -1 when there is no fixed limit, hence the fallback size.
  std::vector<char> buffer(size_hint > 0 ? static_cast<size_t>(size_hint) : 16384);
  struct passwd entry;
  struct passwd* result = nullptr;
  if (getpwuid_r(getuid(), &entry, buffer.data(), buffer.size(), &result) == 0 && result && result->pw_dir) {
    // pw_dir points into buffer, so it is copied into the returned string before buffer goes away.
    return result->pw_dir;
  }
  return std::string();
}

}  // namespace

void SetCustomAppDataDirName(const std::string& name) {
  g_data_local_conf.custom_app_data_dir_name = NormalizeSetting(name);
}
void SetLocalAppDataDir(std::string dir) { g_data_local_conf.local_app_data_dir = NormalizeSetting(std::move(dir)); }

void SetCustomAppDataPath(const std::string& path) {
  std::list<std::string> components;
  // An empty path parses successfully into an empty list; leaving here keeps both settings and
  // avoids stepping back from the end of an empty list.
  if (!nbase::ParsePathComponents(path.c_str(), components) || components.empty())
    return;
  std::string local;
  auto last = std::prev(components.end());
  for (auto it = components.begin(); it != last; ++it)
    local += *it;
  std::string name;
  // "/data/app" splits into "/", "data/" and "app", giving the local folder "/data/" and the name
  // "app/". For "/" alone the root is the last component, so both settings become empty.
  if (last->rfind("/", 0) != 0) {
    for (char c : *last) {
      // Dropped here because NormalizeSetting would turn a backslash into "/" and split the name
      // into nested folders.
      if (c != '\\')
        name += c;
    }
  }
  SetLocalAppDataDir(local);
  SetCustomAppDataDirName(name);
}

void SetAppInstallDir(std::string dir) { g_data_local_conf.app_install_dir = NormalizeSetting(std::move(dir)); }
std::string GetLocalAppDataDir() { return g_data_local_conf.local_app_data_dir; }
std::string GetAppInstallDir() { return g_data_local_conf.app_install_dir; }

std::string GetCustomAppDataDirName() {
  const std::string& name = g_data_local_conf.custom_app_data_dir_name;
  return name.empty() ? DefaultAppDataDirName() : name;
}

std::string DefaultAppDataDirName() { return kDefaultAppDataDirName; }

// Both data paths grow from this one folder, so neither is ever relative
// while the other is absolute.
std::string AppDataRoot() {
  const std::string local = GetLocalAppDataDir();
  return local.empty() ? GetSysLocalAppDataDir() : local;
}

std::string GetAppCustomDataPath() {
  return nbase::FilePathAsEndWithSeparator(AppDataRoot() + GetCustomAppDataDirName());
}

std::string GetAppDataPath() {
  // With the local folder "/data/" and the name "app/" this gives "/data/app/YUB/"; with no name
  // set it gives "/data/YUB/YUB/".
  const std::string joined = GetAppCustomDataPath() + kDefaultAppDataDirName;
  return FilePath::FromUTF8Unsafe(joined).AsEndingWithSeparator().AsUTF8Unsafe();
}

std::string GetSysLocalAppDataDir() {
  // The base-directory rules: a relative XDG_DATA_HOME is to be ignored.
  const char* xdg = getenv("XDG_DATA_HOME");
  if (xdg && xdg[0] == '/') return nbase::FilePathAsEndWithSeparator(xdg);
  const std::string home = HomeDirectory();
  // Without this check the result would be the relative ".local/share/", which depends on the
  // working directory.
  if (home.empty()) return std::string();
  return nbase::FilePathAsEndWithSeparator(home) + ".local/share/";
}

std::string GetCurrentModulePathName() {
  Dl_info info;
  // Any address inside this library names its module file.
  if (dladdr(reinterpret_cast<void*>(&GetCurrentModulePathName), &info) == 0 || !info.dli_fname) {
    return std::string();
  }
  std::string path = info.dli_fname;
  // A relative name is resolved against the working directory at the time of this call; if that
  // fails, the relative name is returned.
  if (!path.empty() && path[0] != '/') {
    // With a null buffer realpath allocates the result itself, so it must be freed after the copy.
    char* resolved = realpath(path.c_str(), nullptr);
    if (resolved) {
      path = resolved;
      free(resolved);
    }
  }
  return path;
}

std::string GetCurrentModuleName() {
  std::string name;
  return nbase::FilePathApartFileName(GetCurrentModulePathName(), name) ? name : std::string();
}

std::string GetCurrentModuleDirectory() {
  const std::string path = GetCurrentModulePathName();
  if (path.empty()) return std::string();
  return FilePath::FromUTF8Unsafe(path).DirName().AsEndingWithSeparator().AsUTF8Unsafe();
}

bool CreateDirectoryRecursively(const std::string& path) { return !path.empty() && nbase::CreateDirectory(path); }

bool DeleteDirectoryRecursively(const std::string& path) { return nbase::DeleteFile(path); }

}  // namespace extension
}  // namespace base
