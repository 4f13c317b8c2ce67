#include "base/files/file_util.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>

#include "base/files/source_file.h"

namespace base {

namespace {

bool WriteAll(int fd, const char* data, size_t size) {
  while (size > 0) {
    const ssize_t n = write(fd, data, size);
    if (n < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    data += n;
    size -= static_cast<size_t>(n);
  }
  return true;
}

bool DeleteRecursively(const std::string& path) {
  struct stat st;
  if (lstat(path.c_str(), &st) != 0) return errno == ENOENT;
  if (!S_ISDIR(st.st_mode)) return unlink(path.c_str()) == 0;
  DIR* dir = opendir(path.c_str());
  if (!dir) return false;
  bool ok = true;
  while (struct dirent* entry = readdir(dir)) {
    const std::string name = entry->d_name;
    if (name == "." || name == "..") continue;
    ok &= DeleteRecursively(path + "/" + name);
  }
  closedir(dir);
  return rmdir(path.c_str()) == 0 && ok;
}

// open(2) flags of an fopen mode that may create the file; 0 for one that
// only opens ("r", "r+") or is not a mode.
int CreatingFlagsOf(const char* mode) {
  int flags;
  switch (mode[0]) {
    case 'w':
      flags = O_CREAT | O_TRUNC;
      break;
    case 'a':
      flags = O_CREAT | O_APPEND;
      break;
    default:
      return 0;
  }
  flags |= strchr(mode, '+') ? O_RDWR : O_WRONLY;
  if (strchr(mode, 'x')) flags |= O_EXCL;
  return flags;
}

}  // namespace

int OpenPrivateFile(const FilePath& path, int flags) {
  if (path.empty()) {
    errno = ENOENT;
    return -1;
  }
  int fd;
  do {
    fd = open(path.value().c_str(), flags | O_CLOEXEC, kPrivateFileMode);
  } while (fd < 0 && errno == EINTR);
  // The umask only narrows the mode given at creation, and a file that was
  // already there keeps its own: both are set outright. (A file of someone
  // else's that may be written but not changed keeps its mode.)
  if (fd >= 0 && (flags & O_CREAT)) (void)fchmod(fd, kPrivateFileMode);
  return fd;
}

bool PathExists(const FilePath& path) {
  return !path.empty() && access(path.value().c_str(), F_OK) == 0;
}

bool DirectoryExists(const FilePath& path) {
  struct stat st;
  return !path.empty() && stat(path.value().c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

bool CreateDirectory(const FilePath& path) {
  if (path.empty()) return false;
  if (DirectoryExists(path)) return true;
  const FilePath parent = path.DirName();
  if (parent != path && !DirectoryExists(parent) && !CreateDirectory(parent)) return false;
  if (mkdir(path.value().c_str(), kPrivateFolderMode) == 0) {
    // The umask may have narrowed it.
    (void)chmod(path.value().c_str(), kPrivateFolderMode);
    return true;
  }
  // Another thread or process may have made it meanwhile.
  return DirectoryExists(path);
}

bool DeleteFile(const FilePath& path, bool recursive) {
  if (path.empty()) return false;
  const std::string& p = path.value();
  struct stat st;
  if (lstat(p.c_str(), &st) != 0) return errno == ENOENT;
  if (!S_ISDIR(st.st_mode)) return unlink(p.c_str()) == 0;
  if (!recursive) return rmdir(p.c_str()) == 0;
  return DeleteRecursively(p);
}

bool CopyFile(const FilePath& from, const FilePath& to) {
  // The source may be a host's file: read as SourceFile reads one.
  const std::unique_ptr<SourceFile> in = SourceFile::Open(from);
  return in && CopyFile(*in, to);
}

bool CopyFile(const SourceFile& from, const FilePath& to) {
  const int out = OpenPrivateFile(to, O_WRONLY | O_CREAT | O_TRUNC);
  if (out < 0) return false;
  bool ok = from.ReadPieces(32768, [out](const char* data, size_t size) { return WriteAll(out, data, size); });
  if (close(out) != 0) ok = false;
  // A part of the file under its name would pass for the whole (an
  // attachment's copy is reused by the next send of the same content).
  if (!ok) (void)unlink(to.value().c_str());
  return ok;
}

bool Move(const FilePath& from, const FilePath& to) {
  if (from.empty() || to.empty()) return false;
  if (rename(from.value().c_str(), to.value().c_str()) == 0) return true;
  if (errno != EXDEV || DirectoryExists(from)) return false;
  return CopyFile(from, to) && DeleteFile(from, false);
}

bool GetFileSize(const FilePath& path, int64_t* size) {
  struct stat st;
  if (path.empty() || stat(path.value().c_str(), &st) != 0) return false;
  *size = static_cast<int64_t>(st.st_size);
  return true;
}

int ReadFile(const FilePath& path, char* data, int size) {
  if (size < 0) return -1;
  const std::unique_ptr<SourceFile> file = SourceFile::Open(path);
  return file ? static_cast<int>(file->ReadAt(0, data, size)) : -1;
}

bool ReadFileToString(const FilePath& path, std::string* contents) {
  if (contents) contents->clear();
  const std::unique_ptr<SourceFile> file = SourceFile::Open(path);
  std::string ignored;
  return file && file->ReadAll(contents ? contents : &ignored);
}

int WriteFile(const FilePath& path, const char* data, int size) {
  if (size < 0) return -1;
  const int fd = OpenPrivateFile(path, O_WRONLY | O_CREAT | O_TRUNC);
  if (fd < 0) return -1;
  const bool ok = WriteAll(fd, data, static_cast<size_t>(size));
  if (close(fd) != 0 || !ok) return -1;
  return size;
}

FILE* OpenFile(const FilePath& path, const char* mode) {
  if (path.empty() || !mode) return nullptr;
  if (const int flags = CreatingFlagsOf(mode)) {
    const int fd = OpenPrivateFile(path, flags);
    if (fd < 0) return nullptr;
    FILE* file = fdopen(fd, mode);
    if (!file) close(fd);
    return file;
  }
  FILE* file;
  do {
    file = fopen(path.value().c_str(), mode);
  } while (!file && errno == EINTR);
  return file;
}

bool CloseFile(FILE* file) {
  if (!file) return true;
  return fclose(file) == 0;
}

bool GetTempDir(FilePath* path) {
  const char* tmp = getenv("TMPDIR");
  *path = FilePath(tmp && *tmp ? tmp : "/tmp");
  return true;
}

bool GetCurrentDirectory(FilePath* path) {
  char buffer[PATH_MAX];
  if (!getcwd(buffer, sizeof(buffer))) return false;
  *path = FilePath(buffer);
  return true;
}

}  // namespace base
