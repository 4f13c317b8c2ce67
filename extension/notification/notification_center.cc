#include "extension/notification/notification_center.h"

#include <algorithm>

namespace base {
namespace extension {

// ---- NotificationSource ----

NotificationSource::NotificationSource(NotificaionCenter* center) : center_(center) {}

NotificationSource::~NotificationSource() { Shutdown(); }

void NotificationSource::PlatformInit() { shut_down_.store(false); }

void NotificationSource::Shutdown() {
  std::lock_guard<std::mutex> hold(lock_);
  if (shut_down_.exchange(true)) return;
  tokens_.clear();
}

void NotificationSource::onEnterBakground() {
  if (!shut_down_.load()) center_->notifyEnterBackground();
}

void NotificationSource::onEnterForeground() {
  if (!shut_down_.load()) center_->notifyEnterForeground();
}

// ---- NotificaionCenter ----

NotificaionCenter::NotificaionCenter() : source_(std::make_shared<NotificationSource>(this)) {}

NotificaionCenter::~NotificaionCenter() { source_->Shutdown(); }

void NotificaionCenter::AddObserver(NotificaionObserver* observer) {
  if (observer == nullptr) return;
  std::lock_guard<std::mutex> hold(lock_);
  if (std::find(observers_.begin(), observers_.end(), observer) == observers_.end()) {
    observers_.push_back(observer);
  }
}

void NotificaionCenter::RemoveObserver(NotificaionObserver* observer) {
  std::unique_lock<std::mutex> hold(lock_);
  auto found = std::find(observers_.begin(), observers_.end(), observer);
  if (found == observers_.end()) return;
  if (passes_ > 0) {
    *found = nullptr;  // a pass is walking the list by index
  } else {
    observers_.erase(found);
  }
  // A call already under way on another thread must end before the caller
  // may destroy the observer. One on this thread is the caller itself.
  const std::thread::id self = std::this_thread::get_id();
  call_done_.wait(hold, [&] {
    return std::none_of(calls_.begin(), calls_.end(),
                        [&](const Call& call) { return call.observer == observer && call.thread != self; });
  });
}

void NotificaionCenter::notifyEnterBackground() { Notify(&NotificaionObserver::enterBackground); }

void NotificaionCenter::notifyEnterForeground() { Notify(&NotificaionObserver::enterForeground); }

void NotificaionCenter::Notify(void (NotificaionObserver::*operation)()) {
  std::unique_lock<std::mutex> hold(lock_);
  if (observers_.empty()) return;
  ++passes_;
  const std::thread::id self = std::this_thread::get_id();
  // By index, re-reading the size: observers added during the pass are
  // reached in it, removed ones are null.
  for (size_t i = 0; i < observers_.size(); ++i) {
    NotificaionObserver* observer = observers_[i];
    if (observer == nullptr) continue;
    calls_.push_back({observer, self});
    hold.unlock();
    (observer->*operation)();
    hold.lock();
    auto call = std::find_if(calls_.begin(), calls_.end(), [&](const Call& c) {
      return c.observer == observer && c.thread == self;
    });
    calls_.erase(call);
    call_done_.notify_all();
  }
  if (--passes_ == 0) observers_.erase(std::remove(observers_.begin(), observers_.end(), nullptr), observers_.end());
}

}  // namespace extension
}  // namespace base
