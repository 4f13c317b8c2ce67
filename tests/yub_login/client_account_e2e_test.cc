// The account as the host reads it back after a login: the data folders the
// tool functions name for it, against the development messaging server.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <string>

#include "support/yub/login_host.h"
#include "support/yub/yub_dev_server_fixture.h"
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

// However the host spells the account, the tools name the folder the library
// keeps that account's data in, which the login has made.
TEST_F(ClientAccountE2E, ToolFoldersAreTheLoggedInAccountsFolders) {
  ASSERT_TRUE(InitWithServer());
  LoginHost host;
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
