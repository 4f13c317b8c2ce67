#include "base/files/regular_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>

#include "base/files/file_util.h"

namespace base {

namespace {

bool LstatRegular(const FilePath& path, struct stat* st) {
  return !path.empty() && lstat(path.value().c_str(), st) == 0 && S_ISREG(st->st_mode);
}

FILE* StreamOf(int fd, const char* mode) {
  if (fd < 0) return nullptr;
  FILE* file = fdopen(fd, mode);
  if (!file) close(fd);
  return file;
}

}  // namespace

FILE* CreateNewRegularFile(const FilePath& path, bool read_too) {
  if (path.empty()) return nullptr;
  struct stat st;
  if (lstat(path.value().c_str(), &st) == 0) {
    if (S_ISDIR(st.st_mode) || unlink(path.value().c_str()) != 0) return nullptr;
  }
  // O_EXCL never opens what is there, and refuses a link even to nowhere:
  // a name planted again after the unlink fails the creation.
  const int flags = (read_too ? O_RDWR : O_WRONLY) | O_CREAT | O_EXCL | O_NOFOLLOW;
  return StreamOf(OpenPrivateFile(path, flags), read_too ? "w+b" : "wb");
}

FILE* OpenRegularFile(const FilePath& path, bool write) {
  if (path.empty()) return nullptr;
  int fd;
  do {
    // O_NONBLOCK: a planted pipe must not hold the thread in open(2).
    fd = open(path.value().c_str(), (write ? O_RDWR : O_RDONLY) | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
  } while (fd < 0 && errno == EINTR);
  struct stat st;
  if (fd >= 0 && (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) ||
                  fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) & ~O_NONBLOCK) != 0)) {
    close(fd);
    return nullptr;
  }
  return StreamOf(fd, write ? "rb+" : "rb");
}

bool GetRegularFileSize(const FilePath& path, int64_t* size) {
  struct stat st;
  if (!LstatRegular(path, &st)) return false;
  *size = static_cast<int64_t>(st.st_size);
  return true;
}

RegularFileId RegularFileIdOf(FILE* file) {
  RegularFileId id;
  struct stat st;
  if (file && fstat(fileno(file), &st) == 0 && S_ISREG(st.st_mode)) {
    id.device = st.st_dev;
    id.inode = st.st_ino;
    id.valid = true;
  }
  return id;
}

bool WriteNewRegularFile(const FilePath& path, const std::string& data) {
  FILE* file = CreateNewRegularFile(path, false);
  if (!file) return false;
  const bool written = fwrite(data.data(), 1, data.size(), file) == data.size();
  return CloseFile(file) && written;
}

bool MoveRegularFile(const FilePath& from, const FilePath& to, const RegularFileId& expected) {
  struct stat st;
  if (to.empty() || !LstatRegular(from, &st)) return false;
  if (expected.valid && (st.st_dev != expected.device || st.st_ino != expected.inode)) return false;
  return rename(from.value().c_str(), to.value().c_str()) == 0;
}

}  // namespace base
