#include <gtest/gtest.h>

#include <memory>
#include <set>
#include <string>
#include <vector>

#include "core/core/config_defaults.h"
#include "extension/callback/weak_callback.h"
#include "extension/document/document.h"
#include "devserver/dev_auth_service.h"
#include "support/poll_until.h"
#include "sync_fixture.h"
#include "sync_host.h"
#include "yub_sdk/yub_client.h"
#include "yub_service/yub_service_core_manager.h"

namespace sync_test {
namespace {

using testing_support::DevAuthService;
using testing_support::DevSyncRequest;
using testing_support::DevSyncService;
using testing_support::LoginHost;

bool IsReport(const SyncHost::Report& report, int item, int status) {
  return report.item == item && report.status == status;
}

// Time tag 2 as the user's document holds it on disk.
std::string StoredSyncTimetag(const std::string& user_dir) {
  nbase::SupportWeakCallback owner;
  auto doc = std::make_shared<base::extension::Document>(user_dir, base::core::kDefaultDocumentCodeKey);
  doc->SetOwnerFlag(owner.GetWeakFlag());
  doc->Load();
  doc->OpenData(&owner, "timetag", true, false, false);
  std::string value;
  bool found = false;
  doc->GetDataItemTag("timetag", "timetag_item", 2, value, &found);
  return found ? value : "(absent)";
}

class SyncE2E : public SyncFixture {
 protected:
  // Made by each test, gone only after the clean-up in TearDown: a report
  // already on its way reaches its host even after the host unregistered.
  SyncHost& sync_host() { return *(sync_host_ ? sync_host_ : sync_host_ = std::make_unique<SyncHost>()); }
  LoginHost& host() { return *(host_ ? host_ : host_ = std::make_unique<LoginHost>()); }

 private:
  std::unique_ptr<SyncHost> sync_host_;
  std::unique_ptr<LoginHost> host_;
};

TEST_F(SyncE2E, FreshUser) {
  ASSERT_TRUE(InitWithServer());
  SyncHost& sync_host = this->sync_host();
  LoginHost& host = this->host();
  ASSERT_TRUE(host.LoginAndWait("alice"));
  ASSERT_TRUE(sync_host.WaitFor([](const SyncHost::Report& r) { return IsReport(r, 1011, 1); }));

  // The whole sync, then the member lists of teams and super teams: nobody
  // was stale, so both report at once.
  const std::vector<SyncHost::Report> reports = sync_host.reports();
  ASSERT_EQ(reports.size(), 3u);
  const int items[] = {2000, 1001, 1011};
  for (size_t i = 0; i < 3; ++i) {
    EXPECT_EQ(reports[i].item, items[i]);
    EXPECT_EQ(reports[i].status, 1);
    EXPECT_EQ(reports[i].data, "");
  }

  const std::vector<DevSyncRequest> syncs = sync().syncs();
  ASSERT_EQ(syncs.size(), 1u);
  EXPECT_EQ(syncs[0].account, "alice");
  // Every time tag of a user with nothing stored; 20 and 21 are texts.
  std::map<uint32_t, std::string> expected;
  for (uint32_t tag : {1, 2, 3, 6, 7, 9, 11, 13, 14, 16, 17, 18, 19, 22, 23, 24, 25, 26})
    expected[tag] = "0";
  expected[20] = "";
  expected[21] = "";
  EXPECT_EQ(syncs[0].tags, expected);

  // The reply's tag reaches the disk with the delayed flush, not only at logout.
  const uint64_t handed = sync().timetag("alice");
  ASSERT_NE(handed, 0u);
  const std::string user_dir = yub::service::IYubCore_Get()->GetUserDirectory();
  ASSERT_TRUE(
      testing_support::PollUntil([&] { return ReadMainLog().find("Flush doc complete: true") != std::string::npos; }));
  EXPECT_EQ(StoredSyncTimetag(user_dir), std::to_string(handed));
  EXPECT_EQ(yub_client_get_login_state(nullptr), 1);
}

TEST_F(SyncE2E, ServerErrorThenRelogin) {
  // The first request and its three resends fail; the sync after the
  // relogin succeeds.
  server_.Refuse(DevSyncService::kSid, DevSyncService::kSync, 500, 4);
  ASSERT_TRUE(InitWithServer());
  SyncHost& sync_host = this->sync_host();
  LoginHost& host = this->host();
  ASSERT_TRUE(host.LoginAndWait("alice"));
  ASSERT_TRUE(host.WaitFor("relogin", LoginHost::Step(3, 200)));
  ASSERT_TRUE(sync_host.WaitFor([](const SyncHost::Report& r) { return IsReport(r, 2000, 1); }));

  EXPECT_EQ(server_.requests(DevSyncService::kSid, DevSyncService::kSync).size(), 5u);
  // The relogin is a second login request on a new link.
  const auto logins = server_.requests(DevAuthService::kSid, DevAuthService::kLogin);
  ASSERT_EQ(logins.size(), 2u);
  EXPECT_NE(logins[0].connection, logins[1].connection);
  EXPECT_EQ(sync().syncs().size(), 1u);
  for (const SyncHost::Report& report : sync_host.reports())
    EXPECT_NE(report.status, 2) << report.item;
  const std::string log = ReadMainLog();
  EXPECT_EQ(CountOccurrences(log, "sync ack 500, retry :"), 4);
  EXPECT_EQ(CountOccurrences(log, "[api]datasync.invoke data sync cb, type:2000, status:2"), 1);
  EXPECT_EQ(yub_client_get_login_state(nullptr), 1);
}

}  // namespace
}  // namespace sync_test
