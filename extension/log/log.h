#ifndef EXTENSION_LOG_LOG_H_
#define EXTENSION_LOG_LOG_H_

#include <atomic>
#include <charconv>
#include <cstdint>
#include <cstring>
#include <string>

#include "base/threading/platform_thread.h"
#include "base/time/time.h"
#include "extension/log/log_file.h"
#include "extension/memory/singleton.h"
#include "extension/strings/string_format.h"
#include "zorvane_export.h"

namespace nbase {

// The statement code below is compiled into every library that logs, so what
// it calls is exported.
// "[MM-DD hh:mm:ss.mmm ": what StringPrintf("[%02d-%02d %02d:%02d:%02d.%03d ")
// gives, without its cost on every statement.
ZORVANE_EXPORT std::string FormatTimePrefix(const base::Time::Exploded& time);
// The same text appended to out.
ZORVANE_EXPORT void AppendTimePrefix(const base::Time::Exploded& time, std::string& out);
// getpid(), kept after the first call (and renewed in a forked child): a
// system call per statement would cost more than the rest of the line.
ZORVANE_EXPORT int CurrentProcessId();

// A smaller number is more severe. A statement that sets no level is LV_PRO.
enum LOG_LEVEL {
  LV_ERR = 2,  // error
  LV_WAR = 3,  // warning
  LV_APP = 5,  // application
  LV_PRO = 6,  // protocol detail
};

// Tags of the two process-wide logs; LogFlag<tag> selects one.
struct Log {};
struct HttpLog {};
template <typename Tag>
struct ZORVANE_EXPORT LogFlag {
  typedef Tag tag_type;
};

// One process-wide log object per flag: a level filter in front of a log
// file. Any thread may write. The owner sets log_path_, calls
// log_file_.Init(path, 0, 0) and sets log_level_, in that order, before other
// threads log; until a path is set nothing is written. Destroyed by the
// at-exit manager like every singleton: its staged lines stay in the side
// file and reach the log when a later instance is given the same path.
template <typename Flag>
class ZORVANE_EXPORT TQLogImpl : public Singleton<TQLogImpl<Flag>> {
 public:
  ~TQLogImpl() override = default;

  void WriteLog(LOG_LEVEL level, const std::string& line) {
    if (log_level_.load(std::memory_order_relaxed) < level) return;
    if (log_path_.empty()) return;
    log_file_.WriteLog(line);
  }

  // Whether a statement of this level passes the level filter; checked
  // before a statement is formatted.
  bool IsLevelEnabled(int level) const { return log_level_.load(std::memory_order_relaxed) >= level; }

  LogFile log_file_;
  std::string log_path_;
  std::atomic<int32_t> log_level_{LV_APP};

 private:
  friend class Singleton<TQLogImpl<Flag>>;
  TQLogImpl() = default;
};

extern template class ZORVANE_EXPORT TQLogImpl<LogFlag<Log>>;
extern template class ZORVANE_EXPORT TQLogImpl<LogFlag<HttpLog>>;

// One log statement, a local object of the thread that logs (no locks).
// "{0}", "{1}", ... in the format text are filled in numeric order by the
// << operands; an operand whose placeholder is missing, or stands before the
// previous one, is dropped. The line goes to the flag's log when the
// statement ends:
//   [MM-DD hh:mm:ss.mmm pid-tid]message\r\n
template <typename Flag>
class ZORVANE_EXPORT TQLogHelper {
 public:
  TQLogHelper(const char* file, long line) : index_(0), level_(LV_PRO) {
    (void)file;
    (void)line;
    Stamp();
  }
  TQLogHelper(const char* file, long line, LOG_LEVEL level, const char* format) : TQLogHelper(file, line) {
    level_ = level;
    if (format) string_ = format;
  }
  TQLogHelper(const char* file, long line, LOG_LEVEL level, const std::string& format)
      : TQLogHelper(file, line) {
    level_ = level;
    string_ = format;
  }
  ~TQLogHelper() {
    std::string line;
    TLog(line);
    TQLogImpl<Flag>::GetInstance()->WriteLog(level_, line);
  }
  TQLogHelper(const TQLogHelper&) = delete;
  TQLogHelper& operator=(const TQLogHelper&) = delete;

  TQLogHelper& operator<<(const char* text) { return text ? Fill(text, strlen(text)) : Fill("", 0); }
  TQLogHelper& operator<<(const std::string& text) { return Fill(text.data(), text.size()); }
  TQLogHelper& operator<<(bool value) { return value ? Fill("true", 4) : Fill("false", 5); }
  TQLogHelper& operator<<(short value) { return FillNumber(value); }
  TQLogHelper& operator<<(int value) { return FillNumber(value); }
  TQLogHelper& operator<<(unsigned int value) { return FillNumber(value); }
  TQLogHelper& operator<<(long value) { return FillNumber(value); }
  TQLogHelper& operator<<(unsigned long value) { return FillNumber(value); }
  TQLogHelper& operator<<(long long value) { return FillNumber(value); }
  TQLogHelper& operator<<(unsigned long long value) { return FillNumber(value); }
  TQLogHelper& operator<<(unsigned char value) { return FillNumber(static_cast<unsigned>(value)); }
  TQLogHelper& operator<<(unsigned short value) { return FillNumber(static_cast<unsigned>(value)); }

  // Position of the next placeholder in the remaining format text, -1 when
  // absent; placeholder_length gets its length.
  int FindArg(int& placeholder_length) {
    char placeholder[24];
    placeholder[0] = '{';
    const std::to_chars_result number = std::to_chars(placeholder + 1, placeholder + sizeof(placeholder) - 1, index_);
    *number.ptr = '}';
    placeholder_length = static_cast<int>(number.ptr + 1 - placeholder);
    const size_t from = Consumed();
    const std::string::size_type pos = string_.find(placeholder, from, static_cast<size_t>(placeholder_length));
    return pos == std::string::npos ? -1 : static_cast<int>(pos - from);
  }

  // The finished line.
  void TLog(std::string& line) {
    const size_t from = Consumed();
    line.reserve(prefix_.size() + output_.size() + (string_.size() - from) + 3);
    line = prefix_;
    line += ']';
    line += output_;
    line.append(string_, from, std::string::npos);
    line += "\r\n";
    output_.append(string_, from, std::string::npos);
    string_.clear();
    consumed_ = 0;
  }

  // Set right after construction by the code making the statement.
  std::string string_;  // format text; its first consumed_ bytes are in output_
  std::string output_;  // message built so far
  int index_;           // next placeholder number
  LOG_LEVEL level_;

 private:
  // "[MM-DD hh:mm:ss.mmm pid-tid", the line's start before "]".
  void Stamp() {
    base::Time::Exploded now;
    base::Time::Now().LocalExplode(&now);
    prefix_.reserve(40);
    AppendTimePrefix(now, prefix_);
    char digits[48];
    char* end = std::to_chars(digits, digits + 20, CurrentProcessId()).ptr;
    *end++ = '-';
    end = std::to_chars(end, digits + sizeof(digits), base::PlatformThread::CurrentId()).ptr;
    prefix_.append(digits, static_cast<size_t>(end - digits));
  }

  // The format text may have been replaced or cut since the last fill.
  size_t Consumed() const { return consumed_ < string_.size() ? consumed_ : string_.size(); }

  template <typename Number>
  TQLogHelper& FillNumber(Number value) {
    char digits[24];
    const std::to_chars_result number = std::to_chars(digits, digits + sizeof(digits), value);
    return Fill(digits, static_cast<size_t>(number.ptr - digits));
  }

  // Copies the format text up to the next placeholder and the argument in
  // its place, without moving the rest of the format text.
  TQLogHelper& Fill(const char* argument, size_t argument_length) {
    int placeholder_length = 0;
    const int pos = FindArg(placeholder_length);
    if (pos >= 0) {
      const size_t from = Consumed();
      if (output_.capacity() == 0) output_.reserve(string_.size() + argument_length + 32);
      output_.append(string_, from, static_cast<size_t>(pos));
      output_.append(argument, argument_length);
      consumed_ = from + static_cast<size_t>(pos + placeholder_length);
    }
    ++index_;
    return *this;
  }

  std::string prefix_;
  size_t consumed_ = 0;
};

namespace internal {
// Turns the statement expression into void so the macros below work as one
// expression in either branch of "?:".
struct LogVoidify {
  template <typename Statement>
  void operator&(const Statement&) {}
};
}  // namespace internal

}  // namespace nbase

// A statement of `level` to the log of `flag`. Its operands are evaluated and
// the line formatted only when the level passes the log's filter:
//   YLOG_APP("Receive Packet : SID {0} CID {1}") << sid << cid;
#define YLOG_STATEMENT(flag, level, format)                                            \
  !::nbase::TQLogImpl<flag>::GetInstance()->IsLevelEnabled(level)                      \
      ? (void)0                                                                        \
      : ::nbase::internal::LogVoidify() & ::nbase::TQLogHelper<flag>(__FILE__, __LINE__, level, format)

#define YLOG(level, format) YLOG_STATEMENT(::nbase::LogFlag<::nbase::Log>, level, format)
#define YLOG_ERR(format) YLOG(::nbase::LV_ERR, format)
#define YLOG_WAR(format) YLOG(::nbase::LV_WAR, format)
#define YLOG_APP(format) YLOG(::nbase::LV_APP, format)
#define YLOG_PRO(format) YLOG(::nbase::LV_PRO, format)

#define YHTTPLOG(level, format) YLOG_STATEMENT(::nbase::LogFlag<::nbase::HttpLog>, level, format)
#define YHTTPLOG_ERR(format) YHTTPLOG(::nbase::LV_ERR, format)
#define YHTTPLOG_WAR(format) YHTTPLOG(::nbase::LV_WAR, format)
#define YHTTPLOG_APP(format) YHTTPLOG(::nbase::LV_APP, format)
#define YHTTPLOG_PRO(format) YHTTPLOG(::nbase::LV_PRO, format)

#endif  // EXTENSION_LOG_LOG_H_
