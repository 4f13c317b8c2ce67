#include "shell_test_support.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEvent>

namespace shell_test {

bool SpinUntil(const std::function<bool()>& done) {
  // Only stops a broken test from hanging; never a timing assertion.
  return SpinUntil(done, kHelperProcessMs);
}

bool SpinUntil(const std::function<bool()>& done, int limit_ms) {
  QElapsedTimer timer;
  timer.start();
  while (!done() && timer.elapsed() < limit_ms) QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 20);
  return done();
}

void FlushDeletes() { QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete); }

}  // namespace shell_test
