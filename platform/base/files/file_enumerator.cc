/*
 * Walks folders breadth first: each one is read completely into a list, Next() hands that list
 * out, and sub-folders found on the way wait in a queue.
 */
#include "base/files/file_enumerator.h"

#include <dirent.h>
#include <fnmatch.h>
#include <sys/stat.h>

namespace base {

FileEnumerator::FileEnumerator(const FilePath& root_path, bool recursive, int file_type)
    : FileEnumerator(root_path, recursive, file_type, std::string()) {}

FileEnumerator::FileEnumerator(const FilePath& root_path, bool recursive, int file_type,
                               const std::string& pattern)
    : recursive_(recursive), file_type_(file_type), pattern_(pattern) {
  pending_folders_.push_back(root_path);
}

void FileEnumerator::ReadFolder(const FilePath& folder) {
  current_.clear();
  current_index_ = 0;
  DIR* dir = opendir(folder.value().c_str());
  // A folder that cannot be opened yields nothing, and the walk goes on.
  if (!dir) return;
  while (struct dirent* entry = readdir(dir)) {
    const std::string name = entry->d_name;
    const bool dot = name == ".";
    const bool dot_dot = name == "..";
    if (dot || (dot_dot && !(file_type_ & INCLUDE_DOT_DOT))) continue;
    const FilePath path = folder.Append(name);
    struct stat st;
    // lstat does not follow links, so a link to a folder counts as a file and cannot lead the walk
    // in circles.
    if (lstat(path.value().c_str(), &st) != 0) continue;
    const bool is_dir = S_ISDIR(st.st_mode);
    // Queued before the pattern is checked, so "*.log" also finds logs in folders whose own names
    // don't match.
    if (is_dir && recursive_ && !dot_dot) pending_folders_.push_back(path);
    if (!pattern_.empty() && fnmatch(pattern_.c_str(), name.c_str(), FNM_NOESCAPE) != 0) continue;
    if ((is_dir && (file_type_ & DIRECTORIES)) || (!is_dir && (file_type_ & FILES))) current_.push_back(path);
  }
  closedir(dir);
}

FilePath FileEnumerator::Next() {
  // A loop, because a folder may hold no match.
  while (current_index_ >= current_.size()) {
    if (pending_folders_.empty()) return FilePath();
    const FilePath folder = pending_folders_.front();
    pending_folders_.pop_front();
    ReadFolder(folder);
  }
  return current_[current_index_++];
}

}  // namespace base
