/*
 * Describes a folder in two ways: a walk of its tree turns each entry into a comparable string,
 * and the process's descriptor links in procfs show what is open.
 */
#include "support/folder_facts.h"

#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fstream>
#include <functional>
#include <sstream>
#include <vector>

namespace testing_support {

namespace {

std::string ReadAll(const std::string& path) {
  std::ifstream file(path, std::ios::binary);
  std::stringstream bytes;
  bytes << file.rdbuf();
  return bytes.str();
}

}  // namespace

std::map<std::string, std::string> FolderSnapshot(const std::string& folder) {
  std::map<std::string, std::string> files;
  // Folders still to be listed wait here instead of in recursive calls, so one directory stream at
  // most is open at a time.
  std::vector<std::string> pending = {folder};
  while (!pending.empty()) {
    std::string dir = pending.back();
    pending.pop_back();
    if (dir.empty() || dir.back() != '/')
      dir.push_back('/');
    DIR* listing = opendir(dir.c_str());
    if (!listing)
      continue;
    while (dirent* entry = readdir(listing)) {
      const std::string name = entry->d_name;
      if (name == "." || name == "..")
        continue;
      const std::string path = dir + name;
      struct stat st {};
      // stat follows links, so a link to a file is recorded with the mode and time of its target,
      // matching the bytes read through it.
      if (stat(path.c_str(), &st) != 0)
        continue;
      if (S_ISDIR(st.st_mode)) {
        pending.push_back(path);
        files[path + "/"] = "folder";
        continue;
      }
      const std::string bytes = ReadAll(path);
      // The mode is printed in decimal: permissions 0644 appear as 420.
      files[path] = std::to_string(bytes.size()) + " bytes hashing " + std::to_string(std::hash<std::string>()(bytes)) +
                    " mode " + std::to_string(st.st_mode & 0777) + " at " +
                    std::to_string(st.st_mtim.tv_sec) + "." + std::to_string(st.st_mtim.tv_nsec);
    }
    closedir(listing);
  }
  return files;
}

int OpenFilesUnder(const std::string& folder) {
  DIR* fds = opendir("/proc/self/fd");
  if (!fds)
    return -1;
  int count = 0;
  while (dirent* entry = readdir(fds)) {
    char target[4096];
    const std::string link = std::string("/proc/self/fd/") + entry->d_name;
    // readlink adds no terminating null, so the returned size delimits the target. It fails for
    // `.` and `..`, which are not links, and they are not counted.
    const ssize_t size = readlink(link.c_str(), target, sizeof(target) - 1);
    if (size > 0 && std::string(target, static_cast<size_t>(size)).rfind(folder, 0) == 0)
      ++count;
  }
  closedir(fds);
  return count;
}

}  // namespace testing_support
