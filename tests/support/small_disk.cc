/*
 * Mounts a tmpfs of a set size on a folder and fills it with page-sized writes, so that later
 * writes meet a truly full disk.
 */
#include "support/small_disk.h"

#include <fcntl.h>
#include <sys/mount.h>
#include <unistd.h>

#include <filesystem>
#include <system_error>

namespace testing_support {

SmallDisk::SmallDisk(const std::string& folder, int64_t kib) : folder_(folder) {
  std::error_code ec;
  std::filesystem::create_directories(folder, ec);
  const std::string options = "size=" + std::to_string(kib) + "k,mode=0700";
  mounted_ = geteuid() == 0 &&
             mount("tmpfs", folder.c_str(), "tmpfs", MS_NOSUID | MS_NODEV, options.c_str()) == 0;
}

SmallDisk::~SmallDisk() {
  if (mounted_)
    umount2(folder_.c_str(), MNT_DETACH);
}

// Call this only when mounted() is true, or the filler grows on the disk that holds the folder.
bool SmallDisk::FillLeaving(int spare_pages) {
  const int fd = open((folder_ + "/filler").c_str(), O_WRONLY | O_CREAT, 0600);
  if (fd < 0)
    return false;
  const long page = sysconf(_SC_PAGESIZE);
  const std::string block(static_cast<size_t>(page), 'f');
  off_t size = 0;
  while (write(fd, block.data(), block.size()) == static_cast<ssize_t>(block.size()))
    size += page;
  // Ten pages written and two to spare cut the filler to eight; fewer pages written than asked to
  // spare returns false.
  const bool ok = size >= spare_pages * page && ftruncate(fd, size - spare_pages * page) == 0;
  close(fd);
  return ok;
}

}  // namespace testing_support
