/*
 * Unpacks a zip in two walks over its directory: the first only checks names, the second creates
 * folders and writes files. Both walks take the name from CurrentName and the destination from
 * ConfinedPath, so the path that was checked is the path written. In the second walk a failed
 * entry is remembered and the rest are still tried, so a false result can leave a partly filled
 * folder.
 */
#include "quarn/uncompress.h"

#include <unzip.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStringList>

#include "quarn/log_handler.h"

namespace {

// The path inside `root` for an entry name, or empty when it would escape.
QString ConfinedPath(const QDir& root, const QString& name) {
  // A backslash separates folders on Windows but not in the split below, and a colon can name a
  // drive there.
  if (name.isEmpty() || name.startsWith('/') || name.contains('\\') || name.contains(':')) return QString();
  const QStringList parts = name.split('/', Qt::SkipEmptyParts);
  for (const QString& part : parts)
    if (part == QLatin1String("..")) return QString();
  const QString path = QDir::cleanPath(root.absoluteFilePath(name));
  // The slash at the end keeps out siblings with the same beginning: for "/a/out/" the path
  // "/a/outer/x" does not match.
  const QString base = QDir::cleanPath(root.absolutePath()) + '/';
  return path.startsWith(base) ? path : QString();
}

struct ArchiveCloser {
  unzFile file;
  ~ArchiveCloser() { unzClose(file); }
};

QString CurrentName(unzFile zip) {
  unz_file_info64 info;
  char name[4096];
  // A failed read gives an empty name, which ConfinedPath refuses, so the first pass turns the
  // whole archive down.
  if (unzGetCurrentFileInfo64(zip, &info, name, sizeof(name), nullptr, 0, nullptr, 0) != UNZ_OK)
    return QString();
  return QString::fromUtf8(name);
}

}  // namespace

bool UncompressFolder(const QString& archive, const QString& folder) {
  unzFile zip = unzOpen64(QFile::encodeName(archive).constData());
  if (!zip) {
    create_log("uncompress: cannot open the archive");
    return false;
  }
  ArchiveCloser closer{zip};
  QDir root(folder);
  if (!root.exists() && !QDir().mkpath(folder)) return false;

  // First pass: every name must stay inside the folder.
  for (int rc = unzGoToFirstFile(zip); rc == UNZ_OK; rc = unzGoToNextFile(zip)) {
    const QString name = CurrentName(zip);
    if (ConfinedPath(root, name).isEmpty()) {
      create_log("uncompress: refused an archive with an entry outside the target folder");
      return false;
    }
  }

  bool all_written = true;
  for (int rc = unzGoToFirstFile(zip); rc == UNZ_OK; rc = unzGoToNextFile(zip)) {
    const QString name = CurrentName(zip);
    const QString path = ConfinedPath(root, name);
    if (name.endsWith('/')) {
      all_written &= QDir().mkpath(path);
      continue;
    }
    // An archive may list a file without an entry for its folder.
    QDir().mkpath(QFileInfo(path).path());
    QFile out(path);
    if (unzOpenCurrentFile(zip) != UNZ_OK || !out.open(QIODevice::WriteOnly | QIODevice::Truncate)) {
      all_written = false;
      continue;
    }
    char buffer[64 * 1024];
    int read = 0;
    while ((read = unzReadCurrentFile(zip, buffer, sizeof(buffer))) > 0) {
      if (out.write(buffer, read) != read) {
        all_written = false;
        break;
      }
    }
    if (read < 0) all_written = false;
    // Closing an entry that was read to its end also reports a checksum mismatch.
    if (unzCloseCurrentFile(zip) != UNZ_OK) all_written = false;
  }
  return all_written;
}
