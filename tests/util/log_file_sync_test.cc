// The staging file is synced off the writers' path: a slow disk never holds
// up a thread that logs, and the log objects' end waits for the syncer
// without touching a closed descriptor.
#include <dirent.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "extension/file_util/file_util.h"
#include "extension/log/log_file.h"
#include "support/scoped_temp_dir.h"

namespace {

using testing_support::ScopedTempDir;
using Util = nbase::LogFile::OSFileSysUtil;

// Only a bound for what must come; nothing here waits to see that something
// did not happen.
constexpr auto kDeadline = std::chrono::seconds(20);

std::string ReadAll(const std::string& path) {
  std::string text;
  if (!nbase::ReadFileToString(path, text)) return std::string();
  return text;
}

// The sync installed for these tests. A call from a thread that logs is
// counted and let through at once, so a log that syncs on its writers fails
// the test instead of hanging it; any other call (the syncer's) is held until
// the test opens the gate. Each call checks, when it starts and again once
// let go, that its descriptor still refers to the staging file.
struct SyncGate {
  std::mutex mutex;
  std::condition_variable changed;
  bool open = false;
  int begun = 0;
  int ended = 0;
  int on_logging_threads = 0;
  int not_the_staging_file = 0;
  int failed = 0;
  int held_fd = -1;
  dev_t device = 0;
  ino_t inode = 0;
  std::set<std::thread::id> logging_threads;

  void Reset(const std::string& staging_path) {
    std::lock_guard<std::mutex> hold(mutex);
    struct stat info {};
    EXPECT_EQ(stat(staging_path.c_str(), &info), 0);
    device = info.st_dev;
    inode = info.st_ino;
    open = false;
    begun = ended = on_logging_threads = not_the_staging_file = failed = 0;
    held_fd = -1;
    logging_threads.clear();
  }
  bool IsStagingFile(int fd) const {
    struct stat info {};
    return fstat(fd, &info) == 0 && IsStagingFile(info);
  }
  bool IsStagingFile(const struct stat& info) const { return info.st_dev == device && info.st_ino == inode; }
  void LogsFromThisThread() {
    std::lock_guard<std::mutex> hold(mutex);
    logging_threads.insert(std::this_thread::get_id());
  }
  void Open() {
    std::lock_guard<std::mutex> hold(mutex);
    open = true;
    changed.notify_all();
  }
  bool WaitFor(const std::function<bool()>& done) {
    std::unique_lock<std::mutex> lock(mutex);
    return changed.wait_for(lock, kDeadline, done);
  }
};

SyncGate& Gate() {
  static SyncGate* const gate = new SyncGate;  // the syncer may still be in it at exit
  return *gate;
}

bool GatedSync(int fd) {
  SyncGate& gate = Gate();
  std::unique_lock<std::mutex> lock(gate.mutex);
  ++gate.begun;
  if (!gate.IsStagingFile(fd)) ++gate.not_the_staging_file;
  if (gate.logging_threads.count(std::this_thread::get_id()) == 0) {
    gate.held_fd = fd;
    gate.changed.notify_all();
    gate.changed.wait(lock, [&gate] { return gate.open; });
    if (!gate.IsStagingFile(fd)) ++gate.not_the_staging_file;
  } else {
    ++gate.on_logging_threads;
  }
  lock.unlock();
  const bool ok = fsync(fd) == 0;
  lock.lock();
  if (!ok) ++gate.failed;
  ++gate.ended;
  gate.changed.notify_all();
  return ok;
}

// Descriptors of this process open on the staging file. Each is looked at
// through its /proc entry, by name: the log's threads open and close
// descriptors meanwhile, and a call on the descriptor itself (fstat) would
// race with them, while the kernel resolves the entry whole or not at all.
std::set<int> StagingDescriptors() {
  std::set<int> found;
  DIR* dir = opendir("/proc/self/fd");
  if (!dir) return found;
  while (dirent* entry = readdir(dir)) {
    if (entry->d_name[0] == '.') continue;
    const int fd = atoi(entry->d_name);
    if (fd == dirfd(dir)) continue;
    struct stat info {};
    const std::string path = std::string("/proc/self/fd/") + entry->d_name;
    if (stat(path.c_str(), &info) == 0 && Gate().IsStagingFile(info)) found.insert(fd);
  }
  closedir(dir);
  return found;
}

bool WaitUntil(const std::function<bool()>& done) {
  const auto end = std::chrono::steady_clock::now() + kDeadline;
  while (!done()) {
    if (std::chrono::steady_clock::now() > end) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  return true;
}

// Every line of text, which must be made of "<source> line <n>\r\n" lines
// only: the numbers each source wrote, in the order the log holds them.
std::map<std::string, std::vector<int>> LinesBySource(const std::string& text, bool& well_formed) {
  std::map<std::string, std::vector<int>> lines;
  well_formed = true;
  size_t start = 0;
  while (start < text.size()) {
    const size_t end = text.find("\r\n", start);
    const size_t mark = text.find(" line ", start);
    if (end == std::string::npos || mark == std::string::npos || mark > end) {
      well_formed = false;
      break;
    }
    lines[text.substr(start, mark - start)].push_back(atoi(text.c_str() + mark + 6));
    start = end + 2;
  }
  return lines;
}

std::vector<int> Count(int n) {
  std::vector<int> numbers;
  for (int i = 0; i < n; ++i) numbers.push_back(i);
  return numbers;
}

// Lets a held sync go and takes the installed sync away when a case ends,
// also one cut short by a failed assertion.
struct GateOpener {
  ~GateOpener() { Gate().Open(); }
};
struct SyncInstalled {
  SyncInstalled() { Util::SetSyncFunctionForTesting(&GatedSync); }
  ~SyncInstalled() { Util::SetSyncFunctionForTesting(nullptr); }
};

// Writers overflow the staging file many times while its first sync is held;
// then the log ends (closed, or destroyed as the at-exit manager does) while
// that sync is still held.
TEST(LogFileSync, WritersAndTheEndNeverWaitForAHeldSync) {
  enum class Ending { kClose, kDestroy };
  for (const Ending ending : {Ending::kClose, Ending::kDestroy}) {
    SCOPED_TRACE(ending == Ending::kClose ? "Close" : "destruction");
    ScopedTempDir temp;
    const std::string log_path = temp.Append("sync.log");
    SyncInstalled installed;
    std::unique_ptr<nbase::LogFile> log(new nbase::LogFile);
    GateOpener opener;
    constexpr int kStagingLength = 4096;
    ASSERT_TRUE(log->Init(log_path, 0, kStagingLength));
    const std::string staging_path = log->GetMMapFilePath();
    SyncGate& gate = Gate();
    gate.Reset(staging_path);
    gate.LogsFromThisThread();

    // The first overflow asks for the first sync, which the gate holds.
    int main_lines = 0;
    while (ReadAll(log_path).empty() && main_lines < 10 * kStagingLength)
      log->WriteLog("main line " + std::to_string(main_lines++) + "\r\n");
    ASSERT_TRUE(gate.WaitFor([&gate] { return gate.begun > 0; }));
    ASSERT_EQ(gate.on_logging_threads, 0) << "the writer synced the staging file itself";

    constexpr int kWriters = 4, kLines = 2000;  // about 40 overflows
    std::vector<std::thread> writers;
    for (int t = 0; t < kWriters; ++t) {
      writers.emplace_back([&log, &gate, t] {
        gate.LogsFromThisThread();
        for (int i = 0; i < kLines; ++i) log->WriteLog("writer" + std::to_string(t) + " line " + std::to_string(i) + "\r\n");
      });
    }
    for (std::thread& writer : writers) writer.join();
    log->Flush();
    {
      std::lock_guard<std::mutex> hold(gate.mutex);
      EXPECT_FALSE(gate.open);
      // One sync held, and the many asked meanwhile wait as one.
      EXPECT_EQ(gate.begun, 1);
      EXPECT_EQ(gate.ended, 0);
      EXPECT_EQ(gate.on_logging_threads, 0);
    }
    // Emptied at once all the same.
    EXPECT_EQ(ReadAll(staging_path), std::string(kStagingLength, '\0'));
    bool well_formed = false;
    auto lines = LinesBySource(ReadAll(log_path), well_formed);
    EXPECT_TRUE(well_formed);
    EXPECT_EQ(lines["main"], Count(main_lines));
    for (int t = 0; t < kWriters; ++t) EXPECT_EQ(lines["writer" + std::to_string(t)], Count(kLines)) << t;

    // The end lets go of the staging file's own descriptor and waits for the
    // syncer, whose descriptor stays open under the held sync.
    const std::string last = "main line " + std::to_string(main_lines) + "\r\n";
    log->WriteLog(last);
    std::atomic<bool> ended{false};
    std::thread ender([&log, &ended, ending] {
      if (ending == Ending::kClose)
        log->Close();
      else
        log.reset();
      ended = true;
    });
    EXPECT_TRUE(WaitUntil([&gate] { return StagingDescriptors() == std::set<int>{gate.held_fd}; }));
    EXPECT_FALSE(ended);
    gate.Open();
    ender.join();
    {
      std::lock_guard<std::mutex> hold(gate.mutex);
      // The held sync, then the one asked after it began.
      EXPECT_EQ(gate.begun, 2);
      EXPECT_EQ(gate.ended, 2);
      EXPECT_EQ(gate.not_the_staging_file, 0);
      EXPECT_EQ(gate.failed, 0);
    }
    EXPECT_TRUE(StagingDescriptors().empty());

    lines = LinesBySource(ReadAll(log_path), well_formed);
    EXPECT_TRUE(well_formed);
    if (ending == Ending::kClose) {
      EXPECT_EQ(lines["main"], Count(main_lines + 1));
      EXPECT_EQ(ReadAll(staging_path), std::string(kStagingLength, '\0'));
    } else {
      // Left staged for the next start, as before.
      EXPECT_EQ(lines["main"], Count(main_lines));
      const std::string staged = ReadAll(staging_path);
      int32_t header = -1;
      memcpy(&header, staged.data(), sizeof(header));
      EXPECT_EQ(header, static_cast<int32_t>(last.size()));
      EXPECT_EQ(staged.substr(4, last.size()), last);
    }
    for (int t = 0; t < kWriters; ++t) EXPECT_EQ(lines["writer" + std::to_string(t)], Count(kLines)) << t;
  }
}

}  // namespace
