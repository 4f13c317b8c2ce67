#ifndef EXTENSION_LOG_LOG_FILE_H_
#define EXTENSION_LOG_LOG_FILE_H_

#include <cstdint>
#include <cstdio>
#include <functional>
#include <memory>
#include <mutex>
#include <string>

#include "zorvane_export.h"

namespace nbase {

// One log file on disk. Lines are staged in a small memory-mapped side file
// next to it (log path + ".yub_mmap") and appended to the log as a block when
// the side file is full or on Flush(); lines staged when the process died are
// moved into the log, between two banners, at the next Init(). A log that has
// reached its maximum length keeps only its later half.
// Any thread may write; the staging file's mutex serialises every change.
// Visible by name even to libraries built with hidden symbols: the inline log
// statements they compile call into it.
class ZORVANE_EXPORT LogFile {
 public:
  static constexpr unsigned kMAX_LOGFILE_LENGTH = 8388608;  // 8 MiB
  static constexpr int kMAX_MMAPFILE_LENGTH = 65536;        // 64 KiB
  static const char kMMapFileExt[];                         // ".yub_mmap"

  class MMapFile;
  class OSFileSysUtil;

  LogFile();
  ~LogFile();
  LogFile(const LogFile&) = delete;
  LogFile& operator=(const LogFile&) = delete;

  // 0 selects the default lengths. True when the staging file is ready; when
  // it is not, lines are appended to the log one by one instead.
  [[nodiscard]] bool Init(const std::string& path, unsigned max_file_length, unsigned mmap_length);
  void WriteLog(const std::string& line);
  // Moves the staged lines into the log; always true.
  bool Flush();
  // Appends a staged block to the log and shrinks it when due. False (and
  // the log unchanged) when the block could not be written whole, so the
  // caller keeps the staged text.
  bool OnMappingFileOverflow(const std::string& text);
  // The same for a block in two pieces (the staged text, then the line that
  // did not fit), written without joining them first.
  bool OnMappingFileOverflow(const char* staged, size_t staged_size, const std::string& more);
  // Cuts a log of maximum length or more to its bytes from maximum / 2 on.
  // True when it was cut.
  bool ShrinkLogFile();
  // Flushes, unmaps and closes the staging file, then waits for its syncer
  // to end (the sync under way and the one asked after it) holding no lock:
  // threads that log meanwhile write straight to the log.
  void Close();
  std::string GetMMapFilePath() const { return log_path_ + kMMapFileExt; }

  const std::string& path() const { return log_path_; }
  unsigned max_file_length() const { return max_file_length_; }

 private:
  // Appends staged then more; end_offset gets the log's length after it
  // (-1 when unknown).
  bool AppendToLog(const char* staged, size_t staged_size, const std::string& more, int64_t& end_offset);
  // Shrinks after an append that left the log end_offset bytes long.
  void ShrinkWhenDue(int64_t end_offset);

  unsigned max_file_length_ = kMAX_LOGFILE_LENGTH;
  std::unique_ptr<MMapFile> mmap_file_;
  std::string log_path_;
  // Serialises direct appends while there is no staging file.
  std::mutex direct_write_lock_;
};

// The staging area: a side file of exactly mapping-length bytes, mapped
// shared. Bytes 0-3 hold the staged length n (host order), bytes 4 to 4 + n
// the staged lines. Any thread may call it; the recursive mutex serialises
// every operation, and the overflow callback runs under it so that changes
// of the log file never overlap. The emptied file is synced by a thread of
// its own (the syncer), never under that mutex: no thread that logs waits
// for the disk.
class ZORVANE_EXPORT LogFile::MMapFile {
 public:
  // Gets the staged text (a view into the mapping, valid during the call)
  // and the line that did not fit (may be empty).
  typedef std::function<bool(const char* staged, size_t staged_size, const std::string& more)> OverflowCallback;
  static constexpr int kHeaderLength = 4;

  MMapFile();
  // Unmaps and closes without flushing: the staged lines stay in the side
  // file and reach the log at the next start. Then waits for the syncer to
  // end (a sync under way and the one asked after it), off the mutex.
  ~MMapFile();
  MMapFile(const MMapFile&) = delete;
  MMapFile& operator=(const MMapFile&) = delete;

  void set_overflow_callback(OverflowCallback callback) { overflow_callback_ = std::move(callback); }

  [[nodiscard]] bool Create(const std::string& path, int length);
  bool Init();
  void Write(const std::string& text);
  // Appends the staged text to out; returns the number of bytes appended.
  int Read(std::string& out);
  bool Flush();
  // Empties the staging file and asks the syncer to sync it; true when the
  // sync was asked.
  bool Reset();
  // Flushes, unmaps and closes; then, off the mutex, waits for the syncer as
  // the destructor does. No sync is asked afterwards.
  bool Close();
  // Bytes of text staged.
  int Length();
  void UpdateCurrentLength(int length);
  bool IsInited();

 private:
  // The header's staged length, clamped inside the mapping.
  int32_t HeaderLength() const;
  void StoreHeader(int32_t length);
  void HandOver(const char* staged, size_t staged_size, const std::string& more);

  class Syncer;

  std::recursive_mutex mutex_;
  bool inited_ = false;
  int32_t staged_length_ = 0;
  char* write_pos_ = nullptr;
  char* data_ = nullptr;
  std::string path_;
  int32_t length_ = LogFile::kMAX_MMAPFILE_LENGTH;
  int fd_ = -1;
  int handle_ = -1;
  int text_offset_ = 0;
  OverflowCallback overflow_callback_;
  const std::unique_ptr<Syncer> syncer_;
};

// The file-system calls of the log.
class ZORVANE_EXPORT LogFile::OSFileSysUtil {
 public:
  // fopen's modes "r", "a" and "w" (with "b" or "+" as fopen takes them); a
  // file it creates is readable and writable by its owner only.
  static FILE* OpenFile(const std::string& path, const char* mode);
  // Read-write, plus create and append as asked; a file it creates, or finds,
  // is made readable and writable by its owner only. -1 on failure.
  // `flag` has no effect.
  static int CreateOSFile(const std::string& path, bool create, bool append, int flag);
  static void CloseFile(int fd);
  // True for an existing regular file.
  static bool IsFileExists(const std::string& path);
  // The end offset; the current position is kept. -1 on failure.
  static int64_t GetFileLength(int fd);
  // Extends the file to length when shorter and gives all of its first
  // length bytes disk blocks, then maps them shared and writable; handle
  // becomes -1. False when the blocks cannot be had (a full disk): a write
  // through a mapping to a page without blocks would end the process.
  [[nodiscard]] static bool MappingFile(int fd, int length, int& handle, char*& data);
  static void UnMappingFile(int handle, char* data, int length);
  // Forces the file to disk, through the sync installed by
  // SetSyncFunctionForTesting when there is one.
  static bool FlushMappingFile(int fd);
  // Tests only: replaces the sync of FlushMappingFile process-wide (a sync
  // that blocks until the test lets it go, say); nullptr restores fsync.
  using SyncFunction = bool (*)(int fd);
  static void SetSyncFunctionForTesting(SyncFunction sync);
  // Turns the file's first length bytes into zeros without writing them:
  // the blocks are released (their dirty pages dropped unwritten, the
  // mappings unmapped in one go) and allocated again, so a later write
  // through a mapping cannot fault for want of disk space. kFilled: done.
  // kUntouched: not supported here, the bytes are as they were. kHole: the
  // range reads zeros but could not be allocated again (disk full).
  enum class ZeroResult { kFilled, kUntouched, kHole };
  static ZeroResult ZeroFileRange(int fd, int length);
};

}  // namespace nbase

#endif  // EXTENSION_LOG_LOG_FILE_H_
