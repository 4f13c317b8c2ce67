/*
 * Holds the start-up decisions and the hand-over of the instance lock on a restart: RestartClient
 * frees the lock and marks the child's environment, and TakeInstanceLock in the child reads that
 * mark and retries.
 */
#include "shell/startup.h"

#include <QCoreApplication>
#include <QProcess>
#include <QProcessEnvironment>
#include <QStringList>
#include <QThread>

#include "quarn/instance_lock.h"
#include "shell/client_constants.h"

namespace {
// Marks a process started by RestartClient.
const char kRestartedVariable[] = "VORLIN_RESTARTED";
constexpr int kLockRetryMs = 100;
}  // namespace

bool NeedsLayerBackedScene(const QString& product_version) {
  const QStringList parts = product_version.split('.', Qt::KeepEmptyParts);
  // Guards parts[1] below: "11" has only one part.
  if (parts.size() < 2) return false;
  return parts[0].toInt() >= 10 && parts[1].toInt() >= 16;
}

QString BuildUserAgent(const QString& version, const QString& pretty_product_name, const QString& client_type) {
  QString product = pretty_product_name;
  product.remove(' ');
  return "PC-" + version + " " + product + " APPID:" + client_type;
}

bool RestartClient() {
  close_mutex();
  QProcess process;
  process.setProgram(QCoreApplication::applicationFilePath());
  QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
  env.insert(kRestartedVariable, "1");
  process.setProcessEnvironment(env);
  return process.startDetached();
}

bool TakeInstanceLock(int limit_ms) {
  const bool restarted = qEnvironmentVariableIsSet(kRestartedVariable);
  // Removed at once, so that processes this one starts do not inherit the mark; `restarted` keeps
  // the answer.
  qunsetenv(kRestartedVariable);
  if (check_mutex(kInstanceLockName)) return true;
  if (!restarted) return false;
  // The old process may still be on its way out.
  for (int waited = 0; waited < limit_ms; waited += kLockRetryMs) {
    // With main()'s limit of 5000 ms this makes up to 50 tries after the first.
    QThread::msleep(kLockRetryMs);
    if (check_mutex(kInstanceLockName)) return true;
  }
  return false;
}
