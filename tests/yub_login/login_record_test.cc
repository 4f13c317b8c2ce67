// The login record's stored part is read once, by its first user; the host's
// own login data goes on top of it.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "base/at_exit.h"
#include "extension/file_util/file_util.h"
#include "extension/file_util/path_util.h"
#include "support/scoped_temp_dir.h"
#include "yub_lib/login/login_db.h"
#include "yub_lib/login/login_manager.h"
#include "yub_service/yub_service_core_manager.h"

namespace yub {
namespace {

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

TEST_F(LoginRecord, ReadOnceByItsFirstUser) {
  base::AtExitManager at_exit;  // ends the manager and its stores
  LoginManager* manager = LoginManager::GetInstance();
  EXPECT_FALSE(StoreOpened());  // making the manager reads nothing
  manager->SetHostLoginData("alice", "new-token", "{\"custom_tag\":\"t\"}", 0);
  EXPECT_TRUE(StoreOpened());
  base::core::AccountInfo info;
  manager->SetLoginAccountInfo(info);
  EXPECT_EQ(info.account, "alice");
  EXPECT_EQ(info.token, "new-token");
  EXPECT_EQ(info.custom_tag, "t");
  EXPECT_FALSE(info.flag);
  ExpectRecord(manager->GetLoginData());

  // Read once: later users find the record, with their changes, in memory.
  (void)nbase::DeleteFile(BackupPath());
  manager->SetHostLoginData("alice", "third-token", "", std::nullopt);
  manager->UpdateLoginData([](LoginData& data) { data.retry_count = 2; });
  const LoginData later = manager->GetLoginData();
  EXPECT_FALSE(StoreOpened());
  EXPECT_EQ(later.password, "third-token");
  EXPECT_EQ(later.type, 0);
  EXPECT_EQ(later.retry_count, 2);
  EXPECT_EQ(later.uid, "alice");
}

// A host call that leaves the account kind to the stored record sends the
// stored kind.
TEST_F(LoginRecord, KindLeftToTheStoredRecordIsSent) {
  base::AtExitManager at_exit;
  LoginManager* manager = LoginManager::GetInstance();
  manager->SetHostLoginData("alice", "new-token", "", std::nullopt);
  base::core::AccountInfo info;
  manager->SetLoginAccountInfo(info);
  EXPECT_TRUE(info.flag);  // the stored kind
  EXPECT_EQ(info.token, "new-token");
}

}  // namespace
}  // namespace yub
