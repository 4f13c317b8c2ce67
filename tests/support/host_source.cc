/*
 * Creates the requested kind of path and removes it when the object ends. A link's target sits
 * beside it with `.target` appended, so the destructor can clean up without remembering the kind.
 */
#include "support/host_source.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

namespace testing_support {

HostSource::HostSource(HostSourceKind kind, const std::string& dir, const std::string& name,
                       const std::string& content)
    : path_(dir + "/" + name) {
  switch (kind) {
    case HostSourceKind::kRegular:
      // The temporary stream closes at the end of the statement, so the content is written out
      // before the constructor returns.
      std::ofstream(path_, std::ios::binary) << content;
      break;
    case HostSourceKind::kLinkToRegular:
      std::ofstream(path_ + ".target", std::ios::binary) << content;
      std::filesystem::create_symlink(path_ + ".target", path_);
      break;
    case HostSourceKind::kFifo:
      (void)mkfifo(path_.c_str(), 0600);
      break;
    case HostSourceKind::kFifoWithWriter:
      (void)mkfifo(path_.c_str(), 0600);
      // Read and write: the open does not wait for a reader, and the FIFO has
      // a writer that never writes for as long as it stays open.
      writer_ = open(path_.c_str(), O_RDWR | O_CLOEXEC);
      break;
    case HostSourceKind::kDevZero:
      // Replaces the path built from `dir` and `name`; the destructor recognises the device by
      // this value and leaves it alone.
      path_ = "/dev/zero";
      break;
    case HostSourceKind::kFolder:
      std::filesystem::create_directory(path_);
      break;
    case HostSourceKind::kLinkToFolder:
      std::filesystem::create_directory(path_ + ".target");
      std::filesystem::create_directory_symlink(path_ + ".target", path_);
      break;
    case HostSourceKind::kMissing:
      break;
  }
}

HostSource::~HostSource() {
  if (writer_ >= 0)
    close(writer_);
  if (path_ == "/dev/zero")
    return;
  std::error_code ignored;
  // remove_all does not follow links, so the link and its target each need a call. A path that
  // does not exist is no error.
  std::filesystem::remove_all(path_, ignored);
  std::filesystem::remove_all(path_ + ".target", ignored);
}

}  // namespace testing_support
