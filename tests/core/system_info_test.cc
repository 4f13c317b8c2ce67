/*
 * Checks the process-wide device and app facts that the free functions in core report, and that
 * they follow the SystemInfo singleton behind them. The fixture gives each test its own exit
 * manager and data folder, so a field or token set in one test does not reach the next. Tests
 * write through info() and read back through the free functions, which shows that both use the
 * same instance.
 */
#include <cstdlib>
#include <regex>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "base/at_exit.h"
#include "core/core/system_info.h"
#include "extension/device/device_id.h"
#include "support/scoped_temp_dir.h"
#include "system/mac_address.h"

namespace {

namespace core = base::core;

// Fresh singletons per test, and a device store in a temporary folder.
class SystemInfo : public ::testing::Test {
 protected:
  // Members are built before SetUp runs, so the folder already has its path; the final 1 replaces
  // a value the environment already holds.
  void SetUp() override { setenv("XDG_DATA_HOME", dir_.path().c_str(), 1); }
  core::SystemInfo* info() { return nbase::Singleton<core::SystemInfo, true>::GetInstance(); }

  testing_support::ScopedTempDir dir_;
  // Declared after dir_ and so destroyed first: the singletons go while their folder still exists.
  base::AtExitManager at_exit_;
};

TEST_F(SystemInfo, FreshInstanceDefaults) {
  EXPECT_FALSE(core::IsInBackground());
  EXPECT_FALSE(core::IsUsingWWAN());
  EXPECT_TRUE(core::CanConnectInternet());
  EXPECT_EQ(core::GetDeviceToken(), "");
  EXPECT_EQ(core::GetDeviceTokenName(), "");
  EXPECT_EQ(core::GetProtocolVersion(), 1);
  EXPECT_EQ(core::GetSDKInternalVersion(), 78);
}

TEST_F(SystemInfo, StateChecksFollowTheFields) {
  const struct {
    int app_state;
    int network_type;
    bool background;
    bool wwan;
    bool internet;
  } table[] = {{2, 1, true, false, true}, {0, 2, false, true, true}, {0, 0, false, false, false}};
  // The singleton is kept between rows, so each row sets both fields. With state 0 and type 2, for
  // example, the app is in the foreground, on WWAN and connected; type 0 alone means no
  // connection.
  for (const auto& row : table) {
    info()->app_state_ = row.app_state;
    info()->network_type_ = row.network_type;
    EXPECT_EQ(core::IsInBackground(), row.background);
    EXPECT_EQ(core::IsUsingWWAN(), row.wwan);
    EXPECT_EQ(core::CanConnectInternet(), row.internet);
  }
}

TEST_F(SystemInfo, TokensComeFromTheSetters) {
  info()->set_device_token("tok");
  info()->set_device_token_name("cert");
  EXPECT_EQ(core::GetDeviceToken(), "tok");
  EXPECT_EQ(core::GetDeviceTokenName(), "cert");
}

TEST_F(SystemInfo, SystemVersionIsAskedOnceAndKept) {
  // Sized up front so that each thread writes only its own element and needs no lock; the joins
  // come before any read.
  std::vector<std::string> seen(4);
  std::vector<std::thread> threads;
  for (int i = 0; i < 4; ++i)
    threads.emplace_back([&seen, i] { seen[i] = core::GetSystemVersion(); });
  for (auto& t : threads)
    t.join();
  EXPECT_FALSE(seen[0].empty());
  for (const auto& text : seen)
    EXPECT_EQ(text, seen[0]);
  EXPECT_EQ(info()->os_version(), seen[0]);
  // A value set later replaces the kept one.
  info()->set_os_version("custom 1.0");
  EXPECT_EQ(core::GetSystemVersion(), "custom 1.0");
}

TEST_F(SystemInfo, Md5Table) {
  const struct {
    const char* text;
    const char* md5;
  } table[] = {{"", "d41d8cd98f00b204e9800998ecf8427e"},
               {"abc", "900150983cd24fb0d6963f7d28e17f72"},
               {"12345", "827ccb0eea8a706c4c34a16891f84e7b"}};
  for (const auto& row : table)
    EXPECT_EQ(core::GetMD5(row.text), row.md5);
}

TEST_F(SystemInfo, SpamIdShape) {
  const std::string spam = core::GetSpamID();
  const std::regex shape(
      R"(^\{"mac":\{"code":"00000000","id":"[^"]*"\},"uuid":\{"code":"00000000","id":"[0-9a-f]{32}"\}\}$)");
  EXPECT_TRUE(std::regex_match(spam, shape)) << spam;
  EXPECT_NE(spam.find(core::GetMD5(base::extension::GetDeviceUUID())), std::string::npos);
  // Given the address already read, the same text with that address.
  std::string mac;
  // Where no address can be read, both forms must still agree, with an empty id.
  if (!base::extension::GetMacAddress(mac))
    mac.clear();
  EXPECT_EQ(core::GetSpamID(mac), spam);
  EXPECT_NE(core::GetSpamID("0A:0B:0C:0D:0E:0F").find(R"("id":"0A:0B:0C:0D:0E:0F")"), std::string::npos);
}

TEST_F(SystemInfo, IdentityFunctions) {
  const std::string device = base::extension::GetDeviceUUID();
  EXPECT_EQ(core::GetLoginDeviceID(), device);
  // With no device id, the expected value is a second call, so the fallback must give the same
  // answer twice.
  EXPECT_EQ(core::GetLoginDeviceIDEx(), device.empty() ? core::GetLoginDeviceIDEx() : device);
  EXPECT_EQ(core::GetIDFA(), "");
  std::set<std::string> ids;
  for (int i = 0; i < 10; ++i)
    ids.insert(core::GetUUID());
  // The set drops duplicates, so ten entries mean ten different ids.
  EXPECT_EQ(ids.size(), 10u);
}

}  // namespace
