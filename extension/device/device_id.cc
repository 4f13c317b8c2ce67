#include "extension/device/device_id.h"

#include <errno.h>
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <mutex>

#include "base/files/file_path.h"
#include "base/files/file_util.h"
#include "extension/device/device_db.h"
#include "extension/encrypt/uuid.h"
#include "extension/file_util/file_util.h"
#include "extension/file_util/path_util.h"

namespace base {
namespace extension {

namespace {

constexpr int kDeviceIdentifierType = 1;

// Held while the store is read and, when it has no identifier yet, written:
// processes that start together then agree on one identifier, the first
// one's. Without the lock file (an unwritable folder) the store is used
// unguarded, as a single process would.
class StoreLock {
 public:
  explicit StoreLock(const std::string& path)
      : fd_(base::OpenPrivateFile(base::FilePath(path), O_RDWR | O_CREAT)) {
    if (fd_ < 0) return;
    while (flock(fd_, LOCK_EX) != 0 && errno == EINTR) {
    }
  }
  ~StoreLock() {
    if (fd_ >= 0) close(fd_);  // closing releases the lock
  }
  StoreLock(const StoreLock&) = delete;
  StoreLock& operator=(const StoreLock&) = delete;

 private:
  const int fd_;
};

std::string LoadOrCreate() {
  const std::string folder = internal::GetDevDBFilePath();
  if (folder.empty() || !nbase::CreateDirectory(folder)) return std::string();
  StoreLock hold(folder + "fdev.db.lock");
  DeviceDB store;
  (void)store.Load(folder + "fdev.db");
  DeviceData data;
  data.type = kDeviceIdentifierType;
  if (store.QueryDeviceData(data)) return data.value;
  data.value = UUIDGenerate();
  // A failed write is logged by the store; the new identifier still serves
  // this process.
  (void)store.WriteDeviceData(data);
  return data.value;
}

}  // namespace

std::string GetDeviceUUID() {
  std::string platform_id = internal::GetDeviceUUID();
  if (!platform_id.empty()) return platform_id;
  return internal::LoadDeviceUUID();
}

namespace internal {

std::string GetDeviceUUID() { return std::string(); }

std::string LoadDeviceUUID() {
  static std::once_flag once;
  // Never destroyed: the library's threads may read it through the process's exit.
  static std::string& cached = *new std::string;
  std::call_once(once, [] { cached = LoadOrCreate(); });
  return cached;
}

std::string GetDevDBFilePath() {
  const std::string data_folder = GetSysLocalAppDataDir();
  if (data_folder.empty()) return std::string();
  return data_folder + "fenv/";
}

}  // namespace internal

}  // namespace extension
}  // namespace base
