// A numbered worker thread for the life of the object, for tests that call a
// class on the thread its methods check for.
#ifndef TESTS_SUPPORT_NUMBERED_THREAD_H_
#define TESTS_SUPPORT_NUMBERED_THREAD_H_

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include <gtest/gtest.h>

#include "base/synchronization/waitable_event.h"
#include "extension/thread/framework_thread.h"
#include "extension/thread/thread_manager.h"

namespace testing_support {

class NumberedThread {
 public:
  NumberedThread(int64_t id, const std::string& name)
      : id_(id), thread_(base::extension::CreateFrameworkThread(id, name)) {
    EXPECT_TRUE(thread_->Start());
    thread_->WaitUntilThreadStarted();
  }
  ~NumberedThread() {
    Flush();
    thread_->Stop();
  }
  NumberedThread(const NumberedThread&) = delete;
  NumberedThread& operator=(const NumberedThread&) = delete;

  // Runs `task` on the thread and waits for it.
  void Run(const std::function<void()>& task) {
    base::WaitableEvent done(false, false);
    ASSERT_TRUE(nbase::ThreadManager::PostTask(id_, [&] {
      task();
      done.Signal();
    }));
    done.Wait();
  }
  // Waits until everything posted to the thread so far has run.
  void Flush() {
    Run([] {});
  }
  bool IsCurrent() const { return nbase::ThreadManager::IsCurrentThread(id_); }

 private:
  int64_t id_;
  std::unique_ptr<nbase::FrameworkThread> thread_;
};

}  // namespace testing_support

#endif  // TESTS_SUPPORT_NUMBERED_THREAD_H_
