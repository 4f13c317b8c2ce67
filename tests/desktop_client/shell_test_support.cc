#include "shell_test_support.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEvent>

namespace shell_test {

bool SpinUntil(const std::function<bool()>& done) {
  // Only stops a broken test from hanging; never a timing assertion. A
  // sanitizer build's helper process (a second pair of libraries signing in)
  // can need more than twenty seconds to be ready on a loaded machine.
  constexpr int kLimitMs = 60000;
  return SpinUntil(done, kLimitMs);
}

bool SpinUntil(const std::function<bool()>& done, int limit_ms) {
  QElapsedTimer timer;
  timer.start();
  while (!done() && timer.elapsed() < limit_ms) QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 20);
  return done();
}

void FlushDeletes() { QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete); }

}  // namespace shell_test
