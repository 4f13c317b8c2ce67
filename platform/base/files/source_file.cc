#include "base/files/source_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <vector>

namespace base {

namespace {

// A file so large that it cannot be held is refused as unreadable by
// ReadAll, never cut short.
bool FitsInString(int64_t size) {
  return static_cast<uint64_t>(size) <= std::string().max_size();
}

}  // namespace

std::unique_ptr<SourceFile> SourceFile::Open(const FilePath& path, Refusal* why) {
  Refusal refusal = Refusal::kNone;
  std::unique_ptr<SourceFile> file;
  if (path.empty()) {
    refusal = Refusal::kMissing;
  } else {
    int fd;
    do {
      // O_NONBLOCK: an open(2) of a FIFO without a writer returns at once
      // instead of waiting for one; a regular file reads the same either way.
      fd = open(path.value().c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    } while (fd < 0 && errno == EINTR);
    struct stat st;
    if (fd < 0) {
      refusal = errno == ENOENT || errno == ENOTDIR ? Refusal::kMissing : Refusal::kUnreadable;
    } else if (fstat(fd, &st) != 0) {
      refusal = Refusal::kUnreadable;
    } else if (!S_ISREG(st.st_mode)) {
      refusal = Refusal::kNotRegular;
    } else {
      file.reset(new SourceFile(fd, static_cast<int64_t>(st.st_size)));
      fd = -1;
    }
    if (fd >= 0) close(fd);
  }
  if (why) *why = refusal;
  return file;
}

SourceFile::SourceFile(int fd, int64_t size) : fd_(fd), size_(size) {}

SourceFile::~SourceFile() { close(fd_); }

int64_t SourceFile::ReadAt(int64_t offset, char* data, int64_t count) const {
  if (offset < 0 || count < 0) return -1;
  if (offset >= size_) return 0;
  if (count > size_ - offset) count = size_ - offset;
  int64_t total = 0;
  while (total < count) {
    const ssize_t n = pread(fd_, data + total, static_cast<size_t>(count - total), static_cast<off_t>(offset + total));
    if (n < 0 && errno == EINTR) continue;
    // The end before the measured size: the file shrank, and the bytes
    // counted on will never come.
    if (n <= 0) return -1;
    total += n;
  }
  return total;
}

bool SourceFile::ReadPieces(size_t piece, const std::function<bool(const char*, size_t)>& take) const {
  if (piece == 0) return false;
  std::vector<char> buffer(static_cast<size_t>(size_ < static_cast<int64_t>(piece) ? size_ : piece));
  for (int64_t offset = 0; offset < size_;) {
    const int64_t n = ReadAt(offset, buffer.data(), static_cast<int64_t>(buffer.size()));
    if (n <= 0 || !take(buffer.data(), static_cast<size_t>(n))) return false;
    offset += n;
  }
  return true;
}

bool SourceFile::ReadAll(std::string* contents) const {
  contents->clear();
  if (!FitsInString(size_)) return false;
  contents->resize(static_cast<size_t>(size_));
  if (size_ > 0 && ReadAt(0, &(*contents)[0], size_) != size_) {
    contents->clear();
    return false;
  }
  return true;
}

}  // namespace base
