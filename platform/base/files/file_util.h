#ifndef BASE_FILES_FILE_UTIL_H_
#define BASE_FILES_FILE_UTIL_H_

#include <cstdint>
#include <cstdio>
#include <string>

#include "base/files/file_path.h"
#include "zorvane_export.h"

namespace base {

class SourceFile;

// File-system helpers over FilePath. They keep no state and may run on any
// thread; callers that share a file coordinate themselves.
//
// What the libraries write (messages, keys, tokens, logs) is its owner's
// alone, whatever the process's umask: every file they create is made with
// kPrivateFileMode and every folder with kPrivateFolderMode, here.
inline constexpr unsigned kPrivateFileMode = 0600;
inline constexpr unsigned kPrivateFolderMode = 0700;

// open(2) of `path` with `flags` (O_CLOEXEC added). When `flags` may create
// the file, the file ends up with kPrivateFileMode, also one an earlier
// version made wider. The descriptor, or -1 with errno set.
ZORVANE_EXPORT int OpenPrivateFile(const FilePath& path, int flags);

ZORVANE_EXPORT bool PathExists(const FilePath& path);
ZORVANE_EXPORT bool DirectoryExists(const FilePath& path);
// Creates the folder and every missing parent, each with kPrivateFolderMode
// (folders that exist already keep theirs); true when it exists afterwards.
[[nodiscard]] ZORVANE_EXPORT bool CreateDirectory(const FilePath& path);
// Deletes a file or an empty folder; with recursive, a folder with everything
// in it. True when nothing is left at the path (also when nothing was there).
[[nodiscard]] ZORVANE_EXPORT bool DeleteFile(const FilePath& path, bool recursive);
// Copies a regular file, replacing `to` (a private file, whatever the mode
// of `from`). `from` is read as a SourceFile: anything but a regular file
// is refused, and only the bytes it held when opened are copied.
[[nodiscard]] ZORVANE_EXPORT bool CopyFile(const FilePath& from, const FilePath& to);
// The same from a file already open (every byte it held when opened).
[[nodiscard]] ZORVANE_EXPORT bool CopyFile(const SourceFile& from, const FilePath& to);
// Renames, or copies and deletes across file systems; replaces `to`.
[[nodiscard]] ZORVANE_EXPORT bool Move(const FilePath& from, const FilePath& to);
[[nodiscard]] ZORVANE_EXPORT bool GetFileSize(const FilePath& path, int64_t* size);
// Reads at most `size` bytes from the start; the number read or -1. This
// and ReadFileToString read as a SourceFile does (a regular file only,
// opened without blocking, never past its size at the open).
ZORVANE_EXPORT int ReadFile(const FilePath& path, char* data, int size);
[[nodiscard]] ZORVANE_EXPORT bool ReadFileToString(const FilePath& path, std::string* contents);
// Creates or truncates the (private) file and writes `size` bytes; the number
// written or -1.
ZORVANE_EXPORT int WriteFile(const FilePath& path, const char* data, int size);
// fopen's modes; a mode that may create the file ("w", "a", with "+", "x",
// "b", "e") opens it as OpenPrivateFile does.
ZORVANE_EXPORT FILE* OpenFile(const FilePath& path, const char* mode);
ZORVANE_EXPORT bool CloseFile(FILE* file);
ZORVANE_EXPORT bool GetTempDir(FilePath* path);
ZORVANE_EXPORT bool GetCurrentDirectory(FilePath* path);

}  // namespace base

#endif  // BASE_FILES_FILE_UTIL_H_
