#include <gtest/gtest.h>
#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>
#include <cstring>
#include <fstream>
#include <functional>
#include <regex>
#include <string>
#include <thread>
#include <vector>

#include "base/at_exit.h"
#include "base/threading/platform_thread.h"
#include "extension/file_util/file_util.h"
#include "extension/log/log.h"
#include "extension/log/log_file.h"
#include "log_probe.h"
#include "support/scoped_temp_dir.h"
#include "support/small_disk.h"

namespace {

using testing_support::ScopedTempDir;
using MainLog = nbase::TQLogImpl<nbase::LogFlag<nbase::Log>>;
using HttpLog = nbase::TQLogImpl<nbase::LogFlag<nbase::HttpLog>>;

const char kBegin[] = "\r\n -----------------------load from mmap file begin-----------------------\r\n";
const char kEnd[] = "\r\n -----------------------load from mmap file end-----------------------\r\n";

// The main log object, opened in a temp folder that the environment removes
// at the end. An at-exit manager may end the object; the next call then opens
// the new one on the same file.
class MainLogEnvironment : public ::testing::Environment {
 public:
  static std::string Start() {
    if (!dir_) dir_ = new ScopedTempDir();
    MainLog* log = MainLog::GetInstance();
    if (log->log_path_.empty()) {
      log->log_path_ = dir_->Append("yub.log");
      EXPECT_TRUE(log->log_file_.Init(log->log_path_, 0, 0));
      log->log_level_ = nbase::LV_APP;
    }
    return log->log_path_;
  }
  void TearDown() override {
    delete dir_;
    dir_ = nullptr;
  }

 private:
  static ScopedTempDir* dir_;
};
ScopedTempDir* MainLogEnvironment::dir_ = nullptr;
::testing::Environment* const kMainLogEnvironment = ::testing::AddGlobalTestEnvironment(new MainLogEnvironment);

std::string ReadMainLog() {
  const std::string path = MainLogEnvironment::Start();
  MainLog::GetInstance()->log_file_.Flush();
  std::string text;
  EXPECT_TRUE(nbase::ReadFileToString(path, text));
  return text;
}

std::string ReadAll(const std::string& path) {
  std::string text;
  if (!nbase::ReadFileToString(path, text)) return std::string();
  return text;
}

int32_t SideFileHeader(const std::string& log_path) {
  std::string side = ReadAll(log_path + nbase::LogFile::kMMapFileExt);
  int32_t n = -1;
  if (side.size() >= 4) memcpy(&n, side.data(), 4);
  return n;
}

// Message part of a composed line (after "]", before CR LF).
std::string MessageOf(const std::string& line) {
  const std::string::size_type close = line.find(']');
  return line.substr(close + 1, line.size() - close - 3);
}

TEST(LogFile, LineFormat) {
  MainLogEnvironment::Start();
  MainLog::GetInstance()->log_level_ = nbase::LV_PRO;
  YLOG_PRO("line-format {0} {1}") << "marker" << 42;
  MainLog::GetInstance()->log_level_ = nbase::LV_APP;
  const std::string text = ReadMainLog();
  const std::string::size_type end = text.find("line-format marker 42\r\n");
  ASSERT_NE(end, std::string::npos);
  const std::string::size_type start = text.rfind("\r\n", end);
  const std::string line = text.substr(start == std::string::npos ? 0 : start + 2);

  const std::regex format(R"(^\[\d\d-\d\d \d\d:\d\d:\d\d\.\d{3} (\d+)-(\d+)\].*\r\n)");
  std::smatch match;
  ASSERT_TRUE(std::regex_search(line, match, format)) << line;
  EXPECT_EQ(match[1].str(), std::to_string(getpid()));
  EXPECT_EQ(match[2].str(), std::to_string(base::PlatformThread::CurrentId()));
  EXPECT_EQ(line.substr(line.find(']') + 1, 22), "line-format marker 42\r");
}

TEST(LogFile, TimePrefixMatchesPrintf) {
  struct Case {
    int month, day, hour, minute, second, millisecond;
  } cases[] = {
      {3, 7, 14, 5, 9, 42}, {12, 31, 23, 59, 60, 999}, {1, 1, 0, 0, 0, 0}, {123, 7, 1, 2, 3, 4567}, {-1, 7, 1, 2, 3, 4},
  };
  for (const auto& c : cases) {
    base::Time::Exploded time = {};
    time.month = c.month;
    time.day_of_month = c.day;
    time.hour = c.hour;
    time.minute = c.minute;
    time.second = c.second;
    time.millisecond = c.millisecond;
    EXPECT_EQ(nbase::FormatTimePrefix(time),
              nbase::StringPrintf("[%02d-%02d %02d:%02d:%02d.%03d ", c.month, c.day, c.hour, c.minute, c.second,
                                  c.millisecond));
  }
  EXPECT_EQ(nbase::CurrentProcessId(), static_cast<int>(getpid()));
}

TEST(LogFile, LevelTable) {
  MainLogEnvironment::Start();
  struct Case {
    nbase::LOG_LEVEL level;
    const char* marker;
    bool written;
  } cases[] = {
      {nbase::LV_ERR, "level-table-2", true},
      {nbase::LV_WAR, "level-table-3", true},
      {nbase::LV_APP, "level-table-5", true},
      {nbase::LV_PRO, "level-table-6", false},
  };
  MainLog::GetInstance()->log_level_ = nbase::LV_APP;
  for (const auto& c : cases) YLOG(c.level, c.marker);
  {
    // A statement that sets no level is at LV_PRO.
    nbase::TQLogHelper<nbase::LogFlag<nbase::Log>> statement(__FILE__, __LINE__);
    statement.string_ = "level-table-default";
  }
  const std::string text = ReadMainLog();
  for (const auto& c : cases) {
    EXPECT_EQ(text.find(std::string(c.marker) + "\r\n") != std::string::npos, c.written) << c.marker;
  }
  EXPECT_EQ(text.find("level-table-default"), std::string::npos);
}

TEST(LogFile, FilteredStatementIsNotFormatted) {
  MainLogEnvironment::Start();
  MainLog::GetInstance()->log_level_ = nbase::LV_APP;
  int evaluated = 0;
  auto operand = [&evaluated] {
    ++evaluated;
    return std::string("operand");
  };
  YLOG_PRO("filtered {0}") << operand();
  EXPECT_EQ(evaluated, 0);
  YLOG_APP("not-filtered {0}") << operand();
  EXPECT_EQ(evaluated, 1);
  // The macro writes the same line as a statement built by hand.
  EXPECT_NE(ReadMainLog().find("]not-filtered operand\r\n"), std::string::npos);
}

TEST(LogFile, PlaceholderTable) {
  using Statement = nbase::TQLogHelper<nbase::LogFlag<nbase::HttpLog>>;
  struct Case {
    const char* format;
    std::function<void(Statement&)> fill;
    const char* expected;
  } cases[] = {
      {"Receive Packet : SID {0} CID {1} SER {2} RES {3}", [](Statement& s) { s << 7 << 2 << 15; },
       "Receive Packet : SID 7 CID 2 SER 15 RES {3}"},
      {"Receive Packet : SID {0} CID {1} SER {2} RES {3}", [](Statement& s) { s << 7 << 2 << 15 << 200 << 99; },
       "Receive Packet : SID 7 CID 2 SER 15 RES 200"},
      {"b={1} a={0} end", [](Statement& s) { s << "A" << "B"; }, "b={1} a=A end"},
      {"{0} and {0}", [](Statement& s) { s << "x"; }, "x and {0}"},
      {"flag {0}", [](Statement& s) { s << true; }, "flag true"},
      {"flag {0}", [](Statement& s) { s << false; }, "flag false"},
      {"byte {0}", [](Statement& s) { s << static_cast<unsigned char>(65); }, "byte 65"},
      {"plain", [](Statement& s) { s << 1; }, "plain"},
      {"{0}|{1}|{2}|{3}|{4}",
       [](Statement& s) {
         s << static_cast<short>(-3) << static_cast<unsigned short>(65535) << -9223372036854775807LL - 1
           << 18446744073709551615ULL << 4294967295u;
       },
       "-3|65535|-9223372036854775808|18446744073709551615|4294967295"},
      {"{0}{1}{2}", [](Statement& s) { s << std::string("s") << static_cast<const char*>(nullptr) << 5L; }, "s5"},
      {"{10}{0}", [](Statement& s) { s << "z"; }, "{10}z"},
  };
  for (const auto& c : cases) {
    Statement statement(__FILE__, __LINE__, nbase::LV_ERR, c.format);
    c.fill(statement);
    std::string line;
    statement.TLog(line);
    EXPECT_EQ(MessageOf(line), c.expected) << c.format;
    statement.string_.clear();
    statement.output_.clear();
  }
}

TEST(LogFile, OneLogObjectAcrossSharedLibraries) {
  MainLogEnvironment::Start();
  void* a = LogProbeA("from-a");
  void* b = LogProbeB("from-b");
  EXPECT_EQ(a, static_cast<void*>(MainLog::GetInstance()));
  EXPECT_EQ(b, a);
  const std::string text = ReadMainLog();
  EXPECT_NE(text.find("]probe a from-a\r\n"), std::string::npos);
  EXPECT_NE(text.find("]probe b from-b\r\n"), std::string::npos);
}

TEST(LogFile, LogWithoutPathWritesNothing) {
  HttpLog* log = HttpLog::GetInstance();
  ASSERT_TRUE(log->log_path_.empty());
  YHTTPLOG_ERR("[net][http] nowhere {0}") << 1;
  log->WriteLog(nbase::LV_ERR, "direct\r\n");
  EXPECT_FALSE(nbase::FilePathIsExist(nbase::LogFile::kMMapFileExt, false));
  EXPECT_FALSE(nbase::FilePathIsExist("", false));
}

TEST(LogFile, AtExitManagerEndsTheLogObject) {
  ScopedTempDir temp;
  const std::string path = temp.Append("yub_http.log");
  {
    base::AtExitManager manager;
    HttpLog* log = HttpLog::GetInstance();
    log->log_path_ = path;
    ASSERT_TRUE(log->log_file_.Init(path, 0, 0));
    log->log_level_ = nbase::LV_APP;
    YHTTPLOG_ERR("[net][http] staged {0}") << 1;
  }
  // The next object starts without a path: it writes nothing.
  HttpLog* fresh = HttpLog::GetInstance();
  EXPECT_TRUE(fresh->log_path_.empty());
  EXPECT_FALSE(nbase::FilePathIsExist(path, false));
  {
    base::AtExitManager manager;
    HttpLog* log = HttpLog::GetInstance();
    EXPECT_EQ(log, fresh);
    // Given the same file, it moves the lines the old one had staged.
    log->log_path_ = path;
    ASSERT_TRUE(log->log_file_.Init(path, 0, 0));
    const std::string text = ReadAll(path);
    EXPECT_EQ(text.find(kBegin), 0u);
    EXPECT_NE(text.find("][net][http] staged 1\r\n"), std::string::npos);
    EXPECT_EQ(text.substr(text.size() - strlen(kEnd)), kEnd);
  }
  EXPECT_TRUE(HttpLog::GetInstance()->log_path_.empty());
}

TEST(LogFile, SideFileRecoveryWithBanners) {
  ScopedTempDir temp;
  const std::string log_path = temp.Append("recover.log");
  ASSERT_EQ(nbase::WriteFile(log_path, "earlier\r\n"), 9);
  const std::string staged = "staged one\r\nstaged two\r\n";
  std::string side(nbase::LogFile::kMAX_MMAPFILE_LENGTH, '\0');
  const int32_t n = static_cast<int32_t>(staged.size());
  memcpy(&side[0], &n, 4);
  memcpy(&side[4], staged.data(), staged.size());
  ASSERT_EQ(nbase::WriteFile(log_path + nbase::LogFile::kMMapFileExt, side), static_cast<int>(side.size()));

  nbase::LogFile log;
  ASSERT_TRUE(log.Init(log_path, 0, 0));
  EXPECT_EQ(ReadAll(log_path), "earlier\r\n" + std::string(kBegin) + staged + kEnd);
  const std::string emptied = ReadAll(log.GetMMapFilePath());
  EXPECT_EQ(emptied, std::string(nbase::LogFile::kMAX_MMAPFILE_LENGTH, '\0'));

  log.WriteLog("new line\r\n");
  EXPECT_TRUE(log.Flush());
  EXPECT_EQ(ReadAll(log_path), "earlier\r\n" + std::string(kBegin) + staged + kEnd + "new line\r\n");
}

TEST(LogFile, StagedLinesSurviveTheObject) {
  ScopedTempDir temp;
  const std::string log_path = temp.Append("crash.log");
  {
    nbase::LogFile log;
    ASSERT_TRUE(log.Init(log_path, 0, 0));
    log.WriteLog("before the crash\r\n");
    // Destroyed without a flush, as at process exit.
  }
  EXPECT_FALSE(nbase::FilePathIsExist(log_path, false));
  nbase::LogFile next;
  ASSERT_TRUE(next.Init(log_path, 0, 0));
  EXPECT_EQ(ReadAll(log_path), std::string(kBegin) + "before the crash\r\n" + kEnd);
}

// Handing the previous object's lines over empties the side file, which
// drops its pages; the header is written afterwards, so its page is back in
// place when start-up ends and the first line written later does not have
// to fault it in (for the HTTP log that first line comes with a request).
TEST(LogFile, HandOverAtStartLeavesTheHeaderPageInPlace) {
  ScopedTempDir temp;
  const std::string log_path = temp.Append("restart.log");
  {
    nbase::LogFile log;
    ASSERT_TRUE(log.Init(log_path, 0, 0));
    log.WriteLog("last session\r\n");
  }
  nbase::LogFile next;
  ASSERT_TRUE(next.Init(log_path, 0, 0));
  EXPECT_EQ(ReadAll(log_path), std::string(kBegin) + "last session\r\n" + kEnd);

  const int fd = open(next.GetMMapFilePath().c_str(), O_RDONLY);
  ASSERT_GE(fd, 0);
  const long page = sysconf(_SC_PAGESIZE);
  void* view = mmap(nullptr, static_cast<size_t>(page), PROT_READ, MAP_SHARED, fd, 0);
  ASSERT_NE(view, MAP_FAILED);
  unsigned char resident = 0;
  ASSERT_EQ(mincore(view, static_cast<size_t>(page), &resident), 0);
  EXPECT_EQ(resident & 1, 1);
  int32_t header = -1;
  memcpy(&header, view, sizeof(header));
  EXPECT_EQ(header, 0);
  munmap(view, static_cast<size_t>(page));
  close(fd);

  next.WriteLog("this session\r\n");
  EXPECT_TRUE(next.Flush());
  EXPECT_EQ(ReadAll(log_path), std::string(kBegin) + "last session\r\n" + kEnd + "this session\r\n");
}

// Handing the previous session's lines over at start-up empties the side
// file; its blocks, reserved when it was made, are given back to it even on
// a full disk, and the lines of this session are staged as usual.
TEST(LogFile, FullDiskAtStartUpKeepsTheStagingFile) {
  ScopedTempDir temp;
  testing_support::SmallDisk disk(temp.Append("small"), 256);
  if (!disk.mounted()) GTEST_SKIP() << "cannot mount a small file system here";
  const std::string log_path = temp.Append("small/full.log");
  {
    nbase::LogFile log;
    ASSERT_TRUE(log.Init(log_path, 0, 0));
    log.WriteLog("last session\r\n");
  }
  // One free page: the log takes it for the handed-over lines, the side
  // file's emptying gives back only the one page its text used.
  ASSERT_TRUE(disk.FillLeaving(1));
  nbase::LogFile next;
  EXPECT_TRUE(next.Init(log_path, 0, 0));
  EXPECT_EQ(ReadAll(log_path), std::string(kBegin) + "last session\r\n" + kEnd);

  next.WriteLog("this session\r\n");
  EXPECT_TRUE(next.Flush());
  EXPECT_EQ(ReadAll(log_path), std::string(kBegin) + "last session\r\n" + kEnd + "this session\r\n");
}

// A staging file whose disk blocks cannot all be had is not used: a line
// written through the mapping to a page without blocks would end the process
// (SIGBUS). The lines go straight to the log, and those the disk cannot take
// are lost whole.
TEST(LogFile, StagingFileWithoutItsBlocksIsNotUsed) {
  ScopedTempDir temp;
  testing_support::SmallDisk disk(temp.Append("small"), 256);
  if (!disk.mounted()) GTEST_SKIP() << "cannot mount a small file system here";
  ASSERT_TRUE(disk.FillLeaving(2));
  const std::string log_path = temp.Append("small/full.log");
  nbase::LogFile log;
  EXPECT_FALSE(log.Init(log_path, 0, 0));
  const std::string line(1000, 'x');
  for (int i = 0; i < 12; ++i) log.WriteLog(line);
  EXPECT_TRUE(log.Flush());
  const std::string written = ReadAll(log_path);
  EXPECT_GT(written.size(), 0u);
  EXPECT_LT(written.size(), 12 * line.size());
  EXPECT_EQ(written.size() % line.size(), 0u);
  EXPECT_EQ(written.find_first_not_of('x'), std::string::npos);
  struct stat info {};
  ASSERT_EQ(stat(log.GetMMapFilePath().c_str(), &info), 0);
  EXPECT_EQ(info.st_blocks, 0);  // what it could reserve was given back
}

TEST(LogFile, DamagedSideFileHeaderIsClamped) {
  struct Case {
    int32_t header;
    std::string expected_log;
  } cases[] = {
      {0x7FFFFFFF, std::string(kBegin) + std::string(60, 'q') + kEnd},  // 64-byte mapping holds 60 bytes of text
      {61, std::string(kBegin) + std::string(60, 'q') + kEnd},
      {-5, ""},
      {0, ""},
  };
  for (const auto& c : cases) {
    ScopedTempDir temp;
    const std::string log_path = temp.Append("damaged.log");
    std::string side(64, 'q');
    memcpy(&side[0], &c.header, 4);
    ASSERT_EQ(nbase::WriteFile(log_path + nbase::LogFile::kMMapFileExt, side), 64);
    nbase::LogFile log;
    ASSERT_TRUE(log.Init(log_path, 0, 64));
    EXPECT_EQ(ReadAll(log_path), c.expected_log) << c.header;
    log.WriteLog("after\r\n");
    log.Flush();
    EXPECT_EQ(ReadAll(log_path), c.expected_log + "after\r\n") << c.header;
  }
}

TEST(LogFile, StagingFlushesAtTheBoundary) {
  ScopedTempDir temp;
  const std::string log_path = temp.Append("boundary.log");
  nbase::LogFile log;
  ASSERT_TRUE(log.Init(log_path, 0, 0));
  // 4 header bytes + 65,531 bytes of text is one byte short of the mapping.
  const std::string first(65000, 'a');
  const std::string second(531, 'b');
  log.WriteLog(first);
  log.WriteLog(second);
  EXPECT_FALSE(nbase::FilePathIsExist(log_path, false));
  EXPECT_EQ(SideFileHeader(log_path), 65531);

  log.WriteLog("c");
  EXPECT_EQ(ReadAll(log_path), first + second + "c");
  EXPECT_EQ(SideFileHeader(log_path), 0);

  // A line longer than the whole mapping goes to the log at once.
  log.WriteLog("d");
  const std::string huge(70000, 'e');
  log.WriteLog(huge);
  EXPECT_EQ(ReadAll(log_path), first + second + "c" + "d" + huge);
  EXPECT_EQ(SideFileHeader(log_path), 0);
}

TEST(LogFile, EmptiedStagingFileIsZerosOnAllocatedBlocks) {
  ScopedTempDir temp;
  const std::string log_path = temp.Append("emptied.log");
  nbase::LogFile log;
  ASSERT_TRUE(log.Init(log_path, 0, 8192));
  const std::string side_path = log.GetMMapFilePath();
  // Two staged blocks reach the log whole and in order; each time the side
  // file is left as zeros of its full length.
  std::string expected;
  for (int block = 0; block < 2; ++block) {
    for (int i = 0; expected.size() < (block + 1) * 8000u; ++i) {
      const std::string line = "block " + std::to_string(block) + " line " + std::to_string(i) + "\r\n";
      log.WriteLog(line);
      expected += line;
    }
    log.Flush();
    EXPECT_EQ(ReadAll(log_path), expected);
    EXPECT_EQ(ReadAll(side_path), std::string(8192, '\0'));
    // Its blocks stay allocated: a line written through the mapping must
    // never fault for want of disk space.
    struct stat st;
    ASSERT_EQ(stat(side_path.c_str(), &st), 0);
    EXPECT_GE(static_cast<int64_t>(st.st_blocks) * 512, 8192);
  }
  log.WriteLog("after\r\n");
  log.Flush();
  EXPECT_EQ(ReadAll(log_path), expected + "after\r\n");
}

TEST(LogFile, ZeroFileRangeEmptiesAMappedFile) {
  using Util = nbase::LogFile::OSFileSysUtil;
  ScopedTempDir temp;
  const std::string path = temp.Append("mapped.bin");
  const int fd = Util::CreateOSFile(path, true, false, 0);
  ASSERT_GE(fd, 0);
  int handle = -1;
  char* data = nullptr;
  ASSERT_TRUE(Util::MappingFile(fd, 10000, handle, data));
  memset(data, 'x', 10000);
  EXPECT_EQ(Util::ZeroFileRange(fd, 10000), Util::ZeroResult::kFilled);
  // The mapping and the file read zeros at once, and take writes again.
  EXPECT_EQ(std::string(data, 10000), std::string(10000, '\0'));
  EXPECT_EQ(ReadAll(path), std::string(10000, '\0'));
  memcpy(data + 9000, "yz", 2);
  EXPECT_EQ(ReadAll(path).substr(9000, 3), std::string("yz\0", 3));
  Util::UnMappingFile(handle, data, 10000);
  EXPECT_EQ(Util::ZeroFileRange(-1, 10000), Util::ZeroResult::kUntouched);
  Util::CloseFile(fd);
}

TEST(LogFile, ShrinkKeepsTheSecondHalf) {
  ScopedTempDir temp;
  const std::string log_path = temp.Append("shrink.log");
  std::string old;
  for (int i = 0; old.size() < 990; ++i) old += std::to_string(i % 10);
  ASSERT_EQ(nbase::WriteFile(log_path, old), 990);

  nbase::LogFile log;
  ASSERT_TRUE(log.Init(log_path, 1000, 128));
  EXPECT_EQ(log.max_file_length(), 1000u);
  // Below the maximum after a block: left alone.
  log.WriteLog(std::string(5, 'x'));
  log.Flush();
  EXPECT_EQ(ReadAll(log_path), old + "xxxxx");
  // The next block reaches the maximum: cut to the bytes from offset 500 on.
  const std::string block(10, 'y');
  log.WriteLog(block);
  log.Flush();
  const std::string whole = old + "xxxxx" + block;
  EXPECT_EQ(ReadAll(log_path), whole.substr(500));
  EXPECT_FALSE(nbase::FilePathIsExist(log_path + ".tmp", false));
}

TEST(LogFile, FailedAppendKeepsStagedText) {
  ScopedTempDir temp;
  const std::string log_path = temp.Append("blocked.log");
  // A folder where the log should be: every append fails.
  ASSERT_TRUE(nbase::CreateDirectory(log_path));
  nbase::LogFile log;
  ASSERT_TRUE(log.Init(log_path, 0, 64));
  log.WriteLog("one\r\n");
  log.WriteLog("two\r\n");
  log.WriteLog(std::string(60, 'z'));  // does not fit; the append fails
  EXPECT_EQ(SideFileHeader(log_path), 10);
  log.Flush();
  EXPECT_EQ(SideFileHeader(log_path), 10);

  ASSERT_TRUE(nbase::DeleteFile(log_path));
  log.WriteLog("three\r\n");
  log.Flush();
  EXPECT_EQ(ReadAll(log_path), "one\r\ntwo\r\nthree\r\n");
  EXPECT_EQ(SideFileHeader(log_path), 0);
}

// Every file of a log is readable and writable by its owner only, whatever
// the process's umask, also a staging file an earlier version made with
// another mode.
TEST(LogFile, FilesAreOwnerOnly) {
  ScopedTempDir temp;
  const std::string log_path = temp.Append("private.log");
  const std::string side_path = log_path + nbase::LogFile::kMMapFileExt;
  ASSERT_EQ(nbase::WriteFile(side_path, std::string(64, '\0')), 64);
  ASSERT_EQ(chmod(side_path.c_str(), 0755), 0);
  const mode_t old_mask = umask(022);
  auto mode_of = [](const std::string& path) {
    struct stat info {};
    return stat(path.c_str(), &info) == 0 ? info.st_mode & 07777 : 0;
  };
  {
    nbase::LogFile log;
    EXPECT_TRUE(log.Init(log_path, 150, 0));
    log.WriteLog(std::string(100, 'a'));
    EXPECT_TRUE(log.Flush());
    EXPECT_EQ(mode_of(log_path), 0600u);
    EXPECT_EQ(mode_of(side_path), 0600u);
    log.WriteLog(std::string(100, 'b'));
    EXPECT_TRUE(log.Flush());  // past its maximum: the log is cut through a new file
    EXPECT_EQ(ReadAll(log_path).size(), 125u);
    EXPECT_EQ(mode_of(log_path), 0600u);
  }
  umask(old_mask);
}

TEST(LogFile, WithoutStagingFileLinesGoStraightToTheLog) {
  ScopedTempDir temp;
  const std::string log_path = temp.Append("direct.log");
  // The side file cannot be created: a folder stands in its way.
  ASSERT_TRUE(nbase::CreateDirectory(log_path + nbase::LogFile::kMMapFileExt));
  nbase::LogFile log;
  EXPECT_FALSE(log.Init(log_path, 0, 0));
  log.WriteLog("still written\r\n");
  EXPECT_TRUE(log.Flush());
  EXPECT_EQ(ReadAll(log_path), "still written\r\n");
}

TEST(LogFile, ConcurrentWritersKeepLinesWhole) {
  ScopedTempDir temp;
  const std::string log_path = temp.Append("threads.log");
  nbase::LogFile log;
  ASSERT_TRUE(log.Init(log_path, 0, 512));
  constexpr int kThreads = 4, kLines = 300;
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([&log, t] {
      for (int i = 0; i < kLines; ++i) log.WriteLog("thread " + std::to_string(t) + " line " + std::to_string(i) + "\r\n");
    });
  }
  for (auto& thread : threads) thread.join();
  log.Flush();
  const std::string text = ReadAll(log_path);
  int count = 0;
  const std::regex line(R"(thread \d line \d+\r\n)");
  for (auto it = std::sregex_iterator(text.begin(), text.end(), line); it != std::sregex_iterator(); ++it) ++count;
  EXPECT_EQ(count, kThreads * kLines);
  for (int t = 0; t < kThreads; ++t) {
    EXPECT_NE(text.find("thread " + std::to_string(t) + " line " + std::to_string(kLines - 1) + "\r\n"),
              std::string::npos);
  }
}

}  // namespace
