#ifndef TESTS_SUPPORT_SMALL_DISK_H_
#define TESTS_SUPPORT_SMALL_DISK_H_

#include <cstdint>
#include <string>

namespace testing_support {

// A small file system of its own (memory-backed, `kib` KiB) mounted at
// `folder` (made when missing), so that a test can make a disk full with
// real writes; only where this process may mount one (CI runs as root).
// Unmounted when it goes.
class SmallDisk {
 public:
  SmallDisk(const std::string& folder, int64_t kib);
  ~SmallDisk();
  SmallDisk(const SmallDisk&) = delete;
  SmallDisk& operator=(const SmallDisk&) = delete;

  bool mounted() const { return mounted_; }
  // Takes every free block but `spare_pages` pages (with a file "filler").
  [[nodiscard]] bool FillLeaving(int spare_pages);

 private:
  std::string folder_;
  bool mounted_ = false;
};

}  // namespace testing_support

#endif  // TESTS_SUPPORT_SMALL_DISK_H_
