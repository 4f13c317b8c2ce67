#include "extension/log/log_file.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <condition_variable>
#include <cstring>
#include <system_error>
#include <thread>

#include "base/files/file_path.h"
#include "base/files/file_util.h"
#include "extension/file_util/file_util.h"

namespace nbase {

namespace {

constexpr char kLoadBeginBanner[] =
    "\r\n -----------------------load from mmap file begin-----------------------\r\n";
constexpr char kLoadEndBanner[] = "\r\n -----------------------load from mmap file end-----------------------\r\n";
constexpr size_t kShrinkCopyBlock = 8192;
constexpr char kShrinkTempExt[] = ".tmp";

std::atomic<LogFile::OSFileSysUtil::SyncFunction> g_sync_override{nullptr};

}  // namespace

constexpr unsigned LogFile::kMAX_LOGFILE_LENGTH;
constexpr int LogFile::kMAX_MMAPFILE_LENGTH;
constexpr int LogFile::MMapFile::kHeaderLength;
const char LogFile::kMMapFileExt[] = ".yub_mmap";

// ---------------------------------------------------------------------------
// LogFile

LogFile::LogFile() = default;
LogFile::~LogFile() = default;

bool LogFile::Init(const std::string& path, unsigned max_file_length, unsigned mmap_length) {
  log_path_ = path;
  max_file_length_ = max_file_length == 0 ? kMAX_LOGFILE_LENGTH : max_file_length;
  if (!mmap_file_) {
    const int length = mmap_length == 0 || mmap_length > static_cast<unsigned>(INT32_MAX)
                           ? kMAX_MMAPFILE_LENGTH
                           : static_cast<int>(mmap_length);
    std::unique_ptr<MMapFile> staging(new MMapFile());
    staging->set_overflow_callback([this](const char* staged, size_t staged_size, const std::string& more) {
      return OnMappingFileOverflow(staged, staged_size, more);
    });
    if (!staging->Create(GetMMapFilePath(), length)) return false;
    mmap_file_ = std::move(staging);
  }
  if (!mmap_file_->IsInited()) mmap_file_->Init();
  return mmap_file_->IsInited();
}

void LogFile::WriteLog(const std::string& line) {
  if (mmap_file_ && mmap_file_->IsInited()) {
    mmap_file_->Write(line);
    return;
  }
  // No staging file (it could not be created or mapped): the line goes to
  // the log at once rather than being lost.
  if (log_path_.empty()) return;
  std::lock_guard<std::mutex> hold(direct_write_lock_);
  int64_t end_offset = -1;
  if (AppendToLog(line.data(), line.size(), std::string(), end_offset)) ShrinkWhenDue(end_offset);
}

bool LogFile::Flush() {
  if (mmap_file_) mmap_file_->Flush();
  return true;
}

bool LogFile::AppendToLog(const char* staged, size_t staged_size, const std::string& more, int64_t& end_offset) {
  end_offset = -1;
  FILE* file = OSFileSysUtil::OpenFile(log_path_, "a");
  if (!file) return false;
  const long before = ftell(file);
  bool ok = fwrite(staged, 1, staged_size, file) == staged_size;
  ok = ok && fwrite(more.data(), 1, more.size(), file) == more.size();
  ok = fflush(file) == 0 && ok;
  if (!ok && before >= 0) {
    // Take back a partial block: the caller keeps the text and offers it
    // again, and the log must not hold it twice.
    if (ftruncate(fileno(file), before) != 0) {
      // The log keeps the partial block; nothing better can be done here.
    }
  }
  // Appending leaves the position at the end: the length, known without
  // opening the log again to see whether it must shrink.
  if (ok) end_offset = ftello(file);
  ok = fclose(file) == 0 && ok;
  return ok;
}

void LogFile::ShrinkWhenDue(int64_t end_offset) {
  if (end_offset >= 0 && static_cast<uint64_t>(end_offset) < max_file_length_) return;
  ShrinkLogFile();
}

bool LogFile::OnMappingFileOverflow(const std::string& text) {
  return OnMappingFileOverflow(text.data(), text.size(), std::string());
}

bool LogFile::OnMappingFileOverflow(const char* staged, size_t staged_size, const std::string& more) {
  int64_t end_offset = -1;
  if (!AppendToLog(staged, staged_size, more, end_offset)) return false;
  ShrinkWhenDue(end_offset);
  return true;
}

bool LogFile::ShrinkLogFile() {
  FILE* log = OSFileSysUtil::OpenFile(log_path_, "r");
  if (!log) return false;
  if (fseeko(log, 0, SEEK_END) != 0) {
    fclose(log);
    return false;
  }
  const off_t size = ftello(log);
  if (size < 0 || static_cast<uint64_t>(size) < max_file_length_) {
    fclose(log);
    return false;
  }
  const std::string temp_path = log_path_ + kShrinkTempExt;
  FILE* temp = OSFileSysUtil::OpenFile(temp_path, "w");
  if (!temp) {
    fclose(log);
    return false;
  }
  bool ok = fseeko(log, static_cast<off_t>(max_file_length_ / 2), SEEK_SET) == 0;
  char block[kShrinkCopyBlock];
  while (ok) {
    const size_t n = fread(block, 1, sizeof(block), log);
    if (n == 0) {
      ok = !ferror(log);
      break;
    }
    ok = fwrite(block, 1, n, temp) == n;
  }
  fclose(log);
  ok = fclose(temp) == 0 && ok;
  if (!ok) {
    // A short copy must not replace the log.
    DeleteFile(temp_path);
    return false;
  }
  DeleteFile(log_path_);
  return MoveFile(temp_path, log_path_);
}

void LogFile::Close() {
  if (mmap_file_) mmap_file_->Close();
}

// ---------------------------------------------------------------------------
// LogFile::MMapFile::Syncer

// Syncs the staging file on a thread of its own, started by the first
// request. Request never waits for the disk: a sync asked while another is
// asked and not yet begun is that one, so at most one sync runs and one
// waits. The thread syncs through a duplicate of the staging file's
// descriptor, its own until Stop, so the staging file's descriptor may be
// closed (at the end, or on a full disk) while a sync runs. Any thread may
// call it; Stop is never called under the staging file's mutex.
class LogFile::MMapFile::Syncer {
 public:
  Syncer() = default;
  ~Syncer() { Stop(); }
  Syncer(const Syncer&) = delete;
  Syncer& operator=(const Syncer&) = delete;

  // Asks for a sync of the file open at fd. False when it cannot be asked
  // (stopped, or no descriptor or thread to be had).
  bool Request(int fd) {
    std::lock_guard<std::mutex> hold(mutex_);
    if (stopping_ || fd < 0) return false;
    if (thread_.joinable() && owner_ != getpid()) {
      // A forked child: the thread object is the parent's, its thread is not
      // here. The child starts its own.
      thread_.detach();
      OSFileSysUtil::CloseFile(fd_);
      fd_ = -1;
      pending_ = false;
    }
    if (!thread_.joinable()) {
      fd_ = fcntl(fd, F_DUPFD_CLOEXEC, 0);
      if (fd_ < 0) return false;
      try {
        thread_ = std::thread(&Syncer::Run, this, fd_);
      } catch (const std::system_error&) {
        OSFileSysUtil::CloseFile(fd_);
        fd_ = -1;
        return false;
      }
      owner_ = getpid();
    }
    if (!pending_) {
      pending_ = true;
      wake_.notify_all();
    }
    return true;
  }

  // Waits for the sync under way and runs the one asked after it (the
  // emptied file still reaches the disk), then ends the thread and closes its
  // descriptor. Requests made afterwards are refused.
  void Stop() {
    std::thread thread;
    int fd = -1;
    pid_t owner = 0;
    {
      std::lock_guard<std::mutex> hold(mutex_);
      stopping_ = true;
      thread = std::move(thread_);
      fd = fd_;
      fd_ = -1;
      owner = owner_;
      wake_.notify_all();
    }
    if (thread.joinable()) {
      if (owner == getpid())
        thread.join();
      else
        thread.detach();  // not this process's thread (see Request)
    }
    OSFileSysUtil::CloseFile(fd);
  }

 private:
  void Run(int fd) {
    std::unique_lock<std::mutex> lock(mutex_);
    for (;;) {
      wake_.wait(lock, [this] { return pending_ || stopping_; });
      if (!pending_) return;
      pending_ = false;
      lock.unlock();
      OSFileSysUtil::FlushMappingFile(fd);
      lock.lock();
    }
  }

  std::mutex mutex_;
  std::condition_variable wake_;
  std::thread thread_;
  pid_t owner_ = 0;  // the process whose thread thread_ is
  int fd_ = -1;      // the thread's descriptor, closed by Stop
  bool pending_ = false;
  bool stopping_ = false;
};

// ---------------------------------------------------------------------------
// LogFile::MMapFile

LogFile::MMapFile::MMapFile() : syncer_(new Syncer()) {}

LogFile::MMapFile::~MMapFile() {
  {
    std::lock_guard<std::recursive_mutex> hold(mutex_);
    if (data_) OSFileSysUtil::UnMappingFile(handle_, data_, length_);
    if (fd_ >= 0) OSFileSysUtil::CloseFile(fd_);
  }
  syncer_->Stop();
}

bool LogFile::MMapFile::Create(const std::string& path, int length) {
  {
    std::lock_guard<std::recursive_mutex> hold(mutex_);
    path_ = path;
    length_ = length;
    if (length_ <= kHeaderLength) return false;
    fd_ = OSFileSysUtil::CreateOSFile(path_, true, true, 0);
    if (fd_ < 0) return false;
    if (!OSFileSysUtil::MappingFile(fd_, length_, handle_, data_)) {
      OSFileSysUtil::CloseFile(fd_);
      fd_ = -1;
      data_ = nullptr;
      return false;
    }
  }
  Init();
  return true;
}

int32_t LogFile::MMapFile::HeaderLength() const {
  int32_t n;
  memcpy(&n, data_, sizeof(n));
  // A damaged or foreign header must not send a read beyond the mapping.
  if (n < 0) return 0;
  if (n > length_ - kHeaderLength) return length_ - kHeaderLength;
  return n;
}

void LogFile::MMapFile::StoreHeader(int32_t length) { memcpy(data_, &length, sizeof(length)); }

void LogFile::MMapFile::HandOver(const char* staged, size_t staged_size, const std::string& more) {
  if (overflow_callback_ && overflow_callback_(staged, staged_size, more)) Reset();
}

bool LogFile::MMapFile::Init() {
  std::lock_guard<std::recursive_mutex> hold(mutex_);
  if (inited_ || !data_) return inited_;
  const int32_t n = HeaderLength();
  text_offset_ = kHeaderLength;
  write_pos_ = data_ + kHeaderLength + n;
  staged_length_ = n;
  if (n > 0 && overflow_callback_) {
    std::string text = kLoadBeginBanner;
    if (Read(text) == n) text += kLoadEndBanner;
    HandOver(text.data(), text.size(), std::string());
  }
  // Written after the hand-over, whose emptying drops the file's pages: the
  // header's page is then mapped here, not by the first line written (for a
  // log whose first line comes with the first request, on that request).
  if (data_)
    StoreHeader(staged_length_);
  // A full disk found by the hand-over's emptying has unmapped the file:
  // lines then go straight to the log, never through a missing mapping.
  inited_ = data_ != nullptr;
  return inited_;
}

void LogFile::MMapFile::Write(const std::string& text) {
  std::lock_guard<std::recursive_mutex> hold(mutex_);
  if (!inited_) return;
  const int64_t k = static_cast<int64_t>(text.size());
  if (kHeaderLength + static_cast<int64_t>(staged_length_) + k < length_) {
    memcpy(write_pos_, text.data(), text.size());
    staged_length_ += static_cast<int32_t>(k);
    StoreHeader(staged_length_);
    write_pos_ += k;
    return;
  }
  // The staged text goes to the log straight from the mapping, followed by
  // the line. When the log cannot take the block, the staged text stays for
  // the next attempt; only the line that does not fit is lost.
  const int32_t n = HeaderLength();
  HandOver(data_ + kHeaderLength, static_cast<size_t>(n), n == staged_length_ ? text : std::string());
}

int LogFile::MMapFile::Read(std::string& out) {
  std::lock_guard<std::recursive_mutex> hold(mutex_);
  if (!data_) return 0;
  const int32_t n = HeaderLength();
  out.append(data_ + kHeaderLength, static_cast<size_t>(n));
  return n;
}

bool LogFile::MMapFile::Flush() {
  std::lock_guard<std::recursive_mutex> hold(mutex_);
  if (!inited_) {
    Init();
  } else if (staged_length_ > 0 && HeaderLength() == staged_length_) {
    HandOver(data_ + kHeaderLength, static_cast<size_t>(staged_length_), std::string());
  }
  return true;
}

bool LogFile::MMapFile::Reset() {
  std::lock_guard<std::recursive_mutex> hold(mutex_);
  if (!data_) return false;
  write_pos_ = data_ + kHeaderLength;
  staged_length_ = 0;
  // Zeroing through the mapping would make the sync write every staged page
  // back after write-protecting each mapped page (a TLB shoot-down per page
  // across the process's CPUs): most of a log line's cost under load. The
  // file is emptied in place instead; the sync stays, on the syncer.
  switch (OSFileSysUtil::ZeroFileRange(fd_, length_)) {
    case OSFileSysUtil::ZeroResult::kFilled:
      break;
    case OSFileSysUtil::ZeroResult::kUntouched:
      memset(data_, 0, static_cast<size_t>(length_));
      break;
    case OSFileSysUtil::ZeroResult::kHole: {
      // The disk is full: a line written through the mapping could fault
      // (SIGBUS). Lines go straight to the log from now on (LogFile's
      // direct path), which reports a full disk instead. The syncer's own
      // descriptor outlives the one closed here.
      const bool asked = syncer_->Request(fd_);
      OSFileSysUtil::UnMappingFile(handle_, data_, length_);
      OSFileSysUtil::CloseFile(fd_);
      data_ = nullptr;
      write_pos_ = nullptr;
      fd_ = -1;
      inited_ = false;
      return asked;
    }
  }
  return syncer_->Request(fd_);
}

bool LogFile::MMapFile::Close() {
  {
    std::lock_guard<std::recursive_mutex> hold(mutex_);
    Flush();
    if (data_) OSFileSysUtil::UnMappingFile(handle_, data_, length_);
    if (fd_ >= 0) OSFileSysUtil::CloseFile(fd_);
    data_ = nullptr;
    write_pos_ = nullptr;
    fd_ = -1;
    inited_ = false;
  }
  // Off the mutex: threads that log meanwhile go on (straight to the log)
  // while the last sync ends.
  syncer_->Stop();
  return true;
}

int LogFile::MMapFile::Length() {
  std::lock_guard<std::recursive_mutex> hold(mutex_);
  return staged_length_;
}

void LogFile::MMapFile::UpdateCurrentLength(int length) {
  std::lock_guard<std::recursive_mutex> hold(mutex_);
  if (!data_ || length < 0 || length > length_ - kHeaderLength) return;
  staged_length_ = length;
  write_pos_ = data_ + kHeaderLength + length;
  StoreHeader(length);
}

bool LogFile::MMapFile::IsInited() {
  std::lock_guard<std::recursive_mutex> hold(mutex_);
  return inited_;
}

// ---------------------------------------------------------------------------
// LogFile::OSFileSysUtil

// Both open through the foundation, which makes a file it creates, or one an
// earlier version made wider, its owner's only.
FILE* LogFile::OSFileSysUtil::OpenFile(const std::string& path, const char* mode) {
  return nbase::OpenFile(path, mode);
}

int LogFile::OSFileSysUtil::CreateOSFile(const std::string& path, bool create, bool append, int /*flag*/) {
  int flags = O_RDWR;
  if (create) flags |= O_CREAT;
  if (append) flags |= O_APPEND;
  return base::OpenPrivateFile(base::FilePath(path), flags);
}

void LogFile::OSFileSysUtil::CloseFile(int fd) {
  if (fd >= 0) close(fd);
}

bool LogFile::OSFileSysUtil::IsFileExists(const std::string& path) {
  struct stat st;
  return stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

int64_t LogFile::OSFileSysUtil::GetFileLength(int fd) {
  const off_t current = lseek(fd, 0, SEEK_CUR);
  if (current < 0) return -1;
  const off_t end = lseek(fd, 0, SEEK_END);
  lseek(fd, current, SEEK_SET);
  return end;
}

bool LogFile::OSFileSysUtil::MappingFile(int fd, int length, int& handle, char*& data) {
  handle = -1;
  data = nullptr;
  if (fd < 0 || length <= 0) return false;
  const int64_t current = GetFileLength(fd);
  if (current < 0) return false;
  if (current < length && ftruncate(fd, length) != 0) return false;
  // A grown file has no blocks: on a full disk the first write to such a
  // page through the mapping would raise SIGBUS instead of failing.
  if (posix_fallocate(fd, 0, length) != 0) return false;
  void* mapped = mmap(nullptr, static_cast<size_t>(length), PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
  if (mapped == MAP_FAILED) return false;
  data = static_cast<char*>(mapped);
  return true;
}

void LogFile::OSFileSysUtil::UnMappingFile(int /*handle*/, char* data, int length) {
  if (data) munmap(data, static_cast<size_t>(length));
}

bool LogFile::OSFileSysUtil::FlushMappingFile(int fd) {
  if (fd < 0) return false;
  if (const SyncFunction sync = g_sync_override.load(std::memory_order_acquire)) return sync(fd);
  return fsync(fd) == 0;
}

void LogFile::OSFileSysUtil::SetSyncFunctionForTesting(SyncFunction sync) {
  g_sync_override.store(sync, std::memory_order_release);
}

LogFile::OSFileSysUtil::ZeroResult LogFile::OSFileSysUtil::ZeroFileRange(int fd, int length) {
  if (fd < 0 || length <= 0) return ZeroResult::kUntouched;
  if (fallocate(fd, FALLOC_FL_PUNCH_HOLE | FALLOC_FL_KEEP_SIZE, 0, length) != 0) return ZeroResult::kUntouched;
  if (fallocate(fd, FALLOC_FL_KEEP_SIZE, 0, length) == 0) return ZeroResult::kFilled;
  // No fast allocation here: zeros written through the descriptor allocate
  // the blocks, or report that the disk is full.
  static const char kZeros[4096] = {};
  for (off_t offset = 0; offset < length;) {
    const size_t chunk = std::min(sizeof(kZeros), static_cast<size_t>(length - offset));
    const ssize_t written = pwrite(fd, kZeros, chunk, offset);
    if (written < 0 && errno == EINTR) continue;
    if (written <= 0) return ZeroResult::kHole;
    offset += written;
  }
  return ZeroResult::kFilled;
}

}  // namespace nbase
