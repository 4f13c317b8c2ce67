// The history archive: the message history of a msg.db-shaped database as a
// text file (a 512-character header line, then one compact JSON record a
// line, newest first), and such a file read back into a database. One
// archive serves one run on one thread (the data-migration thread); it holds
// no lock, and the caller keeps the database to that thread meanwhile.
#ifndef YUB_SERVICE_SERVICE_DATA_MIGRATE_LOGS_ARCHIVE_H_
#define YUB_SERVICE_SERVICE_DATA_MIGRATE_LOGS_ARCHIVE_H_

#include <cstdint>
#include <fstream>
#include <functional>
#include <list>
#include <memory>
#include <string>
#include <vector>

#include "base/files/source_file.h"
#include "extension/db/sqlite_db.h"
#include "extension/db/sqlite_statement.h"
#include "yub_service/service/msglog/msglog_def.h"

namespace yub {
namespace service {

enum DataMigrateOperate : int32_t {
  kDataMigrateOperateExport = 0,
  kDataMigrateOperateImport = 1,
};

class LogsArchive {
 public:
  static constexpr size_t kHeaderLength = 512;
  static constexpr int kPageSize = 500;
  static constexpr size_t kFlushBytes = 300 * 1024;
  // DoArchive's answer when the continue test said stop.
  static constexpr int kCancelled = -2;
  // Import: the header cannot be read.
  static constexpr int kBadHeader = -1;

  LogsArchive(DataMigrateOperate mode, std::shared_ptr<base::db::SQLiteDB> db, const std::string& path);
  virtual ~LogsArchive();
  LogsArchive(const LogsArchive&) = delete;
  LogsArchive& operator=(const LogsArchive&) = delete;

  // Opens the file for the mode; false when it cannot be opened.
  [[nodiscard]] bool Init(std::function<bool()> should_continue);
  // Export: writes the file; the number of records written, or kCancelled.
  int DoArchive(const std::function<bool(const MsgLog&)>& filter, const std::function<void(int)>& progress);
  // Import: reads the file into the database; the header's message count,
  // kBadHeader or kCancelled.
  int DoArchive(const std::function<void(int)>& total, const std::function<void(int)>& progress);

  int64_t DoQueryLogCountFromDB();
  int64_t GetMaxLogsTime();
  int CheckVersion();
  bool operator<<(const MsgLog& log);
  // One batch: a JSON array of record objects.
  bool operator<<(const std::string& batch);
  bool WriteLogsToDB(const std::list<MsgLog>& logs);

 private:
  // The page after (time, serial), newest first; the first page when serial < 0.
  // Reads into `page`'s entries, whose strings keep their storage from page
  // to page; the page is cut to the rows read.
  size_t QueryPage(int64_t before_time, int64_t before_serial, std::vector<MsgLog>& page);
  void FlushPending();
  bool ImportLines(const std::list<std::string>& lines);
  // Import: the next line of the file (without its line feed); false at
  // the end with nothing read, or when the file cannot be read.
  bool ReadLine(std::string& line);

  std::function<bool()> should_continue_;
  DataMigrateOperate mode_;
  std::shared_ptr<base::db::SQLiteDB> db_;
  std::string path_;
  std::ofstream out_;
  std::string pending_;
  // Import: the file (the host's, or one its callbacks named), read through
  // one descriptor as a SourceFile reads, and what was read of it.
  std::unique_ptr<base::SourceFile> in_;
  int64_t in_offset_ = 0;
  std::string in_buffer_;
  size_t in_line_start_ = 0;  // where in in_buffer_ the next line starts
};

}  // namespace service
}  // namespace yub

#endif  // YUB_SERVICE_SERVICE_DATA_MIGRATE_LOGS_ARCHIVE_H_
