/*
 * Lets one process per user hold a named lock, using flock on a file. check_mutex keeps the
 * descriptor in g_lock_fd, and the lock lasts until close_mutex or the end of the process.
 */
#include "quarn/instance_lock.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cstdlib>

#include <QDir>
#include <QFile>

namespace {
int g_lock_fd = -1;
}  // namespace

namespace quarn {

QString InstanceLockPath(const std::wstring& name) {
  QString folder;
  if (const char* runtime = std::getenv("XDG_RUNTIME_DIR"); runtime && *runtime && QDir(runtime).exists())
    folder = QString::fromUtf8(runtime);
  else
    folder = QDir::tempPath();
  return QDir(folder).filePath(QString::fromStdWString(name) + '-' + QString::number(getuid()) + ".lock");
}

}  // namespace quarn

bool check_mutex(const std::wstring& name) {
  if (g_lock_fd >= 0) return true;
  const QByteArray path = QFile::encodeName(quarn::InstanceLockPath(name));
  const int fd = ::open(path.constData(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
  if (fd < 0) return false;
  // LOCK_NB makes a lock held by another process fail at once instead of blocking the start.
  if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
    ::close(fd);
    return false;
  }
  g_lock_fd = fd;
  return true;
}

void close_mutex() {
  if (g_lock_fd < 0) return;
  ::flock(g_lock_fd, LOCK_UN);
  ::close(g_lock_fd);
  g_lock_fd = -1;
}
