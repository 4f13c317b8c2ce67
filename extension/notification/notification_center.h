#ifndef EXTENSION_NOTIFICATION_NOTIFICATION_CENTER_H_
#define EXTENSION_NOTIFICATION_NOTIFICATION_CENTER_H_

#include <atomic>
#include <condition_variable>
#include <list>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "extension/memory/singleton.h"
#include "zorvane_export.h"

namespace base {
namespace extension {

// Implemented by whoever wants to hear that the application went to the
// background or came back. The centre never deletes an observer.
class ZORVANE_EXPORT NotificaionObserver {
 public:
  virtual void enterBackground() = 0;
  virtual void enterForeground() = 0;

 protected:
  ~NotificaionObserver() = default;
};

class NotificaionCenter;

// Where the application-activity notices come from. This platform sends the
// library none, so it stays silent unless a host (or a test) raises a notice
// through onEnterBakground()/onEnterForeground(). Any thread may call it.
class ZORVANE_EXPORT NotificationSource {
 public:
  explicit NotificationSource(NotificaionCenter* center);
  ~NotificationSource();
  NotificationSource(const NotificationSource&) = delete;
  NotificationSource& operator=(const NotificationSource&) = delete;

  // Clears the shut-down flag, so notices are forwarded again.
  void PlatformInit();
  // Once: sets the shut-down flag; later notices reach no observer.
  void Shutdown();
  void onEnterBakground();
  void onEnterForeground();

 private:
  NotificaionCenter* center_;
  std::mutex lock_;
  std::list<void*> tokens_;  // registrations with a system notifier: none here
  std::atomic<bool> shut_down_{false};
};

// The process-wide centre (GetInstance) that hands activity notices to its
// observers; the at-exit manager destroys it, shutting its source down first.
// Any thread may add, remove or notify. Observers are called without the
// centre's lock held; an observer may add or remove observers from inside
// its call. Once RemoveObserver returns on a thread, no other thread is
// inside a call of that observer and none will start.
class ZORVANE_EXPORT NotificaionCenter : public nbase::Singleton<NotificaionCenter, true> {
 public:
  NotificaionCenter();
  ~NotificaionCenter() override;
  NotificaionCenter(const NotificaionCenter&) = delete;
  NotificaionCenter& operator=(const NotificaionCenter&) = delete;

  // An observer is held at most once.
  void AddObserver(NotificaionObserver* observer);
  // A pointer that is not registered is ignored.
  void RemoveObserver(NotificaionObserver* observer);
  std::shared_ptr<NotificationSource> Source() const { return source_; }
  // Calls every observer in registration order; observers added during the
  // pass are called in the same pass, removed ones are skipped from then on.
  void notifyEnterBackground();
  void notifyEnterForeground();

 private:
  struct Call {
    NotificaionObserver* observer;
    std::thread::id thread;
  };
  void Notify(void (NotificaionObserver::*operation)());

  std::mutex lock_;
  std::condition_variable call_done_;
  std::vector<NotificaionObserver*> observers_;  // removed ones are nulled during passes
  int passes_ = 0;                               // notification passes in progress
  std::vector<Call> calls_;                      // observer calls in progress
  std::shared_ptr<NotificationSource> source_;
};

}  // namespace extension
}  // namespace base

#endif  // EXTENSION_NOTIFICATION_NOTIFICATION_CENTER_H_
