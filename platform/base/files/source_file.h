#ifndef BASE_FILES_SOURCE_FILE_H_
#define BASE_FILES_SOURCE_FILE_H_

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "base/files/file_path.h"
#include "zorvane_export.h"

namespace base {

// A file the libraries read for their host: an upload's source, a history
// file to import, a log to send. The host names it, so it may be anything:
// a FIFO nobody writes (where open(2) waits for ever), a device that never
// ends (/dev/zero), a folder. It is opened once, without blocking, kept only
// while it is a regular file, and every byte is read through that one
// descriptor, up to the size it had when it was opened: bytes appended later
// are not read, and a file cut shorter meanwhile ends the read with an
// error instead of waiting for bytes that never come. A symbolic link at the
// path is followed, as the host's own tools would.
//
// Reads go by offset (pread), never through a shared position, so threads
// may read one open file at once. Closed when the object goes.
class ZORVANE_EXPORT SourceFile {
 public:
  // Why Open gave no file.
  enum class Refusal { kNone, kMissing, kNotRegular, kUnreadable };

  // The open file, or null (with `why`, when given, saying why).
  static std::unique_ptr<SourceFile> Open(const FilePath& path, Refusal* why = nullptr);

  ~SourceFile();
  SourceFile(const SourceFile&) = delete;
  SourceFile& operator=(const SourceFile&) = delete;

  // The size measured when the file was opened; no read goes past it.
  int64_t size() const { return size_; }

  // Up to `count` bytes from `offset` into `data`: the number read (0 at or
  // past size()); -1 when a read fails or the file ends before size().
  int64_t ReadAt(int64_t offset, char* data, int64_t count) const;
  // Every byte, in order, in pieces of at most `piece` bytes handed to
  // `take`; false when `take` says stop or a read fails as in ReadAt.
  [[nodiscard]] bool ReadPieces(size_t piece, const std::function<bool(const char*, size_t)>& take) const;
  // The whole file into `contents` (empty on failure).
  [[nodiscard]] bool ReadAll(std::string* contents) const;

 private:
  SourceFile(int fd, int64_t size);

  const int fd_;
  const int64_t size_;
};

}  // namespace base

#endif  // BASE_FILES_SOURCE_FILE_H_
