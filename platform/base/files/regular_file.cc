#include "base/files/regular_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <mutex>
#include <utility>

#include "base/files/file_util.h"

namespace base {

namespace {

// Never destroyed: a library thread may still create a file while the
// process's exit handlers run.
std::mutex& HookLock() {
  static auto* lock = new std::mutex;
  return *lock;
}
RegularFileHook& Hook() {
  static auto* hook = new RegularFileHook;
  return *hook;
}
std::atomic<bool> hook_set{false};

void RunHook(RegularFileStep step, const FilePath& path) {
  if (!hook_set.load(std::memory_order_acquire)) return;
  RegularFileHook hook;
  {
    std::lock_guard<std::mutex> hold(HookLock());
    hook = Hook();
  }
  if (hook) hook(step, path);
}

// A regular file with no other name: a hard link planted at a name shares
// its file with the name it was made from, which a write would change too.
bool IsOwnRegular(const struct stat& st) { return S_ISREG(st.st_mode) && st.st_nlink == 1; }

bool IsFile(const struct stat& st, dev_t device, ino_t inode) {
  return st.st_dev == device && st.st_ino == inode;
}

bool LstatRegular(const FilePath& path, struct stat* st) {
  return !path.empty() && lstat(path.value().c_str(), st) == 0 && IsOwnRegular(*st);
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
  FILE* file = StreamOf(OpenPrivateFile(path, flags), read_too ? "w+b" : "wb");
  if (file) RunHook(RegularFileStep::kOpened, path);
  return file;
}

FILE* OpenRegularFile(const FilePath& path, bool write) {
  if (path.empty()) return nullptr;
  int fd;
  do {
    // O_NONBLOCK: a planted pipe must not hold the thread in open(2).
    fd = open(path.value().c_str(), (write ? O_RDWR : O_RDONLY) | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
  } while (fd < 0 && errno == EINTR);
  struct stat st;
  if (fd >= 0 && (fstat(fd, &st) != 0 || !IsOwnRegular(st) ||
                  fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) & ~O_NONBLOCK) != 0)) {
    close(fd);
    return nullptr;
  }
  FILE* file = StreamOf(fd, write ? "rb+" : "rb");
  if (file) RunHook(RegularFileStep::kOpened, path);
  return file;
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

int64_t RegularFileSizeOf(FILE* file) {
  struct stat st;
  if (!file || fstat(fileno(file), &st) != 0 || !S_ISREG(st.st_mode)) return -1;
  return static_cast<int64_t>(st.st_size);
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
  if (expected.valid && !IsFile(st, expected.device, expected.inode)) return false;
  RunHook(RegularFileStep::kMoving, from);
  if (rename(from.value().c_str(), to.value().c_str()) != 0) return false;
  // A rename takes whatever is at the name by then: an entry put there after
  // the check (a link) now stands at `to`, and must not stay as its file.
  struct stat moved;
  if (lstat(to.value().c_str(), &moved) != 0) return false;
  if (IsOwnRegular(moved) && IsFile(moved, st.st_dev, st.st_ino)) return true;
  if (!S_ISDIR(moved.st_mode)) (void)unlink(to.value().c_str());
  return false;
}

void SetRegularFileHookForTesting(RegularFileHook hook) {
  std::lock_guard<std::mutex> hold(HookLock());
  hook_set.store(static_cast<bool>(hook), std::memory_order_release);
  Hook() = std::move(hook);
}

}  // namespace base
