#ifndef EXTENSION_FILE_UTIL_PATH_NAME_H_
#define EXTENSION_FILE_UTIL_PATH_NAME_H_

#include <list>
#include <string>

#include "extension/strings/utf16_string.h"
#include "zorvane_export.h"

// Pure string work on UTF-8 paths whose separator is "/".
namespace nbase {

// "/" only (NUL is no separator here).
ZORVANE_EXPORT bool IsFilePathSeparator(char c);
// The text is not empty and starts with "/".
ZORVANE_EXPORT bool IsFilePathSeparator(const std::string& text);
// The path is not empty and ends with "/" or NUL.
ZORVANE_EXPORT bool IsDirectoryComponent(const std::string& path);
ZORVANE_EXPORT bool IsDirectoryComponent(const UTF16String& path);
// The path with "/" appended unless it ends with one; "" stays "".
ZORVANE_EXPORT std::string FilePathAsEndWithSeparator(const std::string& path);
// The text after the last "/" (the whole path when there is none); false for
// an empty path or one ending with "/".
ZORVANE_EXPORT bool FilePathApartFileName(const std::string& path, std::string& name);
// The path up to and including its last "/" at position 1 or later; false
// for paths of 0 or 1 characters and when there is no such "/".
ZORVANE_EXPORT bool FilePathApartDirectory(const std::string& path, std::string& directory);
// The file name from its last "." on, dot included; false when there is no
// file name or the name has no ".".
ZORVANE_EXPORT bool FilePathExtension(const std::string& path, std::string& extension);
// The directory part of path followed by file_name; false when path has none.
ZORVANE_EXPORT bool FilePathCompose(const std::string& path, const std::string& file_name, std::string& output);
// "/usr//local/bin" gives "/", "usr/", "local/", "bin". False for null.
ZORVANE_EXPORT bool ParsePathComponents(const char* path, std::list<std::string>& components);

}  // namespace nbase

namespace base {
namespace extension {

// A copy with every character found in `characters` replaced by `replacement`.
ZORVANE_EXPORT std::string EnsureValidFileName(const std::string& file_name, const std::string& characters,
                                const std::string& replacement);

}  // namespace extension
}  // namespace base

#endif  // EXTENSION_FILE_UTIL_PATH_NAME_H_
