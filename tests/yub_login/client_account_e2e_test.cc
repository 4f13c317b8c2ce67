// The account as the host reads it back after a login: the current account,
// and the data folders the tool functions name for it, against the
// development messaging server.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <string>
#include <thread>

#include "support/yub/login_host.h"
#include "support/yub/yub_dev_server_fixture.h"
#include "yub_sdk/yub_client.h"
#include "yub_sdk/yub_global.h"
#include "yub_sdk/yub_tools.h"

namespace {

using testing_support::LoginHost;

// A returned text, freed as the host must.
std::string Take(char* text) {
  std::string copy = text ? text : "";
  yub_global_free_str_buf(text);
  return copy;
}

bool IsFolder(const std::string& path) {
  struct stat info {};
  return stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

class ClientAccountE2E : public testing_support::YubDevServerFixture {
 protected:
  void SetUp() override { StartServer(Network::kUp); }

  // Logs alice in under the spelling given and waits for the result.
  bool Login(LoginHost& host, const std::string& spelling) {
    host.Login("devappkey", spelling, "alice-token");
    return host.WaitFor("login", LoginHost::Step(3, 200));
  }
};

TEST_F(ClientAccountE2E, CurrentAccountIsTheLoggedInAccountLowerCased) {
  ASSERT_NE(yub_client_current_user_account(), nullptr);
  EXPECT_STREQ(yub_client_current_user_account(), "") << "before initialisation";
  ASSERT_TRUE(InitWithServer());
  EXPECT_STREQ(yub_client_current_user_account(), "") << "initialised, not logged in";

  LoginHost& host = NewHost();
  ASSERT_TRUE(Login(host, "ALice"));
  const char* account = yub_client_current_user_account();
  EXPECT_STREQ(account, "alice");
  const char* from_another_thread = nullptr;
  std::thread([&] { from_another_thread = yub_client_current_user_account(); }).join();
  EXPECT_STREQ(from_another_thread, "alice");
  EXPECT_GE(CountOccurrences(ReadMainLog(), "[api]client.call get current user account"), 3);

  host.Logout(1);
  ASSERT_TRUE(host.WaitForCount("logout", 1));
  EXPECT_STREQ(yub_client_current_user_account(), "");
  EXPECT_STREQ(account, "alice") << "a text handed out stays the library's and readable";

  host.Login("devappkey", "alice", "alice-token");
  ASSERT_TRUE(host.WaitForCount("login", 6));
  ASSERT_EQ(host.of("login")[5].json["login_step"].asInt(), 3);
  ASSERT_EQ(host.of("login")[5].json["err_code"].asInt(), 200);
  EXPECT_STREQ(yub_client_current_user_account(), "alice");
}

// However the host spells the account, the tools name the folder the library
// keeps that account's data in, which the login has made.
TEST_F(ClientAccountE2E, ToolFoldersAreTheLoggedInAccountsFolders) {
  ASSERT_TRUE(InitWithServer());
  LoginHost& host = NewHost();
  ASSERT_TRUE(Login(host, "Alice"));
  const std::string folder = Take(yub_tool_get_user_appdata_dir("alice"));
  ASSERT_TRUE(IsFolder(folder)) << folder;
  for (const char* spelling : {"Alice", "ALICE", " aLiCe\t", "alice"}) {
    SCOPED_TRACE(spelling);
    EXPECT_EQ(Take(yub_tool_get_user_appdata_dir(spelling)), folder);
    EXPECT_EQ(Take(yub_tool_get_user_specific_appdata_dir(spelling, kYUBAppDataTypeImage)), folder + "image/");
  }
}

}  // namespace
