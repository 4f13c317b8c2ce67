// A returning account's stores are opened while its login travels: used by
// the login when it succeeds, and, when it fails or is abandoned, closed with
// every file of the account as it was.
#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include <gtest/gtest.h>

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
using testing_support::OpenFilesUnder;
using testing_support::LoginHost;

std::string ReadAll(const std::string& path) {
  std::string data;
  (void)nbase::ReadFileToString(path, data);
  return data;
}

class LoginStoresAheadE2E : public testing_support::YubDevServerFixture {
 protected:
  void SetUp() override { StartServer(Network::kUp); }

  // Alice's user folder; known once the library is initialised.
  std::string UserFolder() const { return folder_; }
  bool Start() {
    // Every login asks the discovery service first, as a host's first login
    // after its start does: a test holds that reply while the stores open.
    if (!InitWithServer(R"({"need_update_lbs_befor_relogin": true})"))
      return false;
    folder_ = UserFolderOf("alice");
    return true;
  }
  std::string Backup(const char* store) const { return UserFolder() + "db_file.back/" + store + ".bk"; }
  int StagedCopies() const { return login_test::StagedCopies(UserFolder()); }
  // Alice's first login on this machine makes her stores; she logs out and
  // the host starts the library again.
  void FirstLoginThenLogout() {
    LoginHost host;
    server_.discovery().SetReplyAdjuster([](testing_support::HttpReply& reply) { reply.hold = true; });
    host.Login("devappkey", "alice", "alice-token");
    ASSERT_TRUE(server_.discovery().http().WaitForHeld(1));
    FlushLoginWork();
    EXPECT_FALSE(nbase::FilePathIsExist(UserFolder(), true)) << "nothing is made before a first login succeeds";
    server_.discovery().SetReplyAdjuster(nullptr);
    server_.discovery().http().ReleaseHeld(1);
    ASSERT_TRUE(host.WaitFor("login", LoginHost::Step(3, 200)));
    host.Logout(1);
    ASSERT_TRUE(host.WaitForCount("logout", 1));
    Cleanup();
    ASSERT_EQ(OpenFilesUnder(UserFolder()), 0);
    ASSERT_TRUE(Start());
  }
  // Starts alice's login with the discovery reply held and waits until her
  // stores have been opened ahead.
  void LoginHeldUntilStoresAreOpen(LoginHost& host, const std::string& token) {
    server_.discovery().SetReplyAdjuster([](testing_support::HttpReply& reply) { reply.hold = true; });
    host.Login("devappkey", "alice", token);
    ASSERT_TRUE(server_.discovery().http().WaitForHeld(1));
    FlushLoginWork();
    ASSERT_EQ(StagedCopies(), 5);
    EXPECT_GE(OpenFilesUnder(UserFolder()), 5);
    server_.discovery().SetReplyAdjuster(nullptr);
  }

  std::string folder_;
};

TEST_F(LoginStoresAheadE2E, ReturningLoginUsesTheStoresOpenedWhileItTravelled) {
  ASSERT_TRUE(Start());
  FirstLoginThenLogout();
  std::map<std::string, std::string> stores_before;
  for (const char* store : kStoresOpenedAhead)
    stores_before[store] = ReadAll(UserFolder() + store);
  const auto before = FolderSnapshot(UserFolder());

  LoginHost host;
  LoginHeldUntilStoresAreOpen(host, "alice-token");
  // Opened, and nothing of the account changed but the copies made aside.
  auto now = FolderSnapshot(UserFolder());
  for (const char* store : kStoresOpenedAhead)
    now.erase(Backup(store) + "_ahead");
  EXPECT_EQ(now, before);

  server_.discovery().http().ReleaseHeld(1);
  ASSERT_TRUE(host.WaitFor("login", LoginHost::Step(3, 200)));
  const auto logins = host.of("login");
  ASSERT_EQ(logins.size(), 3u);
  const int steps[] = {0, 2, 3};
  for (size_t i = 0; i < 3; ++i)
    EXPECT_EQ(logins[i].json["login_step"].asInt(), steps[i]) << logins[i].text;
  for (unsigned short id : {base::core::SVID_YUB_MSGLOG, base::core::SVID_YUB_SESSION, base::core::SVID_YUB_SYSMSG,
                            base::core::SVID_YUB_USER, base::core::SVID_YUB_FRIEND})
    EXPECT_NE(yub::service::GetServiceFromCore(id), nullptr) << id;
  // Each backup is the store as it was opened, put in place after the login.
  FlushLoginWork();
  EXPECT_EQ(StagedCopies(), 0);
  for (const char* store : kStoresOpenedAhead) {
    EXPECT_EQ(ReadAll(Backup(store)), stores_before[store]) << store;
    EXPECT_FALSE(nbase::FilePathIsExist(Backup(store) + "_bk", false)) << store;
  }
}

TEST_F(LoginStoresAheadE2E, AFailedOrAbandonedLoginLeavesNoStoreOpenAndNoFileChanged) {
  enum class End { kRefused, kLogout, kCleanup };
  const struct {
    const char* name;
    End end;
  } cases[] = {{"refused by the server", End::kRefused},
               {"logout while it travels", End::kLogout},
               {"clean-up while it travels", End::kCleanup}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_TRUE(Start());
    if (!nbase::FilePathIsExist(UserFolder(), true))
      FirstLoginThenLogout();
    const auto before = FolderSnapshot(UserFolder());
    const size_t requests_before = server_.requests(DevAuthService::kSid, DevAuthService::kLogin).size();
    auto login_sent = [&] {
      return server_.WaitFor([&] {
        return server_.requests(DevAuthService::kSid, DevAuthService::kLogin).size() == requests_before + 1;
      });
    };
    {
      LoginHost host;
      LoginHeldUntilStoresAreOpen(host, c.end == End::kRefused ? "wrong" : "alice-token");
      if (c.end != End::kRefused)
        server_.Withhold(DevAuthService::kSid, DevAuthService::kLogin);
      server_.discovery().http().ReleaseHeld(1);
      switch (c.end) {
        case End::kRefused:
          ASSERT_TRUE(host.WaitFor("login", LoginHost::Step(3, DevAuthService::kBadToken)));
          break;
        case End::kLogout:
          // The login the logout cuts short is tried again after a wait;
          // this one lets the test look at the folder first.
          yub::Timing().login_retry_unit = base::TimeDelta::FromSeconds(3600);
          ASSERT_TRUE(login_sent());
          host.Logout(1);
          ASSERT_TRUE(host.WaitForCount("logout", 1));
          break;
        case End::kCleanup:
          ASSERT_TRUE(login_sent());
          Cleanup();
          break;
      }
      FlushLoginWork();
      EXPECT_EQ(OpenFilesUnder(UserFolder()), 0);
      EXPECT_EQ(FolderSnapshot(UserFolder()), before);
    }
    Cleanup();
    server_.ClearRules();
  }
}

}  // namespace
}  // namespace login_test
