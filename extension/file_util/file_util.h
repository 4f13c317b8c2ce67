#ifndef EXTENSION_FILE_UTIL_FILE_UTIL_H_
#define EXTENSION_FILE_UTIL_FILE_UTIL_H_

#include <cstdint>
#include <cstdio>
#include <functional>
#include <string>

#include "zorvane_export.h"

namespace base {
class SourceFile;
}

// File helpers on UTF-8 paths. They keep no state and may run on any thread.
namespace nbase {

// True when the path exists and is a folder (is_directory) or exists and is
// not a folder (!is_directory).
ZORVANE_EXPORT bool FilePathIsExist(const std::string& path, bool is_directory);
// Creates the folder and every missing parent; true when it exists afterwards.
[[nodiscard]] ZORVANE_EXPORT bool CreateDirectory(const std::string& path);
// Reads at most size bytes from the start; the number read, or -1.
ZORVANE_EXPORT int ReadFile(const std::string& path, void* buffer, int size);
[[nodiscard]] ZORVANE_EXPORT bool ReadFileToString(const std::string& path, std::string& data);
// Creates or truncates the file and writes data; the number written, or -1.
ZORVANE_EXPORT int WriteFile(const std::string& path, const std::string& data);
[[nodiscard]] ZORVANE_EXPORT bool CopyFile(const std::string& from, const std::string& to);
// Renames or moves, replacing `to`.
[[nodiscard]] ZORVANE_EXPORT bool MoveFile(const std::string& from, const std::string& to);
// Deletes a file; a folder goes with everything in it.
ZORVANE_EXPORT bool DeleteFile(const std::string& path);
// Size in bytes; 0 when it cannot be read.
ZORVANE_EXPORT int64_t GetFileSize(const std::string& path);
ZORVANE_EXPORT FILE* OpenFile(const std::string& path, const char* mode);
ZORVANE_EXPORT bool CloseFile(FILE* file);
// MD5 of the file's bytes as 32 lower-case hexadecimal digits; md5 is left
// unchanged when the file cannot be read (it is opened and read as a
// base::SourceFile: a regular file only, never past its size at the open).
ZORVANE_EXPORT void CalculateFileMd5(const std::string& path, std::string& md5);
// The same of a file already open, read a piece at a time. `stop`, when
// given, is asked before each piece and ends the reading when it says so.
// False (md5 unchanged) when the reading failed or was stopped.
[[nodiscard]] ZORVANE_EXPORT bool CalculateFileMd5(const base::SourceFile& file, std::string& md5,
                                                   const std::function<bool()>& stop = nullptr);

}  // namespace nbase

namespace base {
namespace extension {

// Empties path when it is a regular file of at least `size` bytes.
ZORVANE_EXPORT void ClearFile(const std::string& path, int64_t size);

}  // namespace extension
}  // namespace base

#endif  // EXTENSION_FILE_UTIL_FILE_UTIL_H_
