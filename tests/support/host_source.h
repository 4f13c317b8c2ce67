// What a host may name where the libraries expect a file to read: a regular
// file, or something that only looks like a path to one (a FIFO nobody
// writes, a FIFO a writer holds open and never writes, a device that never
// ends, a folder or a link to one, nothing at all). A table of them, for tests that hold every
// road reading a host's file to one rule.
#ifndef TESTS_SUPPORT_HOST_SOURCE_H_
#define TESTS_SUPPORT_HOST_SOURCE_H_

#include <string>

namespace testing_support {

enum class HostSourceKind {
  kRegular,
  kLinkToRegular,
  kFifo,
  kFifoWithWriter,
  kDevZero,
  kFolder,
  kLinkToFolder,
  kMissing
};

struct HostSourceRow {
  const char* what;
  HostSourceKind kind;
  bool regular;  // a regular file (through a link or not) that reads whole
};

inline constexpr HostSourceRow kHostSources[] = {
    {"regular file", HostSourceKind::kRegular, true},
    {"link to a regular file", HostSourceKind::kLinkToRegular, true},
    {"FIFO without a writer", HostSourceKind::kFifo, false},
    {"FIFO with a writer that keeps it open", HostSourceKind::kFifoWithWriter, false},
    {"/dev/zero", HostSourceKind::kDevZero, false},
    {"folder", HostSourceKind::kFolder, false},
    {"link to a folder", HostSourceKind::kLinkToFolder, false},
    {"missing file", HostSourceKind::kMissing, false},
};

// One such source, made in `dir` under `name` (the regular kinds hold
// `content`); what it made goes with the object. A FIFO's writer keeps its
// end open until then.
class HostSource {
 public:
  HostSource(HostSourceKind kind, const std::string& dir, const std::string& name, const std::string& content);
  ~HostSource();
  HostSource(const HostSource&) = delete;
  HostSource& operator=(const HostSource&) = delete;

  const std::string& path() const { return path_; }

 private:
  std::string path_;
  int writer_ = -1;
};

}  // namespace testing_support

#endif  // TESTS_SUPPORT_HOST_SOURCE_H_
