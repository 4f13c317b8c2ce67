/*
 * Exercises the centre that tells registered observers when the application enters the background
 * or the foreground. Recorder appends its name and a letter to a shared log, so the order of calls
 * can be compared as text, while Blocking holds a call open to test removal from another thread.
 * Events come in either through the notify methods or through the centre's Source object, which
 * can be shut down and started again.
 */
#include "extension/notification/notification_center.h"

#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <future>
#include <string>
#include <thread>

#include "base/at_exit.h"

namespace {

using base::extension::NotificaionCenter;
using base::extension::NotificaionObserver;

class Recorder : public NotificaionObserver {
 public:
  Recorder(std::string name, std::string* log) : name_(std::move(name)), log_(log) {}
  void enterBackground() override {
    *log_ += name_ + "B ";
    // Runs after the log entry, so an observer that removes itself here has already been recorded.
    if (on_background) on_background();
  }
  void enterForeground() override { *log_ += name_ + "F "; }
  std::function<void()> on_background;

 private:
  std::string name_;
  std::string* log_;
};

TEST(NotificationCenter, ObserversHeardInOrderAndOnce) {
  NotificaionCenter center;
  std::string log;
  Recorder a("a", &log), b("b", &log);
  center.AddObserver(&a);
  center.AddObserver(&b);
  // Adding an observer twice keeps its first place and does not make it heard twice.
  center.AddObserver(&a);
  center.notifyEnterBackground();
  center.notifyEnterForeground();
  EXPECT_EQ("aB bB aF bF ", log);
  center.RemoveObserver(&a);
  center.RemoveObserver(&a);  // not registered any more: ignored
  log.clear();
  center.notifyEnterBackground();
  EXPECT_EQ("bB ", log);
}

TEST(NotificationCenter, RemovalAndAdditionDuringAPass) {
  NotificaionCenter center;
  std::string log;
  Recorder a("a", &log), b("b", &log), c("c", &log), d("d", &log);
  // a takes out itself and b, whose turn has not come, and appends d. The running pass must cope
  // with its list changing under it.
  a.on_background = [&] {
    center.RemoveObserver(&a);
    center.RemoveObserver(&b);
    center.AddObserver(&d);
  };
  center.AddObserver(&a);
  center.AddObserver(&b);
  center.AddObserver(&c);
  center.notifyEnterBackground();
  EXPECT_EQ("aB cB dB ", log) << "b removed before its turn; d added and reached in the same pass";
  log.clear();
  center.notifyEnterForeground();
  EXPECT_EQ("cF dF ", log);
}

TEST(NotificationCenter, SourceForwardsUntilShutDown) {
  NotificaionCenter center;
  std::string log;
  Recorder a("a", &log);
  center.AddObserver(&a);
  center.Source()->onEnterBakground();
  center.Source()->onEnterForeground();
  EXPECT_EQ("aB aF ", log);
  center.Source()->Shutdown();
  // A second shutdown must be harmless; PlatformInit below brings forwarding back with a still
  // registered.
  center.Source()->Shutdown();
  center.Source()->onEnterBakground();
  EXPECT_EQ("aB aF ", log);
  center.Source()->PlatformInit();
  center.Source()->onEnterForeground();
  EXPECT_EQ("aB aF aF ", log);
}

TEST(NotificationCenter, ProcessWideInstance) {
  base::AtExitManager exit_manager;  // destroys the centre at the end of the test
  NotificaionCenter* center = NotificaionCenter::GetInstance();
  ASSERT_NE(nullptr, center);
  EXPECT_EQ(center, NotificaionCenter::GetInstance());
  std::string log;
  Recorder a("a", &log);
  center->AddObserver(&a);
  center->Source()->onEnterForeground();
  center->RemoveObserver(&a);
  EXPECT_EQ("aF ", log);
}

class Blocking : public NotificaionObserver {
 public:
  void enterBackground() override {
    entered.set_value();
    release.get_future().wait();
    finished = true;
  }
  void enterForeground() override {}
  // A promise can be set once, so a second enterBackground on the same observer would throw.
  std::promise<void> entered;
  std::promise<void> release;
  std::atomic<bool> finished{false};
};

TEST(NotificationCenter, RemoveWaitsForACallOnAnotherThread) {
  NotificaionCenter center;
  Blocking observer;
  center.AddObserver(&observer);
  std::thread notifier([&] { center.notifyEnterBackground(); });
  // Waits until the notifier is inside the callback, so removal cannot come before the call has
  // begun.
  observer.entered.get_future().wait();
  std::thread remover([&] {
    center.RemoveObserver(&observer);
    // Once removal returns the observer may be destroyed: its call is over.
    EXPECT_TRUE(observer.finished);
  });
  // If removal is already waiting, this lets it go on; if the remover starts late, the call may be
  // over by then. The check on finished holds both ways.
  observer.release.set_value();
  remover.join();
  notifier.join();
}

}  // namespace
