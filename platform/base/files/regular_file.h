#ifndef BASE_FILES_REGULAR_FILE_H_
#define BASE_FILES_REGULAR_FILE_H_

#include <sys/types.h>

#include <cstdint>
#include <cstdio>
#include <string>

#include "base/files/file_path.h"
#include "zorvane_export.h"

namespace base {

// Files a library writes into a folder that others may write too (beside a
// host's save path, say). Anyone who can write that folder can plant a
// symbolic link at the name the library is about to use; a write through it
// would land in whatever file the link names. These helpers never follow a
// link at the last part of the path: they create new regular files, reopen
// and measure only regular files, and move only the regular file they find.
// Any thread; no state of their own.

// Which file a descriptor or a name stands for, to tell a file apart from
// another put in its place.
struct ZORVANE_EXPORT RegularFileId {
  dev_t device = 0;
  ino_t inode = 0;
  bool valid = false;
};

// Removes whatever is at `path` unless it is a folder (a stale file, a
// link), then creates a new private regular file there (opened "wb", or
// "w+b" with `read_too`). Null when the name is taken again meanwhile or the
// file cannot be made.
ZORVANE_EXPORT FILE* CreateNewRegularFile(const FilePath& path, bool read_too);
// Opens the regular file at `path` ("rb", or "rb+" with `write`); null for a
// link, a folder, a device or no file.
ZORVANE_EXPORT FILE* OpenRegularFile(const FilePath& path, bool write);
// The size of the regular file at `path` (a link is not followed); false
// when the path names anything else.
[[nodiscard]] ZORVANE_EXPORT bool GetRegularFileSize(const FilePath& path, int64_t* size);
// The file `file` has open; not valid when it cannot be told.
ZORVANE_EXPORT RegularFileId RegularFileIdOf(FILE* file);
// Writes `data` into a new regular file at `path` (as CreateNewRegularFile).
[[nodiscard]] ZORVANE_EXPORT bool WriteNewRegularFile(const FilePath& path, const std::string& data);
// Renames the regular file at `from` onto `to` (same file system), replacing
// what is there. Refused, with nothing moved, when `from` is no regular file
// or, given a valid `expected`, another file than that one.
[[nodiscard]] ZORVANE_EXPORT bool MoveRegularFile(const FilePath& from, const FilePath& to,
                                                  const RegularFileId& expected = RegularFileId());

}  // namespace base

#endif  // BASE_FILES_REGULAR_FILE_H_
