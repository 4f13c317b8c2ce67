/*
 * Splits, joins and tests UTF-8 path text as plain strings, without looking at the file system.
 * The extension lookup works on the result of the file-name split and composing on that of the
 * directory split, so their refusals carry through. On failure the splitting functions leave the
 * output parameter as it was, except the component parser, which empties its list first.
 */
#include "extension/file_util/path_name.h"

#include "extension/strings/utf_conversion.h"

namespace nbase {

bool IsFilePathSeparator(char c) { return c == '/'; }

bool IsFilePathSeparator(const std::string& text) { return !text.empty() && IsFilePathSeparator(text[0]); }

bool IsDirectoryComponent(const std::string& path) {
  return !path.empty() && (path.back() == '/' || path.back() == '\0');
}

bool IsDirectoryComponent(const UTF16String& path) {
  // Converted whole: a trailing U+0000 survives as a trailing NUL.
  return IsDirectoryComponent(UTF16ToUTF8(path));
}

std::string FilePathAsEndWithSeparator(const std::string& path) {
  if (path.empty() || IsFilePathSeparator(path.back())) return path;
  return path + '/';
}

bool FilePathApartFileName(const std::string& path, std::string& name) {
  if (path.empty()) return false;
  const std::string::size_type last = path.rfind('/');
  if (last == std::string::npos) {
    name = path;
    return true;
  }
  if (last + 1 == path.size()) return false;
  name = path.substr(last + 1);
  return true;
}

bool FilePathApartDirectory(const std::string& path, std::string& directory) {
  if (path.size() <= 1) return false;
  const std::string::size_type last = path.rfind('/');
  // A "/" at position 0 does not count, so "/name" has no directory part here.
  if (last == std::string::npos || last == 0) return false;
  directory = path.substr(0, last + 1);
  return true;
}

bool FilePathExtension(const std::string& path, std::string& extension) {
  std::string name;
  if (!FilePathApartFileName(path, name)) return false;
  const std::string::size_type dot = name.rfind('.');
  if (dot == std::string::npos) return false;
  // "a.tar.gz" gives ".gz"; a leading dot counts too, so ".profile" gives the whole name.
  extension = name.substr(dot);
  return true;
}

bool FilePathCompose(const std::string& path, const std::string& file_name, std::string& output) {
  std::string directory;
  if (!FilePathApartDirectory(path, directory)) return false;
  output = directory + file_name;
  return true;
}

bool ParsePathComponents(const char* path, std::list<std::string>& components) {
  components.clear();
  if (!path) return false;
  const std::string text(path);
  std::string::size_type pos = 0;
  if (!text.empty() && IsFilePathSeparator(text[0])) {
    components.push_back("/");
    while (pos < text.size() && IsFilePathSeparator(text[pos])) ++pos;
  }
  while (pos < text.size()) {
    std::string::size_type end = text.find('/', pos);
    if (end == std::string::npos) {
      components.push_back(text.substr(pos));
      break;
    }
    // In "/usr//local" the search from 1 finds the "/" at 4 and stores "usr/"; the skip below then
    // moves pos to 6, so repeated separators add no components.
    components.push_back(text.substr(pos, end - pos + 1));
    pos = end;
    while (pos < text.size() && IsFilePathSeparator(text[pos])) ++pos;
  }
  return true;
}

}  // namespace nbase

namespace base {
namespace extension {

std::string EnsureValidFileName(const std::string& file_name, const std::string& characters,
                                const std::string& replacement) {
  std::string result;
  result.reserve(file_name.size());
  for (char c : file_name) {
    // The replacement is not searched again, so it may itself contain listed characters; an empty
    // one deletes them.
    if (characters.find(c) != std::string::npos) result += replacement;
    else result.push_back(c);
  }
  return result;
}

}  // namespace extension
}  // namespace base
