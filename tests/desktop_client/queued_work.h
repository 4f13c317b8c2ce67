#ifndef TESTS_DESKTOP_CLIENT_QUEUED_WORK_H_
#define TESTS_DESKTOP_CLIENT_QUEUED_WORK_H_

#include <QAbstractEventDispatcher>
#include <QCoreApplication>
#include <QEvent>
#include <QObject>
#include <QTimerEvent>

namespace client_test {

// Counts the queued work the GUI thread delivers while it lives: every event
// but the ticks of timers with an interval (an animation's next frame, a
// request's time-out: work to come, not work queued).
class QueuedWorkCounter : public QObject {
 public:
  QueuedWorkCounter() { QCoreApplication::instance()->installEventFilter(this); }
  ~QueuedWorkCounter() override { QCoreApplication::instance()->removeEventFilter(this); }
  QueuedWorkCounter(const QueuedWorkCounter&) = delete;
  QueuedWorkCounter& operator=(const QueuedWorkCounter&) = delete;

  bool eventFilter(QObject* receiver, QEvent* event) override {
    if (event->type() != QEvent::Timer || ZeroTime(receiver, static_cast<QTimerEvent*>(event)->timerId())) ++count;
    return false;
  }
  int count = 0;

 private:
  static bool ZeroTime(QObject* receiver, int id) {
    QAbstractEventDispatcher* dispatcher = QAbstractEventDispatcher::instance(receiver->thread());
    if (!dispatcher) return true;
    for (const QAbstractEventDispatcher::TimerInfo& timer : dispatcher->registeredTimers(receiver))
      if (timer.timerId == id) return timer.interval == 0;
    return true;
  }
};

// Runs what is queued for the GUI thread (posted events such as layout and
// paint requests, queued signals, zero-time timers, deferred deletions)
// until two passes over the event loop in a row deliver nothing. It never
// waits for work still to come (a reply on its way, a timer with an
// interval): a test waits for that by its own event. The bound only stops a
// page that keeps itself busy for ever.
inline void RunQueuedWork() {
  QueuedWorkCounter counter;
  int idle_passes = 0;
  for (int pass = 0; pass < 1000 && idle_passes < 2; ++pass) {
    counter.count = 0;
    QCoreApplication::sendPostedEvents();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QCoreApplication::processEvents(QEventLoop::AllEvents);
    idle_passes = counter.count == 0 ? idle_passes + 1 : 0;
  }
}

}  // namespace client_test

#endif  // TESTS_DESKTOP_CLIENT_QUEUED_WORK_H_
