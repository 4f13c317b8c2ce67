/*
 * Runs a helper program and exchanges text lines with it. Output is gathered by a signal handler
 * and kept for good, so a wait searches all lines so far and also succeeds when its line came
 * before the wait began.
 */
#include "peer_process.h"

#include "shell_test_support.h"

namespace account_test {

PeerProcess::~PeerProcess() {
  if (process_.state() == QProcess::NotRunning) return;
  process_.write("quit\n");
  if (!process_.waitForFinished(shell_test::kHelperProcessMs)) process_.kill();
}

bool PeerProcess::Start(const QString& program, const QStringList& arguments, const QString& ready,
                        const QProcessEnvironment& environment) {
  // Connected before the start so that early output is not missed; half a line stays in the
  // process's buffer until its newline arrives.
  QObject::connect(&process_, &QProcess::readyReadStandardOutput, [this] {
    while (process_.canReadLine()) lines_.append(QString::fromUtf8(process_.readLine()).trimmed());
  });
  process_.setProcessChannelMode(QProcess::ForwardedErrorChannel);
  process_.setProcessEnvironment(environment);
  process_.start(program, arguments);
  return process_.waitForStarted(shell_test::kHelperProcessMs) && WaitFor(ready);
}

void PeerProcess::Write(const QString& line) { process_.write((line + "\n").toUtf8()); }

bool PeerProcess::WaitFor(const QString& prefix) {
  return shell_test::SpinUntil([&] { return !Line(prefix).isEmpty(); });
}

QString PeerProcess::Line(const QString& prefix) const {
  for (const QString& line : lines_)
    if (line.startsWith(prefix)) return line;
  return QString();
}

}  // namespace account_test
