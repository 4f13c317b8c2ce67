// The login record's stored part is read off the host's login call: on the
// event thread (100) when it runs, by the first reader that finds the read
// not started, or at the manager's making when there is no such thread. The
// host's own login data is never lost, whichever comes first.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "base/at_exit.h"
#include "base/synchronization/waitable_event.h"
#include "extension/file_util/file_util.h"
#include "extension/file_util/path_util.h"
#include "extension/thread/framework_thread.h"
#include "extension/thread/thread_manager.h"
#include "support/scoped_temp_dir.h"
#include "yub_lib/login/login_db.h"
#include "yub_lib/login/login_manager.h"
#include "yub_service/yub_service_core_manager.h"

namespace yub {
namespace {

constexpr int64_t kEventThread = service::kThreadMiscGlobal;

class LoginRecord : public ::testing::Test {
 protected:
  void SetUp() override {
    base::extension::SetLocalAppDataDir(temp_.path());
    ASSERT_TRUE(base::extension::CreateDirectoryRecursively(base::extension::GetAppDataPath()));
    // A returning account: its row is the current one.
    LoginDB store;
    ASSERT_TRUE(store.Load());
    LoginData row;
    row.uid = "alice";
    row.name = "alice";
    row.password = "stored-token";
    row.type = 1;
    row.status = 1;
    row.remember = 1;
    row.autologin = 1;
    ASSERT_TRUE(store.WriteLoginData(row));
    store.Close();
    // Every opening copies the file aside: the copy tells whether it opened.
    (void)nbase::DeleteFile(BackupPath());
    ASSERT_FALSE(StoreOpened());
  }

  static std::string BackupPath() { return base::extension::GetAppDataPath() + "db_file.back/index.db.bk"; }
  static bool StoreOpened() { return nbase::FilePathIsExist(BackupPath(), false); }

  // Waits until everything posted to the event thread so far has run.
  static void Flush() {
    base::WaitableEvent done(false, false);
    if (nbase::ThreadManager::PostTask(kEventThread, [&done] { done.Signal(); }))
      done.Wait();
  }

  // The stored part and the host's login data, as a login would send them.
  static void ExpectRecord(const LoginData& data) {
    EXPECT_EQ(data.uid, "alice");
    EXPECT_EQ(data.remember, 1);
    EXPECT_EQ(data.autologin, 1);
    EXPECT_EQ(data.status, 1);
    EXPECT_EQ(data.name, "alice");
    EXPECT_EQ(data.password, "new-token");
    EXPECT_EQ(data.extension, "{\"custom_tag\":\"t\"}");
    EXPECT_EQ(data.type, 0);
  }

  testing_support::ScopedTempDir temp_;
};

TEST_F(LoginRecord, ReadOffTheCallWhereverItIsFirstTaken) {
  enum class Thread { kNone, kFree, kBusy };
  for (Thread thread : {Thread::kNone, Thread::kFree, Thread::kBusy}) {
    SCOPED_TRACE(static_cast<int>(thread));
    (void)nbase::DeleteFile(BackupPath());
    ASSERT_FALSE(StoreOpened());
    std::unique_ptr<nbase::FrameworkThread> event_thread;
    base::WaitableEvent release(true, false);
    if (thread != Thread::kNone) {
      event_thread.reset(base::extension::CreateFrameworkThread(kEventThread, "event"));
      ASSERT_TRUE(event_thread->Start());
      event_thread->WaitUntilThreadStarted();
      if (thread == Thread::kBusy) {
        ASSERT_TRUE(nbase::ThreadManager::PostTask(kEventThread, [&release] { release.Wait(); }));
      }
    }
    {
      base::AtExitManager at_exit;  // ends the manager and its stores
      LoginManager* manager = LoginManager::GetInstance();
      // The host's login call never waits for the store.
      manager->SetHostLoginData("alice", "new-token", "{\"custom_tag\":\"t\"}", 0);
      // What the login sends is the host's: it needs no stored record.
      base::core::AccountInfo info;
      manager->SetLoginAccountInfo(info);
      EXPECT_EQ(info.account, "alice");
      EXPECT_EQ(info.token, "new-token");
      EXPECT_EQ(info.custom_tag, "t");
      EXPECT_FALSE(info.flag);
      if (thread == Thread::kNone) {
        EXPECT_TRUE(StoreOpened());  // nowhere else to read it
      } else if (thread == Thread::kBusy) {
        EXPECT_FALSE(StoreOpened());  // queued behind the busy thread
      } else {
        Flush();
        EXPECT_TRUE(StoreOpened());  // read there, meanwhile
      }
      // The first reader of a read nobody started makes it; the thread's turn
      // then finds it done.
      ExpectRecord(manager->GetLoginData());
      EXPECT_TRUE(StoreOpened());
      release.Signal();
      Flush();
      ExpectRecord(manager->GetLoginData());

      // After the read, changes land on the record as they always did.
      manager->SetHostLoginData("alice", "third-token", "", std::nullopt);
      manager->UpdateLoginData([](LoginData& data) { data.retry_count = 2; });
      const LoginData later = manager->GetLoginData();
      EXPECT_EQ(later.password, "third-token");
      EXPECT_EQ(later.type, 0);
      EXPECT_EQ(later.retry_count, 2);
      EXPECT_EQ(later.uid, "alice");
      if (event_thread)
        event_thread->Stop();
    }
  }
}

// A host call that leaves the account kind to the stored record: what the
// login sends waits for the record (made here by the caller, the event
// thread being busy).
TEST_F(LoginRecord, KindLeftToTheStoredRecordIsReadBeforeSending) {
  std::unique_ptr<nbase::FrameworkThread> event_thread(base::extension::CreateFrameworkThread(kEventThread, "event"));
  ASSERT_TRUE(event_thread->Start());
  event_thread->WaitUntilThreadStarted();
  base::WaitableEvent release(true, false);
  ASSERT_TRUE(nbase::ThreadManager::PostTask(kEventThread, [&release] { release.Wait(); }));
  {
    base::AtExitManager at_exit;
    LoginManager* manager = LoginManager::GetInstance();
    manager->SetHostLoginData("alice", "new-token", "", std::nullopt);
    EXPECT_FALSE(StoreOpened());
    base::core::AccountInfo info;
    manager->SetLoginAccountInfo(info);
    EXPECT_TRUE(StoreOpened());
    EXPECT_TRUE(info.flag);  // the stored kind
    EXPECT_EQ(info.token, "new-token");
    release.Signal();
    Flush();
    event_thread->Stop();
  }
}

}  // namespace
}  // namespace yub
