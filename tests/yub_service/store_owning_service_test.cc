// Post-login services whose stores are opened together, each on its owner's
// numbered thread, before they are registered: one opening per service,
// OnLoad answering its result, and a service whose store failed staying
// registered as the core's. Also the waiting for work on numbered threads.
#include <gtest/gtest.h>

#include <atomic>
#include <cstdint>
#include <string>
#include <memory>
#include <thread>
#include <vector>

#include "base/synchronization/waitable_event.h"
#include "core/core/service.h"
#include "core/core/service_id.h"
#include "extension/file_util/file_util.h"
#include "extension/thread/framework_thread.h"
#include "extension/thread/thread_manager.h"
#include "support/scoped_core_zero.h"
#include "yub_service/db/store_backups.h"
#include "yub_service/numbered_thread_tasks.h"
#include "yub_service/store_owning_service.h"
#include "yub_service/yub_service_core_manager.h"
#include "yub_service/yub_service_manager.h"
#include "yub_user/store_thread.h"

namespace yub {
namespace service {
namespace {

using yub_user_test::StoreThread;

int64_t CurrentThreadNumber() { return nbase::ThreadManager::QueryThreadId(nbase::ThreadManager::CurrentThread()); }

// Counts its openings and the numbered thread they ran on (-1: none);
// answers `result`. Its store belongs to thread `owner`.
class FakeStoreService : public base::core::IService, public StoreOwningService {
 public:
  FakeStoreService(unsigned short id, bool result, std::atomic<int>* released, int64_t owner = kThreadMsglogIO)
      : IService(id), result_(result), released_(released), owner_(owner) {}
  void Release() override {
    ++*released_;
    delete this;
  }
  bool OnLoad() override { return OpenStoreOnce(); }
  bool OpenStore() override {
    ++openings;
    opened_on = CurrentThreadNumber();
    return result_;
  }
  int64_t StoreThread() const override { return owner_; }

  std::atomic<int> openings{0};
  std::atomic<int64_t> opened_on{-2};

 private:
  const bool result_;
  std::atomic<int>* released_;
  const int64_t owner_;
};

TEST(StoreOwningServices, StoresOpenedTogetherOnTheirThreadsOnceThenLoadedWithTheirResults) {
  testing_support::ScopedCoreZero zero;
  StoreThread history(kThreadMsglogIO, "msglog IO thread");
  StoreThread sessions(kThreadSessionIO, "session IO thread");
  std::atomic<int> released{0};
  // The friend thread is not running: the loading thread opens that store.
  std::vector<FakeStoreService*> stores = {new FakeStoreService(45001, true, &released, kThreadMsglogIO),
                                           new FakeStoreService(45002, false, &released, kThreadMsglogIO),
                                           new FakeStoreService(45003, true, &released, kThreadSessionIO),
                                           new FakeStoreService(45004, true, &released, kThreadFriendIO)};
  OpenStoresTogether({stores.begin(), stores.end()});
  for (FakeStoreService* store : stores) {
    EXPECT_EQ(store->openings.load(), 1) << store->service_id_;
    // Its owner's thread, unless the loading thread came to it first.
    if (store->opened_on.load() != CurrentThreadNumber()) {
      EXPECT_EQ(store->opened_on.load(), store->StoreThread()) << store->service_id_;
    }
  }
  EXPECT_EQ(stores[3]->opened_on.load(), CurrentThreadNumber());

  const bool loaded[] = {true, false, true, true};
  for (size_t i = 0; i < stores.size(); ++i) {
    // A store that did not open: OnLoad answers false without a second try,
    // and the service stays registered (the core owns it, nobody frees it).
    EXPECT_EQ(RegisterServiceOnCore(stores[i]), loaded[i]) << i;
    EXPECT_EQ(stores[i]->openings.load(), 1) << i;
    EXPECT_EQ(zero.core()->GetService(stores[i]->service_id_), stores[i]);
  }
  EXPECT_EQ(released.load(), 0);

  // A second service under a taken id is released and not registered.
  EXPECT_FALSE(RegisterServiceOnCore(new FakeStoreService(45001, true, &released)));
  EXPECT_EQ(released.load(), 1);
  EXPECT_EQ(zero.core()->GetService(45001), stores[0]);
}

// Callers that come while the store is being opened wait for that opening
// and answer its result: one opening, whoever asks first.
TEST(StoreOwningServices, CallersDuringTheOpeningWaitForItsResult) {
  class SlowStore : public StoreOwningService {
   public:
    int64_t StoreThread() const override { return kThreadMsglogIO; }
    bool OpenStore() override {
      ++openings;
      opening.Signal();
      may_finish.Wait();
      return true;
    }
    std::atomic<int> openings{0};
    base::WaitableEvent opening{false, false};
    base::WaitableEvent may_finish{false, false};
  };
  SlowStore store;
  std::atomic<int> answered_true{0};
  auto ask = [&] {
    if (store.OpenStoreOnce())
      ++answered_true;
  };
  std::thread first(ask);
  store.opening.Wait();
  constexpr int kLater = 4;
  // Made before any thread starts: the threads only read the list.
  std::vector<std::unique_ptr<base::WaitableEvent>> asking;
  for (int i = 0; i < kLater; ++i)
    asking.push_back(std::make_unique<base::WaitableEvent>(false, false));
  std::vector<std::thread> later;
  for (int i = 0; i < kLater; ++i) {
    later.emplace_back([&, i] {
      asking[i]->Signal();
      ask();
    });
  }
  for (const auto& event : asking)
    event->Wait();
  store.may_finish.Signal();
  first.join();
  for (std::thread& thread : later)
    thread.join();
  EXPECT_EQ(store.openings.load(), 1);
  EXPECT_EQ(answered_true.load(), 1 + kLater);
  EXPECT_TRUE(store.OpenStoreOnce());
  EXPECT_EQ(store.openings.load(), 1);
}

TEST(NumberedThreadTasks, WaitsForWorkPostedToRunningThreadsOnly) {
  StoreThread history(kThreadMsglogIO, "msglog IO thread");
  StoreThread users(kThreadUInfoIO, "UInfo IO thread");
  std::atomic<int64_t> ran_on[2] = {{-2}, {-2}};
  bool missing_ran = false;
  {
    NumberedThreadTasks tasks;
    EXPECT_TRUE(tasks.Post(kThreadMsglogIO, [&] { ran_on[0] = CurrentThreadNumber(); }));
    EXPECT_TRUE(tasks.Post(kThreadUInfoIO, [&] { ran_on[1] = CurrentThreadNumber(); }));
    // No running thread under that number: refused, never run.
    EXPECT_FALSE(tasks.Post(kThreadTeamIO, [&] { missing_ran = true; }));
    EXPECT_FALSE(tasks.Post(kThreadMsglogIO, nullptr));
    tasks.Wait();
    EXPECT_EQ(ran_on[0].load(), kThreadMsglogIO);
    EXPECT_EQ(ran_on[1].load(), kThreadUInfoIO);
    tasks.Wait();  // nothing left: returns at once
  }
  EXPECT_FALSE(missing_ran);

  // Posting to the calling thread's own number would wait for ever.
  history.Run([&] {
    NumberedThreadTasks tasks;
    bool ran = false;
    EXPECT_FALSE(tasks.Post(kThreadMsglogIO, [&] { ran = true; }));
    tasks.Wait();
    EXPECT_FALSE(ran);
  });
}

TEST(NumberedThreadTasks, ATaskAStoppingThreadDropsStillEndsTheWait) {
  std::unique_ptr<nbase::FrameworkThread> thread(
      base::extension::CreateFrameworkThread(kThreadSessionIO, "session IO thread"));
  ASSERT_TRUE(thread->Start());
  thread->WaitUntilThreadStarted();
  base::WaitableEvent blocker_running(false, false);
  base::WaitableEvent release(false, false);
  ASSERT_TRUE(nbase::ThreadManager::PostTask(kThreadSessionIO, [&] {
    blocker_running.Signal();
    release.Wait();
  }));
  blocker_running.Wait();
  NumberedThreadTasks tasks;
  ASSERT_TRUE(tasks.Post(kThreadSessionIO, [] {}));
  std::thread stopper([&] {
    release.Signal();
    thread->Stop();  // whether or not the queued task ran by then
  });
  tasks.Wait();
  stopper.join();
}

TEST(NumberedThreadTasks, RunOnThreadsOrHereRunsEachTaskOnceWhereverItIsFirstTaken) {
  StoreThread history(kThreadMsglogIO, "msglog IO thread");
  StoreThread sessions(kThreadSessionIO, "session IO thread");
  // The session thread is busy: its task is run here, and the thread, once
  // free, finds it done.
  base::WaitableEvent busy(false, false);
  base::WaitableEvent release(false, false);
  ASSERT_TRUE(nbase::ThreadManager::PostTask(kThreadSessionIO, [&] {
    busy.Signal();
    release.Wait();
  }));
  busy.Wait();
  // The history thread takes its task before this thread comes to it: the
  // last task, this thread's own, waits until the history thread started.
  base::WaitableEvent history_started(false, false);
  base::WaitableEvent history_may_end(false, false);
  std::atomic<int> runs[3] = {{0}, {0}, {0}};
  std::atomic<int64_t> ran_on[3] = {{-2}, {-2}, {-2}};
  auto record = [&](int i) {
    ++runs[i];
    ran_on[i] = CurrentThreadNumber();
  };
  RunOnThreadsOrHere({{kThreadSessionIO, [&] {
                         record(0);
                         release.Signal();
                       }},
                      {kThreadMsglogIO, [&] {
                         record(1);
                         history_started.Signal();
                         history_may_end.Wait();
                       }},
                      {-1, [&] {
                         record(2);
                         history_started.Wait();
                         history_may_end.Signal();
                       }}});
  sessions.Flush();
  const int64_t expected[] = {CurrentThreadNumber(), kThreadMsglogIO, CurrentThreadNumber()};
  for (int i = 0; i < 3; ++i) {
    EXPECT_EQ(runs[i].load(), 1) << i;
    EXPECT_EQ(ran_on[i].load(), expected[i]) << i;
  }
  RunOnThreadsOrHere({});  // nothing to run
}

TEST(StoreOwningServices, PostLoginLoadingOpensEveryStoreOfTheAccount) {
  for (const bool with_threads : {false, true}) {
    SCOPED_TRACE(with_threads ? "store threads running" : "no store threads");
    std::vector<std::unique_ptr<StoreThread>> threads;
    if (with_threads) {
      for (int64_t id : {kThreadMsglogIO, kThreadSessionIO, kThreadUInfoIO, kThreadFriendIO})
        threads.push_back(std::make_unique<StoreThread>(id, "store thread"));
    }
    testing_support::ScopedCoreZero zero("alice");
    ASSERT_TRUE(LoadPostLoginServices());
    for (const char* file : {"msg.db", "session_data.db", "sysmsg.db", "user_info.db", "friend.db"}) {
      EXPECT_TRUE(nbase::FilePathIsExist(zero.user_directory() + file, false)) << file;
      EXPECT_TRUE(nbase::FilePathIsExist(zero.user_directory() + "db_file.back/" + file + ".bk", false)) << file;
    }
  }
}

// The login's stores open with their backups held; once the login's answer is
// out, each backup is taken on its store's thread (the singleton stores on
// the thread that opened them).
TEST(StoreOwningServices, PostLoginStoresTakeTheirBackupsAfterTheLoginsAnswer) {
  std::vector<std::unique_ptr<StoreThread>> threads;
  for (int64_t id : {kThreadMsglogIO, kThreadSessionIO, kThreadUInfoIO, kThreadFriendIO})
    threads.push_back(std::make_unique<StoreThread>(id, "store thread"));
  testing_support::ScopedCoreZero zero("alice");
  const char* const files[] = {"msg.db", "session_data.db", "sysmsg.db", "user_info.db", "friend.db"};
  StoreBackups::HoldForLogin();
  ASSERT_TRUE(LoadPostLoginServices());
  for (auto& thread : threads)
    thread->Flush();
  for (const char* file : files) {
    EXPECT_TRUE(nbase::FilePathIsExist(zero.user_directory() + file, false)) << file;
    EXPECT_FALSE(nbase::FilePathIsExist(zero.user_directory() + "db_file.back/" + file + ".bk", false)) << file;
  }
  StoreBackups::ReleaseAfterLogin();
  for (auto& thread : threads)
    thread->Flush();
  for (const char* file : files)
    EXPECT_TRUE(nbase::FilePathIsExist(zero.user_directory() + "db_file.back/" + file + ".bk", false)) << file;
}

}  // namespace
}  // namespace service
}  // namespace yub
