#include "yub_service/service/data_migrate/logs_archive.h"

#include <fcntl.h>
#include <json/value.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <set>
#include <vector>

#include "base/files/file_path.h"
#include "base/files/file_util.h"
#include "base/files/file_version_info.h"
#include "extension/db/sqlite_auto_transaction.h"
#include "extension/json/json_reader.h"
#include "extension/json/json_writer.h"
#include "extension/strings/utf_conversion.h"
#include "extension/system/sdk_version.h"
#include "yub_service/service/msglog/msglog_row.h"

namespace yub {
namespace service {

namespace {

// The export keeps rows whose session type is in this list.
const std::set<int>& ExportTypeList() {
  // Never destroyed: the library's threads may read it through the process's exit.
  static const std::set<int>& list = *new std::set<int>{0, 1, 2, 3, 6, 100};
  return list;
}

const std::set<int>& ExportStatusList() {
  // Never destroyed: the library's threads may read it through the process's exit.
  static const std::set<int>& list = *new std::set<int>{0, 1, 2, 6, 7};
  return list;
}

std::string SdkVersion() {
  std::unique_ptr<base::FileVersionInfo> info(base::extension::GetModuleFileVersionInfo());
  if (info) {
    const auto version = info->file_version();
    return nbase::UTF16ToUTF8(version.data(), version.size());
  }
  // Shared objects carry no version resource: the library's own version.
  return base::extension::GetSDKPublishVersion();
}

int64_t NowMs() {
  return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::system_clock::now().time_since_epoch())
      .count();
}

bool IsText(const Json::Value& value) { return value.isString() || value.isNumeric() || value.isBool(); }

// A record member read as text; JSON numbers keep their digits.
std::string AsText(const Json::Value& value) { return IsText(value) ? value.asString() : std::string(); }

int64_t AsInt64(const Json::Value& value) {
  if (value.isInt64())
    return value.asInt64();
  if (value.isString())
    return std::atoll(value.asCString());
  return 0;
}

void AppendText(const char* key, const std::string& text, std::string& line) {
  line += key;
  base::extension::AppendCompactJsonString(text, line);
}

// A setting text names a member only literally or through an escape, so one
// with neither name and no backslash has no push texts to read: most
// messages' settings need no parse.
bool MayHoldPushTexts(const std::string& setting) {
  return setting.find('\\') != std::string::npos || setting.find("push_payload") != std::string::npos ||
         setting.find("push_content") != std::string::npos;
}

}  // namespace

LogsArchive::LogsArchive(DataMigrateOperate mode, std::shared_ptr<base::db::SQLiteDB> db, const std::string& path)
    : mode_(mode), db_(std::move(db)), path_(path) {}

LogsArchive::~LogsArchive() {
  if (out_.is_open())
    out_.close();
}

bool LogsArchive::Init(std::function<bool()> should_continue) {
  should_continue_ = std::move(should_continue);
  if (mode_ == kDataMigrateOperateExport) {
    // Made private first: the stream keeps the mode of a file that is there.
    const int fd = base::OpenPrivateFile(base::FilePath(path_), O_WRONLY | O_CREAT | O_TRUNC);
    if (fd < 0)
      return false;
    close(fd);
    out_.open(path_, std::ios::binary | std::ios::trunc);
    return out_.is_open();
  }
  if (mode_ == kDataMigrateOperateImport) {
    in_ = base::SourceFile::Open(base::FilePath(path_));
    return in_ != nullptr;
  }
  return false;
}

int64_t LogsArchive::DoQueryLogCountFromDB() {
  base::db::SQLiteStatement statement;
  if (!db_ || db_->Query(statement, "select count(*) from msglog;") != 0 || statement.NextRow() != 100)
    return -1;
  return statement.GetInt64Field(0);
}

int64_t LogsArchive::GetMaxLogsTime() {
  if (DoQueryLogCountFromDB() < 1)
    return NowMs();
  base::db::SQLiteStatement statement;
  if (db_->Query(statement, "select max(msg_time) from msglog;") != 0 || statement.NextRow() != 100)
    return NowMs();
  return statement.GetInt64Field(0);
}

int LogsArchive::CheckVersion() {
  base::db::SQLiteStatement statement;
  if (!db_ || db_->Query(statement, "SELECT * FROM version") != 0 || statement.NextRow() != 100)
    return 0;
  return statement.GetIntField(0);
}

size_t LogsArchive::QueryPage(int64_t before_time, int64_t before_serial, std::vector<MsgLog>& page) {
  size_t count = 0;
  // Paged by (time, serial): messages sharing a millisecond are never split
  // off between two pages, and the newest ones are in the first. The time
  // bound is one parameter used twice, so the search starts in the time
  // index at the bound; with two, each page walked the index from the
  // newest message and an export took time quadratic in the history.
  base::db::SQLiteStatement statement;
  const char* sql = before_serial < 0
                        ? "SELECT * FROM msglog ORDER BY msg_time DESC, serial DESC LIMIT ?"
                        : "SELECT * FROM msglog WHERE msg_time <= ?1 AND (msg_time < ?1 OR serial < ?2) "
                          "ORDER BY msg_time DESC, serial DESC LIMIT ?3";
  if (!db_ || db_->Query(statement, sql) != 0) {
    page.clear();
    return 0;
  }
  int index = 1;
  if (before_serial >= 0) {
    statement.BindInt64(index++, before_time);
    statement.BindInt64(index++, before_serial);
  }
  statement.BindInt(index, kPageSize);
  while (statement.NextRow() == 100) {
    if (count == page.size())
      page.emplace_back();
    GetMsglogFromStatement(statement, page[count++]);
  }
  page.resize(count);
  return count;
}

bool LogsArchive::operator<<(const MsgLog& log) {
  // The record object's compact text, written member by member in the
  // writer's byte order of the keys ("0" "1" "10" "11" "12" "16" "17" "2"
  // "4" "5" "6" "7" "8" "9"), without building the object.
  std::string& line = pending_;
  line += "{\"0\":";
  line += std::to_string(std::atoi(log.to_type.c_str()));
  AppendText(",\"1\":", log.to_account, line);
  Json::Value attach;
  if (!log.msg_attach.empty() && base::extension::ParseJson(log.msg_attach, attach))
    AppendText(",\"10\":", base::extension::WriteCompactJson(attach), line);
  AppendText(",\"11\":", log.uuid, line);
  line += ",\"12\":";
  line += std::to_string(static_cast<Json::Int64>(std::atoll(log.backup_ext1.c_str())));
  Json::Value setting;
  if (MayHoldPushTexts(log.setting) && base::extension::ParseJson(log.setting, setting) && setting.isObject()) {
    if (setting.isMember("push_payload"))
      AppendText(",\"16\":", AsText(setting["push_payload"]), line);
    if (setting.isMember("push_content"))
      AppendText(",\"17\":", AsText(setting["push_content"]), line);
  }
  AppendText(",\"2\":", log.from_account, line);
  line += ",\"4\":";
  line += std::to_string(log.from_client_type);
  AppendText(",\"5\":", log.from_device_id, line);
  AppendText(",\"6\":", log.from_nick, line);
  line += ",\"7\":";
  line += std::to_string(static_cast<Json::Int64>(log.msg_time));
  line += ",\"8\":";
  line += std::to_string(log.msg_content_type);
  if (!log.msg_body.empty())
    AppendText(",\"9\":", log.msg_body, line);
  line += "}\n";
  if (pending_.size() >= kFlushBytes)
    FlushPending();
  return true;
}

void LogsArchive::FlushPending() {
  out_.write(pending_.data(), static_cast<std::streamsize>(pending_.size()));
  pending_.clear();
}

int LogsArchive::DoArchive(const std::function<bool(const MsgLog&)>& filter, const std::function<void(int)>& progress) {
  if (mode_ != kDataMigrateOperateExport || !out_.is_open())
    return 0;
  out_ << std::string(kHeaderLength, ' ') << '\n';
  pending_.clear();
  int count = 0;
  int result = 0;
  int64_t before_time = 0, before_serial = -1;
  std::vector<MsgLog> page;
  for (;;) {
    if (QueryPage(before_time, before_serial, page) == 0) {
      result = count;
      break;
    }
    if (should_continue_ && !should_continue_()) {
      result = kCancelled;
      break;
    }
    for (const MsgLog& log : page) {
      if (ExportTypeList().count(std::atoi(log.to_type.c_str())) && ExportStatusList().count(log.msg_status) &&
          (!filter || filter(log))) {
        *this << log;
        ++count;
      }
    }
    before_time = page.back().msg_time;
    before_serial = page.back().serial;
    if (progress)
      progress(static_cast<int>(page.size()));
  }
  FlushPending();
  if (result > 0) {
    Json::Value header;
    header["terminal"] = 4;
    header["sdk_version"] = SdkVersion();
    header["db_version"] = CheckVersion();
    header["message_count"] = result;
    const std::string text = base::extension::WriteCompactJson(header);
    out_.seekp(0);
    if (out_.good() && text.size() <= kHeaderLength)
      out_.write(text.data(), static_cast<std::streamsize>(text.size()));
  }
  out_.close();
  return result;
}

bool LogsArchive::operator<<(const std::string& batch) {
  Json::Value records;
  if (!base::extension::ParseJson(batch, records) || !records.isArray())
    return false;
  std::list<MsgLog> logs;
  for (const Json::Value& record : records) {
    if (!record.isObject())
      continue;
    bool complete = true;
    for (const char* key : {"0", "1", "2", "4", "7", "8", "11"})
      complete = complete && record.isMember(key);
    if (!complete)
      continue;
    MsgLog log;
    log.to_type = std::to_string(AsInt64(record["0"]));
    log.to_account = AsText(record["1"]);
    log.from_account = AsText(record["2"]);
    log.from_client_type = static_cast<int32_t>(AsInt64(record["4"]));
    log.msg_time = AsInt64(record["7"]);
    log.msg_content_type = static_cast<int32_t>(AsInt64(record["8"]));
    log.uuid = AsText(record["11"]);
    if (record.isMember("5"))
      log.from_device_id = AsText(record["5"]);
    if (record.isMember("6"))
      log.from_nick = AsText(record["6"]);
    if (record.isMember("9"))
      log.msg_body = AsText(record["9"]);
    if (record.isMember("10"))
      log.msg_attach = AsText(record["10"]);
    if (record.isMember("12"))
      log.backup_ext1 = std::to_string(AsInt64(record["12"]));
    if (record.isMember("16") || record.isMember("17")) {
      Json::Value setting;
      if (record.isMember("16"))
        setting["push_payload"] = AsText(record["16"]);
      if (record.isMember("17"))
        setting["push_content"] = AsText(record["17"]);
      log.setting = base::extension::WriteCompactJson(setting);
    }
    logs.push_back(std::move(log));
  }
  if (!logs.empty())
    WriteLogsToDB(logs);
  return true;
}

bool LogsArchive::WriteLogsToDB(const std::list<MsgLog>& logs) {
  if (!db_)
    return false;
  base::db::SQLiteAutoTransaction transaction(db_.get());
  base::db::SQLiteStatement insert;
  if (db_->Query(insert, kMsglogInsertOrIgnore) != 0)
    return false;
  MsgLog with_body;  // copied only for a record whose body the rule may fill
  for (const MsgLog& log : logs) {
    const bool copy = log.msg_body.empty() && !log.msg_attach.empty();
    if (copy) {
      with_body = log;
      ApplyAttachmentBodyRule(with_body);
    }
    BindMsglogColumns(insert, 1, copy ? with_body : log);
    insert.NextRow();
    insert.Rewind();
  }
  insert.Finalize();
  return transaction.Commit();
}

bool LogsArchive::ReadLine(std::string& line) {
  constexpr int64_t kReadBytes = 64 * 1024;
  size_t searched = in_line_start_;
  size_t end;
  while ((end = in_buffer_.find('\n', searched)) == std::string::npos) {
    // Lines handed out leave the buffer only when more is read.
    in_buffer_.erase(0, in_line_start_);
    in_line_start_ = 0;
    searched = in_buffer_.size();
    in_buffer_.resize(searched + kReadBytes);
    const int64_t n = in_->ReadAt(in_offset_, &in_buffer_[searched], kReadBytes);
    in_buffer_.resize(searched + static_cast<size_t>(n > 0 ? n : 0));
    if (n < 0)
      return false;
    if (n == 0) {
      // The last line may end without a line feed.
      if (in_buffer_.empty())
        return false;
      line.swap(in_buffer_);
      in_buffer_.clear();
      return true;
    }
    in_offset_ += n;
  }
  line.assign(in_buffer_, in_line_start_, end - in_line_start_);
  in_line_start_ = end + 1;
  return true;
}

bool LogsArchive::ImportLines(const std::list<std::string>& lines) {
  std::string batch = "[";
  for (const std::string& line : lines)
    batch += line + ",";
  batch.back() = ']';
  if (lines.empty())
    batch = "[]";
  if (*this << batch)
    return true;
  // One broken line costs only itself: the others of its batch go in one by one.
  for (const std::string& line : lines)
    *this << ("[" + line + "]");
  return false;
}

int LogsArchive::DoArchive(const std::function<void(int)>& total, const std::function<void(int)>& progress) {
  if (mode_ != kDataMigrateOperateImport || !in_)
    return kBadHeader;
  std::string line;
  if (!ReadLine(line))
    return kBadHeader;
  Json::Value header;
  if (!base::extension::ParseJson(line, header) || !header.isObject() || !header.isMember("message_count") ||
      !header["message_count"].isInt()) {
    return kBadHeader;
  }
  const int count = header["message_count"].asInt();
  if (total)
    total(count);
  std::list<std::string> lines;
  // Lines of any length are read whole: a long message never cuts the file short.
  while (ReadLine(line) && !line.empty()) {
    lines.push_back(line);
    if (lines.size() < static_cast<size_t>(kPageSize))
      continue;
    ImportLines(lines);
    lines.clear();
    if (progress)
      progress(kPageSize);
    if (should_continue_ && !should_continue_())
      return kCancelled;
  }
  if (!lines.empty())
    ImportLines(lines);
  if (progress)
    progress(static_cast<int>(lines.size()));
  return count;
}

}  // namespace service
}  // namespace yub
