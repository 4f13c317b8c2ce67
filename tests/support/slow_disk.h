// A slow disk for the files a test names: the process's file syncs (fsync and
// fdatasync, the library's own and SQLite's) of those files take as long as
// the test says, as on a disk that takes seconds to sync, or wait until the
// test lets them go. Only the program that links this file gets it: it
// defines both functions, which take the place of the C library's (found
// again through the dynamic linker) for every library of the process. Files
// are told apart by the path their descriptor has (/proc/self/fd).
#ifndef TESTS_SUPPORT_SLOW_DISK_H_
#define TESTS_SUPPORT_SLOW_DISK_H_

#include <chrono>
#include <string>

namespace testing_support {

// Which files a rule slows.
enum class SyncedFile {
  // The log's staging file (the log's path and ".yub_mmap").
  kLogStaging,
  // The message history ("msg.db") and its journal.
  kHistory,
};

class SlowDisk {
 public:
  // From now on each sync of such files first waits `delay` (zero: none);
  // a sync under way keeps the delay it began with.
  static void SetDelay(SyncedFile file, std::chrono::milliseconds delay);
  // From now on each sync of such files waits until Release (or Reset).
  static void Block(SyncedFile file);
  static void Release(SyncedFile file);
  // Every file syncs at once again; blocked syncs go on; counts restart.
  static void Reset();

  // Syncs of such files that began since the last Reset, and those that have
  // ended.
  static long Began(SyncedFile file);
  static long Ended(SyncedFile file);
};

// Slows the syncs of `file` for as long as it lives; Reset as it goes.
class ScopedSlowDisk {
 public:
  ScopedSlowDisk() { SlowDisk::Reset(); }
  ~ScopedSlowDisk() { SlowDisk::Reset(); }
  ScopedSlowDisk(const ScopedSlowDisk&) = delete;
  ScopedSlowDisk& operator=(const ScopedSlowDisk&) = delete;
};

}  // namespace testing_support

#endif  // TESTS_SUPPORT_SLOW_DISK_H_
