// Logins whose stores were opened ahead and which then end otherwise than
// the common way: another account next, a clean-up right after the call, a
// link that never connects, a logout right after the success.
#include <map>
#include <memory>
#include <string>

#include <gtest/gtest.h>
#include <json/json.h>

#include "base/synchronization/waitable_event.h"
#include "core/core/service_id.h"
#include "core/core/system_info.h"
#include "extension/file_util/file_util.h"
#include "extension/file_util/path_util.h"
#include "extension/thread/thread_manager.h"
#include "support/folder_facts.h"
#include "devserver/dev_auth_service.h"
#include "stores_ahead_test_support.h"
#include "support/yub/yub_dev_server_fixture.h"
#include "yub_lib/api/yub_timing.h"
#include "yub_sdk/yub_client.h"
#include "yub_service/yub_service_core_manager.h"

namespace login_test {
namespace {

using testing_support::DevAuthService;
using testing_support::FolderSnapshot;
using testing_support::LoginHost;
using testing_support::OpenFilesUnder;

class LoginStoresAheadEdgesE2E : public testing_support::YubDevServerFixture {
 protected:
  using Snapshot = std::map<std::string, std::string>;

  void SetUp() override { StartServer(Network::kUp); }

  bool Start() {
    // Every login asks the discovery service first, so the stores open while
    // its reply travels (or is held).
    if (!InitWithServer(R"({"need_update_lbs_befor_relogin": true})"))
      return false;
    alice_ = UserFolderOf("alice");
    bob_ = UserFolderOf("bob");
    return true;
  }
  int Staged(const std::string& folder) const { return StagedCopies(folder); }
  void LoginLogout(const char* account) {
    LoginHost host;
    host.Login("devappkey", account, std::string(account) + "-token");
    ASSERT_TRUE(host.WaitFor("login", LoginHost::Step(3, 200)));
    host.Logout(1);
    ASSERT_TRUE(host.WaitForCount("logout", 1));
  }
  void HoldDiscovery() {
    server_.discovery().SetReplyAdjuster([](testing_support::HttpReply& reply) { reply.hold = true; });
  }
  // Nothing in the account's folder is open, has a copy staged, or differs
  // from the snapshot taken before the login.
  void ExpectAccountFolderUntouched(const std::string& folder, const Snapshot& before) const {
    EXPECT_EQ(OpenFilesUnder(folder), 0);
    EXPECT_EQ(Staged(folder), 0);
    EXPECT_EQ(FolderSnapshot(folder), before);
  }

  std::string alice_;
  std::string bob_;
};

// Alice's login is abandoned with her stores open ahead; bob logs in (his
// first), then alice again: nothing of hers changed meanwhile, and her
// returning login still ends with her services.
TEST_F(LoginStoresAheadEdgesE2E, AnotherAccountAfterAnAbandonedLogin) {
  ASSERT_TRUE(Start());
  LoginLogout("alice");
  FlushLoginWork();
  const auto before = FolderSnapshot(alice_);
  {
    LoginHost host;
    HoldDiscovery();
    host.Login("devappkey", "alice", "alice-token");
    ASSERT_TRUE(server_.discovery().http().WaitForHeld(1));
    FlushLoginWork();
    ASSERT_EQ(Staged(alice_), 5);
    // The login the logout cuts short would be tried again after a wait.
    yub::Timing().login_retry_unit = base::TimeDelta::FromSeconds(3600);
    const size_t requests_before = server_.requests(DevAuthService::kSid, DevAuthService::kLogin).size();
    server_.Withhold(DevAuthService::kSid, DevAuthService::kLogin);
    server_.discovery().SetReplyAdjuster(nullptr);
    server_.discovery().http().ReleaseAllHeld();
    ASSERT_TRUE(server_.WaitFor([&] {
      return server_.requests(DevAuthService::kSid, DevAuthService::kLogin).size() == requests_before + 1;
    }));
    host.Logout(1);
    ASSERT_TRUE(host.WaitForCount("logout", 1));
    FlushLoginWork();
  }
  server_.ClearRules();
  ExpectAccountFolderUntouched(alice_, before);
  {
    LoginHost host;
    host.Login("devappkey", "bob", "bob-token");
    ASSERT_TRUE(host.WaitFor("login", LoginHost::Step(3, 200)));
    EXPECT_NE(yub::service::GetServiceFromCore(base::core::SVID_YUB_MSGLOG), nullptr);
    EXPECT_EQ(OpenFilesUnder(alice_), 0);
    EXPECT_GE(OpenFilesUnder(bob_), 5);
    host.Logout(1);
    ASSERT_TRUE(host.WaitForCount("logout", 1));
  }
  FlushLoginWork();
  EXPECT_EQ(FolderSnapshot(alice_), before);
  LoginLogout("alice");
  FlushLoginWork();
  EXPECT_EQ(OpenFilesUnder(alice_), 0);
  EXPECT_EQ(OpenFilesUnder(bob_), 0);
  EXPECT_EQ(Staged(alice_), 0);
  EXPECT_EQ(Staged(bob_), 0);
}

// A clean-up right behind the login call, before or while the stores open
// ahead: none stays open, no copy stays staged, no file changes.
TEST_F(LoginStoresAheadEdgesE2E, CleanupRightAfterTheLoginCall) {
  ASSERT_TRUE(Start());
  LoginLogout("alice");
  Cleanup();
  const auto before = FolderSnapshot(alice_);
  for (int i = 0; i < 20; ++i) {
    SCOPED_TRACE(i);
    ASSERT_TRUE(Start());
    // Odd rounds: the discovery reply is held until the stores opened
    // ahead, then let go together with the clean-up (the login's answer
    // withheld); even rounds: the clean-up right behind the call.
    if (i % 2) {
      HoldDiscovery();
      server_.Withhold(DevAuthService::kSid, DevAuthService::kLogin);
    }
    {
      LoginHost host;
      host.Login("devappkey", "alice", "alice-token");
      if (i % 2) {
        ASSERT_TRUE(server_.discovery().http().WaitForHeld(1));
        server_.discovery().SetReplyAdjuster(nullptr);
        server_.discovery().http().ReleaseHeld(1);
      }
      Cleanup();
    }
    server_.ClearRules();
    ExpectAccountFolderUntouched(alice_, before);
  }
}

// A returning account whose link never connects: every try reports, and at
// the end nothing is open, staged or changed.
TEST_F(LoginStoresAheadEdgesE2E, LinkThatNeverConnects) {
  ASSERT_TRUE(Start());
  LoginLogout("alice");
  Cleanup();
  const auto before = FolderSnapshot(alice_);
  ASSERT_TRUE(InitWithDeadLink(R"({"need_update_lbs_befor_relogin": true})"));
  LoginHost host;
  host.Login("devappkey", "alice", "alice-token");
  ASSERT_TRUE(host.WaitFor("login", [](const Json::Value& json) {
    return json["login_step"].asInt() == 1 && json["err_code"].asInt() == 415 && !json["retrying"].asBool();
  }));
  FlushLoginWork();
  ExpectAccountFolderUntouched(alice_, before);
}

// A logout right behind a returning login's success: the backups are the
// stores as they were opened, none is left staged or set aside.
TEST_F(LoginStoresAheadEdgesE2E, LogoutRightAfterTheSuccess) {
  ASSERT_TRUE(Start());
  LoginLogout("alice");
  Cleanup();
  std::map<std::string, std::string> stores;
  for (const char* store : kStoresOpenedAhead) {
    std::string bytes;
    (void)nbase::ReadFileToString(alice_ + store, bytes);
    stores[store] = bytes;
  }
  ASSERT_TRUE(Start());
  {
    LoginHost host;
    host.Login("devappkey", "alice", "alice-token");
    ASSERT_TRUE(host.WaitFor("login", LoginHost::Step(3, 200)));
    host.Logout(1);
    ASSERT_TRUE(host.WaitForCount("logout", 1));
  }
  FlushLoginWork();
  Cleanup();
  EXPECT_EQ(OpenFilesUnder(alice_), 0);
  EXPECT_EQ(Staged(alice_), 0);
  for (const char* store : kStoresOpenedAhead) {
    std::string backup;
    ASSERT_TRUE(nbase::ReadFileToString(alice_ + "db_file.back/" + store + ".bk", backup)) << store;
    EXPECT_EQ(backup, stores[store]) << store;
    EXPECT_FALSE(nbase::FilePathIsExist(alice_ + "db_file.back/" + store + ".bk_bk", false)) << store;
  }
}

}  // namespace
}  // namespace login_test
