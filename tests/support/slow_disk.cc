/*
 * Defines fsync and fdatasync for the whole process and holds calls back by rules a test sets per
 * kind of file. Each call first passes through BeforeSync, which finds the kind from the
 * descriptor, waits out the delay and then any block, before the real function runs. The rules
 * share one Disk and one lock, and its condition variable wakes waiting syncs when Release or
 * Reset changes them. Began and Ended let a test tell a sync that is being held from one let
 * through.
 */
#include "support/slow_disk.h"

#include <dlfcn.h>
#include <unistd.h>

#include <cerrno>
#include <condition_variable>
#include <cstdint>
#include <cstdio>
#include <mutex>
#include <string>

namespace testing_support {
namespace {

constexpr int kFileKinds = 2;

struct Rule {
  std::chrono::milliseconds delay{0};
  bool blocked = false;
  long began = 0;
  // Counts waits that are over, not finished syncs: it rises before the real call, so began less
  // ended is the number held now.
  long ended = 0;
};

struct Disk {
  std::mutex lock;
  std::condition_variable changed;
  // Raised by Reset: syncs that wait then go on at once.
  uint64_t generation = 0;
  Rule rules[kFileKinds];
};

// Never destroyed: a library thread may sync while the process exits.
Disk& TheDisk() {
  static Disk* const disk = new Disk;
  return *disk;
}

int Index(SyncedFile file) { return file == SyncedFile::kLogStaging ? 0 : 1; }

bool EndsWith(const std::string& text, const std::string& end) {
  return text.size() >= end.size() && text.compare(text.size() - end.size(), end.size(), end) == 0;
}

// The kind of file open at `fd`, or -1 for one no rule is about.
int KindOf(int fd) {
  char link[64];
  std::snprintf(link, sizeof(link), "/proc/self/fd/%d", fd);
  char target[4096];
  const ssize_t length = readlink(link, target, sizeof(target));
  // A result that fills the buffer may have been cut short, so its ending cannot be matched.
  if (length <= 0 || static_cast<size_t>(length) >= sizeof(target))
    return -1;
  const std::string path(target, static_cast<size_t>(length));
  if (EndsWith(path, ".yub_mmap"))
    return Index(SyncedFile::kLogStaging);
  const std::string name = path.substr(path.rfind('/') + 1);
  // The prefix test takes in companions such as "msg.db-wal", while "msg.dbx" matches neither.
  if (name == "msg.db" || name.rfind("msg.db-", 0) == 0)
    return Index(SyncedFile::kHistory);
  return -1;
}

// Runs before each sync: waits as the rule of its file says.
void BeforeSync(int fd) {
  // The readlink in KindOf may set errno, which the caller of fsync would otherwise see changed.
  const int saved_errno = errno;
  const int kind = KindOf(fd);
  errno = saved_errno;
  if (kind < 0)
    return;
  Disk& disk = TheDisk();
  std::unique_lock<std::mutex> hold(disk.lock);
  const uint64_t generation = disk.generation;
  Rule& rule = disk.rules[kind];
  ++rule.began;
  const auto until = std::chrono::steady_clock::now() + rule.delay;
  auto reset = [&] { return disk.generation != generation; };
  // The deadline is fixed on entry, so a later SetDelay does not touch a sync already waiting;
  // only Reset cuts the delay short.
  disk.changed.wait_until(hold, until, reset);
  disk.changed.wait(hold, [&] { return !rule.blocked || reset(); });
  // Reset zeroed the counters, so a sync begun before it must not count, or ended could be 1 with
  // began at 0.
  if (!reset())
    ++rule.ended;
}

using SyncFunction = int (*)(int);

// RTLD_NEXT searches past the object making the call; a plain lookup could find the wrappers below
// and recurse for ever.
SyncFunction Next(const char* name) { return reinterpret_cast<SyncFunction>(dlsym(RTLD_NEXT, name)); }

}  // namespace

void SlowDisk::SetDelay(SyncedFile file, std::chrono::milliseconds delay) {
  Disk& disk = TheDisk();
  std::lock_guard<std::mutex> hold(disk.lock);
  disk.rules[Index(file)].delay = delay;
}

void SlowDisk::Block(SyncedFile file) {
  Disk& disk = TheDisk();
  std::lock_guard<std::mutex> hold(disk.lock);
  disk.rules[Index(file)].blocked = true;
}

void SlowDisk::Release(SyncedFile file) {
  Disk& disk = TheDisk();
  {
    std::lock_guard<std::mutex> hold(disk.lock);
    disk.rules[Index(file)].blocked = false;
  }
  disk.changed.notify_all();
}

void SlowDisk::Reset() {
  Disk& disk = TheDisk();
  {
    std::lock_guard<std::mutex> hold(disk.lock);
    ++disk.generation;
    for (Rule& rule : disk.rules)
      rule = Rule();
  }
  disk.changed.notify_all();
}

long SlowDisk::Began(SyncedFile file) {
  Disk& disk = TheDisk();
  std::lock_guard<std::mutex> hold(disk.lock);
  return disk.rules[Index(file)].began;
}

long SlowDisk::Ended(SyncedFile file) {
  Disk& disk = TheDisk();
  std::lock_guard<std::mutex> hold(disk.lock);
  return disk.rules[Index(file)].ended;
}

}  // namespace testing_support

// The process's own: every library's calls come here first.
extern "C" int fsync(int fd) {
  static const testing_support::SyncFunction real = testing_support::Next("fsync");
  testing_support::BeforeSync(fd);
  return real ? real(fd) : 0;
}

extern "C" int fdatasync(int fd) {
  static const testing_support::SyncFunction real = testing_support::Next("fdatasync");
  testing_support::BeforeSync(fd);
  return real ? real(fd) : 0;
}
