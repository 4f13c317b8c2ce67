#ifndef QUARN_LOG_HANDLER_H_
#define QUARN_LOG_HANDLER_H_

#include <QMutex>
#include <QString>

// The client's log: one file, one line per call. Any thread may write.
class LogHandler {
 public:
  static LogHandler* LogInstance();

  // Folder of "vorlin.log"; until it is set, lines go to stderr.
  void SetLogFolder(const QString& folder);
  QString LogFilePath() const;
  // Where a crash dump would be written. Kept for the caller; this platform
  // writes no dumps of its own.
  void SetDumpPath(const QString& path);
  QString DumpPath() const;

  void Write(const QString& line);

 private:
  LogHandler() = default;
  mutable QMutex mutex_;
  QString file_path_;
  QString dump_path_;
};

// Appends one line to the log, with secrets (sign, sid, token and password
// values in query or form texts) masked.
void create_log(const QString& line);

namespace quarn {

// Masks the values of secret-bearing keys ("sign=", "sid=", "token=",
// "password=" and their relatives) in `text`.
QString RedactSecrets(const QString& text);

}  // namespace quarn

#endif  // QUARN_LOG_HANDLER_H_
