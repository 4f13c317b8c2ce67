/*
 * Writes timestamped lines to one log file, or to stderr while no path is set. create_log passes
 * each line to the single LogHandler, whose Write masks secrets and formats the text before it
 * takes the mutex. That mutex guards both paths and the append, so lines from several threads do
 * not mix.
 */
#include "quarn/log_handler.h"

#include <cstdio>

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QMutexLocker>
#include <QRegularExpression>

namespace quarn {

QString RedactSecrets(const QString& text) {
  // key=value pairs of query and form texts, and "key":"value" pairs of JSON.
  static const QRegularExpression kPair(
      R"(((?:^|[?&;\s"'])[A-Za-z0-9_]*(?:sign|sid|token|password|pwd)[A-Za-z0-9_]*=)[^&\s"']*)",
      QRegularExpression::CaseInsensitiveOption);
  static const QRegularExpression kJson(
      R"(("[A-Za-z0-9_]*(?:sign|sid|token|password|pwd)[A-Za-z0-9_]*"\s*:\s*")[^"]*)",
      QRegularExpression::CaseInsensitiveOption);
  QString out = text;
  // Group 1 holds the key and its separator, so only the value is replaced: "?token=abc&x=1"
  // becomes "?token=***&x=1".
  out.replace(kPair, QStringLiteral("\\1***"));
  out.replace(kJson, QStringLiteral("\\1***"));
  return out;
}

}  // namespace quarn

LogHandler* LogHandler::LogInstance() {
  // A local static is initialised once, even when several threads make the first call together.
  static LogHandler instance;
  return &instance;
}

void LogHandler::SetLogFolder(const QString& folder) {
  QDir().mkpath(folder);
  QMutexLocker lock(&mutex_);
  file_path_ = QDir(folder).filePath(QStringLiteral("vorlin.log"));
}

QString LogHandler::LogFilePath() const {
  QMutexLocker lock(&mutex_);
  return file_path_;
}

void LogHandler::SetDumpPath(const QString& path) {
  QMutexLocker lock(&mutex_);
  dump_path_ = path;
}

QString LogHandler::DumpPath() const {
  QMutexLocker lock(&mutex_);
  return dump_path_;
}

void LogHandler::Write(const QString& line) {
  const QByteArray text =
      (QDateTime::currentDateTime().toString(QStringLiteral("[MM-dd hh:mm:ss.zzz] ")) +
       quarn::RedactSecrets(line) + '\n')
          .toUtf8();
  QMutexLocker lock(&mutex_);
  if (file_path_.isEmpty()) {
    std::fwrite(text.constData(), 1, static_cast<size_t>(text.size()), stderr);
    return;
  }
  // Declared after the lock, the file is closed before the mutex is released, so the next writer
  // appends after a complete line.
  QFile file(file_path_);
  if (file.open(QIODevice::Append | QIODevice::WriteOnly)) file.write(text);
}

void create_log(const QString& line) { LogHandler::LogInstance()->Write(line); }
