#include <gtest/gtest.h>

#include <memory>
#include <mutex>
#include <string>

#include "core/core/global_config.h"
#include "core/core/private_server_setting.h"
#include "core/core/yub_core_registry.h"
#include "extension/db/sqlite_statement.h"
#include "extension/file_util/path_util.h"
#include "net/yub_net_util.h"
#include "support/scoped_temp_dir.h"
#include "yub_service/service/lbs/host_db.h"
#include "yub_service/service/lbs/lbs_service.h"

namespace yub {
namespace service {
namespace {

// An address discovery service over a core 0 (not started) and host.db in a
// temporary application folder, as a private deployment configures it.
class AddressDiscoveryTest : public ::testing::Test {
 protected:
  void SetUp() override {
    base::extension::SetLocalAppDataDir(temp_.path());
    ASSERT_TRUE(base::extension::CreateDirectoryRecursively(base::extension::GetAppDataPath()));
    core_ = base::core::IYubCore_Create(0, "address discovery test core", {});
    core_->SetAppToken("key1");
    base::core::IYubCore_Put(0, core_);
    auto* setting = base::core::PrivateServerSetting::GetInstance();
    setting->private_flag_ = true;
    setting->lbs_ = "https://lbs.test/conf";
    setting->link_ = {"10.0.0.1:9000"};
    net::YubNetUtil::SetActiveAddressFamily(net::ADDRESS_FAMILY_IPV4);
    service_ = std::make_unique<LbsService>();
    ASSERT_TRUE(service_->OnLoad());
  }
  void TearDown() override {
    service_->OnUnLoad();
    base::core::IYubCore_Remove(0);
    *base::core::PrivateServerSetting::GetInstance() = base::core::PrivateServerSetting();
    base::core::GlobalConfig::GetInstance()->ip_protocol_version_ = 0;
  }

  testing_support::ScopedTempDir temp_;
  std::shared_ptr<base::core::IYubCore> core_;
  std::unique_ptr<LbsService> service_;
};

TEST(AddressDiscovery, HostAndPortSplitting) {
  struct Case {
    const char* text;
    bool ok;
    const char* host;
    uint16_t port;
  } cases[] = {
      {"example.org:443", true, "example.org", 443},
      {"[2001:db8::1]:8080", true, "2001:db8::1", 8080},
      {"2001:db8::1:8080", true, "2001:db8::1:8080", 8080},  // unbracketed: the last piece is the port
      {"example.org", false, "", 0},
      {"", false, "", 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    std::string host;
    uint16_t port = 0;
    EXPECT_EQ(LbsService::ParseHostAddrPort(c.text, host, port), c.ok);
    if (c.ok) {
      EXPECT_EQ(port, c.port);
      if (std::string(c.text).find('[') != std::string::npos) {
        EXPECT_EQ(host, c.host);
      }
    }
  }
}

TEST_F(AddressDiscoveryTest, UrlCarriesKeyVersionsClientTypeFamilyAndAccount) {
  EXPECT_EQ(service_->GetLbsURL(), "https://lbs.test/conf?k=key1&sv=78&pv=1&tp=64&networkType=0");
  core_->SetLastUid("alice");
  EXPECT_EQ(service_->GetLbsURL(), "https://lbs.test/conf?k=key1&sv=78&pv=1&tp=64&networkType=0&id=alice");
  core_->SetUid(std::string("bob"));
  net::YubNetUtil::SetActiveAddressFamily(net::ADDRESS_FAMILY_IPV6);
  EXPECT_EQ(service_->GetLbsURL(), "https://lbs.test/conf?k=key1&sv=78&pv=1&tp=64&networkType=1&id=bob");
  net::YubNetUtil::SetActiveAddressFamily(net::ADDRESS_FAMILY_UNSPECIFIED);
  EXPECT_EQ(service_->GetLbsURL(), "https://lbs.test/conf?k=key1&sv=78&pv=1&tp=64&networkType=2&id=bob");
  base::core::PrivateServerSetting::GetInstance()->lbs_ = "https://lbs.test/conf?region=1";
  EXPECT_EQ(service_->GetLbsURL().rfind("https://lbs.test/conf?region=1&k=key1", 0), 0u);
  base::core::PrivateServerSetting::GetInstance()->lbs_.clear();
  EXPECT_EQ(service_->GetLbsURL(), "");
}

TEST_F(AddressDiscoveryTest, ReplyFillsTheListsAndTheDefaultLinkIsAppended) {
  std::string url;
  EXPECT_TRUE(service_->NeedUpdateLbs(url));  // nothing known yet
  EXPECT_FALSE(url.empty());
  ASSERT_TRUE(service_->UpdateLbs(R"({"common": {
      "link": ["1.1.1.1:1", "[2001:db8::2]:2"], "link.default": ["9.9.9.9:99"],
      "ulkdls": ["u1"], "turns": ["t1", "t2"], "lbs": "https://next.test/conf", "other": 1}})"));
  std::string host;
  uint16_t port = 0;
  service_->GetLinkAddress(host, port);
  EXPECT_EQ(host, "1.1.1.1");
  EXPECT_EQ(port, 1);
  // Link failures move through the list, then to the default link address.
  service_->AddSwitchCount(kHostTypeLink);
  service_->GetLinkAddress(host, port);
  EXPECT_EQ(host, "2001:db8::2");
  EXPECT_EQ(port, 2);
  service_->AddSwitchCount(kHostTypeLink);
  service_->GetLinkAddress(host, port);
  EXPECT_EQ(host, "9.9.9.9");  // the stored default now
  EXPECT_EQ(port, 99);
  HostData stored;
  ASSERT_TRUE(HostDB::GetInstance()->GetHostDataByType(kDefaultHostLink, stored));
  EXPECT_EQ(stored.address, "9.9.9.9");
  EXPECT_EQ(service_->GetTurns(false), (std::vector<std::string>{"t1", "t2"}));
  EXPECT_EQ(service_->GetLbsURL().rfind("https://next.test/conf?", 0), 0u);
  if (!net::YubNetUtil::IsConnectionTypeChanged()) {
    EXPECT_FALSE(service_->NeedUpdateLbs(url));
    EXPECT_TRUE(url.empty());
  }
}

TEST_F(AddressDiscoveryTest, BrokenRepliesKeepTheDefaultAndNeverDowngradeDiscovery) {
  EXPECT_FALSE(service_->UpdateLbs("not json"));
  std::string host;
  uint16_t port = 0;
  service_->GetLinkAddress(host, port);
  EXPECT_EQ(host, "10.0.0.1");  // only the default link address is left
  EXPECT_EQ(port, 9000);

  // A "link" of the wrong type keeps the default; an http discovery address
  // does not replace an https one.
  EXPECT_TRUE(service_->UpdateLbs(R"({"common": {"link": "1.1.1.1:1", "lbs": "http://plain.test/conf"}})"));
  service_->GetLinkAddress(host, port);
  EXPECT_EQ(host, "10.0.0.1");
  EXPECT_EQ(service_->GetLbsURL().rfind("https://lbs.test/conf?", 0), 0u);

  // An entry without a port falls back to the default link address.
  EXPECT_TRUE(service_->UpdateLbs(R"({"common": {"link": ["noport"]}})"));
  service_->GetLinkAddress(host, port);
  EXPECT_EQ(host, "10.0.0.1");

  // An empty reply forgets the address the last reply named.
  EXPECT_TRUE(service_->UpdateLbs(R"({"common": {"lbs": "https://next.test/conf"}})"));
  EXPECT_FALSE(service_->UpdateLbs(""));
  EXPECT_EQ(service_->GetLbsURL().rfind("https://lbs.test/conf?", 0), 0u);
}

TEST_F(AddressDiscoveryTest, StoredDefaultCountsOnlyInTheConfiguredFamily) {
  HostData v4;
  v4.type = kDefaultHostLink;
  v4.address = "9.9.9.9";
  v4.port = 99;
  HostDB::GetInstance()->SaveHostData(v4);
  EXPECT_EQ(service_->GetDefaultHost(kDefaultHostLink), "9.9.9.9:99");
  base::core::GlobalConfig::GetInstance()->ip_protocol_version_ = 1;
  base::core::PrivateServerSetting::GetInstance()->link_ipv6_ = {"[2001:db8::9]:7"};
  EXPECT_EQ(service_->GetDefaultHost(kDefaultHostLink), "[2001:db8::9]:7");
  base::core::GlobalConfig::GetInstance()->ip_protocol_version_ = 2;
  EXPECT_EQ(service_->GetDefaultHost(kDefaultHostLink), "9.9.9.9:99");
}

// Each reply names the default link again: the same one leaves the row as it
// is, another one replaces it, and only one row per type is ever kept.
TEST_F(AddressDiscoveryTest, RepeatedDefaultLinkKeepsOneRowWithTheLatestAddress) {
  const char* replies[] = {R"({"common": {"link.default": ["9.9.9.9:99"]}})",
                           R"({"common": {"link.default": ["9.9.9.9:99"]}})",
                           R"({"common": {"link.default": ["9.9.9.9:98"]}})",
                           R"({"common": {"link.default": ["8.8.8.8:98"]}})"};
  const char* expected[] = {"9.9.9.9:99", "9.9.9.9:99", "9.9.9.9:98", "8.8.8.8:98"};
  for (size_t i = 0; i < sizeof(replies) / sizeof(replies[0]); ++i) {
    SCOPED_TRACE(replies[i]);
    ASSERT_TRUE(service_->UpdateLbs(replies[i]));
    EXPECT_EQ(service_->GetDefaultHost(kDefaultHostLink), expected[i]);
  }
  HostDB* store = HostDB::GetInstance();
  std::lock_guard<std::recursive_mutex> hold(store->db_lock());
  base::db::SQLiteStatement count;
  ASSERT_EQ(store->db().Query(count, "SELECT COUNT(*) FROM serverhostdata"), 0);
  ASSERT_EQ(count.NextRow(), 100);
  EXPECT_EQ(count.GetIntField(0), 1);
}

// The store is host.db's only writer: once it has read or written a row, it
// answers from memory until it is opened again (the login reads the default
// link twice after every discovery reply). A row it had never read, or one
// written again, is what the file holds.
TEST_F(AddressDiscoveryTest, DefaultLinkIsReadFromTheFileOncePerOpening) {
  // At loading the store had no row: the built-in default, remembered absent.
  EXPECT_EQ(service_->GetDefaultHost(kDefaultHostLink), "10.0.0.1:9000");
  ASSERT_TRUE(service_->UpdateLbs(R"({"common": {"link.default": ["9.9.9.9:99"]}})"));
  EXPECT_EQ(service_->GetDefaultHost(kDefaultHostLink), "9.9.9.9:99");

  auto rewrite_behind = [](const char* sql) {
    HostDB* store = HostDB::GetInstance();
    std::lock_guard<std::recursive_mutex> hold(store->db_lock());
    ASSERT_EQ(store->db().Query(sql), 0);
  };
  rewrite_behind("UPDATE serverhostdata SET address = '7.7.7.7', port = 77");
  EXPECT_EQ(service_->GetDefaultHost(kDefaultHostLink), "9.9.9.9:99");

  service_->OnUnLoad();
  ASSERT_TRUE(service_->OnLoad());
  EXPECT_EQ(service_->GetDefaultHost(kDefaultHostLink), "7.7.7.7:77");

  // A reply naming another link rewrites the row and what is remembered.
  ASSERT_TRUE(service_->UpdateLbs(R"({"common": {"link.default": ["8.8.8.8:88"]}})"));
  EXPECT_EQ(service_->GetDefaultHost(kDefaultHostLink), "8.8.8.8:88");
  HostData stored;
  service_->OnUnLoad();
  ASSERT_TRUE(HostDB::GetInstance()->Load());
  ASSERT_TRUE(HostDB::GetInstance()->GetHostDataByType(kDefaultHostLink, stored));
  EXPECT_EQ(stored.address, "8.8.8.8");
  EXPECT_EQ(stored.port, 88);
  ASSERT_TRUE(HostDB::GetInstance()->Close());
  ASSERT_TRUE(service_->OnLoad());
}

}  // namespace
}  // namespace service
}  // namespace yub
