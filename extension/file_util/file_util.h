#ifndef EXTENSION_FILE_UTIL_FILE_UTIL_H_
#define EXTENSION_FILE_UTIL_FILE_UTIL_H_

#include <cstdint>
#include <cstdio>
#include <string>

// File helpers on UTF-8 paths. They keep no state and may run on any thread.
namespace nbase {

// True when the path exists and is a folder (is_directory) or exists and is
// not a folder (!is_directory).
bool FilePathIsExist(const std::string& path, bool is_directory);
// Creates the folder and every missing parent; true when it exists afterwards.
[[nodiscard]] bool CreateDirectory(const std::string& path);
// Reads at most size bytes from the start; the number read, or -1.
int ReadFile(const std::string& path, void* buffer, int size);
[[nodiscard]] bool ReadFileToString(const std::string& path, std::string& data);
// Creates or truncates the file and writes data; the number written, or -1.
int WriteFile(const std::string& path, const std::string& data);
[[nodiscard]] bool CopyFile(const std::string& from, const std::string& to);
// Renames or moves, replacing `to`.
[[nodiscard]] bool MoveFile(const std::string& from, const std::string& to);
// Deletes a file; a folder goes with everything in it.
bool DeleteFile(const std::string& path);
// Size in bytes; 0 when it cannot be read.
int64_t GetFileSize(const std::string& path);
FILE* OpenFile(const std::string& path, const char* mode);
bool CloseFile(FILE* file);
// MD5 of the file's bytes as 32 lower-case hexadecimal digits; md5 is left
// unchanged when the file cannot be opened.
void CalculateFileMd5(const std::string& path, std::string& md5);

}  // namespace nbase

namespace base {
namespace extension {

// Empties path when it is a regular file of at least `size` bytes.
void ClearFile(const std::string& path, int64_t size);

}  // namespace extension
}  // namespace base

#endif  // EXTENSION_FILE_UTIL_FILE_UTIL_H_
