#ifndef EXTENSION_FILE_UTIL_SCOPED_FILE_H_
#define EXTENSION_FILE_UTIL_SCOPED_FILE_H_

#include <cstdio>
#include <string>
#include <utility>

#include "extension/file_util/file_util.h"
#include "zorvane_export.h"

namespace nbase {

struct ZORVANE_EXPORT ScopedFileTraits {
  static FILE* InvalidValue() { return nullptr; }
  static void Free(FILE* file) { CloseFile(file); }
};

// Owns one C stream and closes it when destroyed or reset. Used by one
// thread at a time.
class ZORVANE_EXPORT ScopedFile {
 public:
  ScopedFile() = default;
  explicit ScopedFile(FILE* file) : file_(file) {}
  ScopedFile(const std::string& path, const char* mode) : file_(OpenFile(path, mode)) {}
  ~ScopedFile() { reset(); }
  ScopedFile(ScopedFile&& other) noexcept : file_(other.release()) {}
  ScopedFile& operator=(ScopedFile&& other) noexcept {
    if (this != &other) reset(other.release());
    return *this;
  }
  ScopedFile(const ScopedFile&) = delete;
  ScopedFile& operator=(const ScopedFile&) = delete;

  FILE* get() const { return file_; }
  bool is_valid() const { return file_ != ScopedFileTraits::InvalidValue(); }
  // Closes the held stream (if any) and holds `file` instead.
  void reset(FILE* file = ScopedFileTraits::InvalidValue()) {
    FILE* old = std::exchange(file_, file);
    if (old != ScopedFileTraits::InvalidValue() && old != file) ScopedFileTraits::Free(old);
  }
  // Gives up ownership without closing.
  [[nodiscard]] FILE* release() { return std::exchange(file_, ScopedFileTraits::InvalidValue()); }

 private:
  FILE* file_ = ScopedFileTraits::InvalidValue();
};

}  // namespace nbase

#endif  // EXTENSION_FILE_UTIL_SCOPED_FILE_H_
