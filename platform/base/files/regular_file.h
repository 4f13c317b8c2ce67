#ifndef BASE_FILES_REGULAR_FILE_H_
#define BASE_FILES_REGULAR_FILE_H_

#include <sys/types.h>

#include <cstdint>
#include <cstdio>
#include <functional>
#include <string>

#include "base/files/file_path.h"
#include "zorvane_export.h"

namespace base {

// Files a library writes into a folder that others may write too (beside a
// host's save path, say). Anyone who can write that folder can plant a
// symbolic link at the name the library is about to use, or a hard link to
// one of the host's files; a write through it would land in whatever file
// the link names. These helpers never follow a link at the last part of the
// path: they create new regular files, reopen and measure only regular files
// with one link (a file with another name elsewhere is refused), and move
// only the regular file they find, checking after the move that the one put
// in place is that file. Any thread; no state of their own.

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
// link, a file with more than one link, a folder, a device or no file.
ZORVANE_EXPORT FILE* OpenRegularFile(const FilePath& path, bool write);
// The size of the regular file at `path` (a link is not followed); false
// when the path names anything else or a file with more than one link.
[[nodiscard]] ZORVANE_EXPORT bool GetRegularFileSize(const FilePath& path, int64_t* size);
// The file `file` has open; not valid when it cannot be told.
ZORVANE_EXPORT RegularFileId RegularFileIdOf(FILE* file);
// The size of the regular file `file` has open; -1 when it cannot be told.
ZORVANE_EXPORT int64_t RegularFileSizeOf(FILE* file);
// Writes `data` into a new regular file at `path` (as CreateNewRegularFile).
[[nodiscard]] ZORVANE_EXPORT bool WriteNewRegularFile(const FilePath& path, const std::string& data);
// Renames the regular file at `from` onto `to` (same file system), replacing
// what is there (a link at `to` itself, never what it names). Refused, with
// nothing moved, when `from` is no regular file of one link or, given a
// valid `expected`, another file than that one. An entry put at `from`
// between that check and the rename is moved instead: what then stands at
// `to` is not the file checked, so it is removed and the move fails, leaving
// nothing at `to`.
[[nodiscard]] ZORVANE_EXPORT bool MoveRegularFile(const FilePath& from, const FilePath& to,
                                                  const RegularFileId& expected = RegularFileId());

// Tests only: where another writer of the folder may put an entry in the
// helpers' way. `kOpened`: a file was just created or opened at the path
// (its stream not yet handed back); `kMoving`: the file at the path passed
// the move's check and is about to be renamed. The hook runs on the calling
// thread at each such step until it is set again (empty: none).
enum class RegularFileStep { kOpened, kMoving };
using RegularFileHook = std::function<void(RegularFileStep, const FilePath&)>;
ZORVANE_EXPORT void SetRegularFileHookForTesting(RegularFileHook hook);

}  // namespace base

#endif  // BASE_FILES_REGULAR_FILE_H_
