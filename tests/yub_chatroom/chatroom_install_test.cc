// A C11 host builds against an installed copy of the chatroom library the two
// usual ways (pkg-config and find_package) and runs: init, version, login
// state, proxy, clean-up, init again.
#include <gtest/gtest.h>

#include <string>

#include "support/installed_host.h"

namespace {

// Exit status tells which check failed: 2 when room 42, which was never entered, is not reported
// as logged out, 3 when the version number is not 1.0. The version string is printed before that
// last check, so it is in the output even on 3.
const char kHostSource[] = R"(#include <stdio.h>
#include "yub_chatroom_sdk/yub_chatroom_sdk.h"

int main(void) {
  yub_chatroom_init(NULL);
  if (yub_chatroom_get_login_state(42) != kYUBChatRoomLoginStateUnLogined)
    return 2;
  yub_chatroom_set_proxy(kYUBChatRoomProxyNone, "", 0, "", "");
  yub_chatroom_set_msgs_batch_report(false);
  yub_chatroom_cleanup();
  yub_chatroom_init(NULL);
  yub_chatroom_cleanup();
  printf("%s", (const char *)yub_chatroom_sdkVersionString);
  return yub_chatroom_sdkVersionNumber == 1.0 ? 0 : 3;
}
)";

// googletest builds a new fixture for each test, so the two build routes share no `host_` and each
// does its own install.
class ChatroomInstall : public ::testing::Test {
 protected:
  void SetUp() override {
    const testing_support::StepResult installed = host_.Install(kHostSource);
    // A fatal failure here makes googletest skip the test body, so no build runs after a failed
    // install.
    ASSERT_TRUE(installed.ok()) << installed.output;
  }

  void ExpectHostRuns(const std::string& program) {
    const testing_support::StepResult run = host_.Run(program, "");
    EXPECT_EQ(run.status, 0) << run.output;
    // Searched for anywhere in the output, so the rest of the version string may change freely.
    EXPECT_NE(run.output.find("PROGRAM:yub_chatroom_sdk"), std::string::npos) << run.output;
  }

  testing_support::InstalledHost host_{
      YUB_TEST_INSTALL_TOOLS, "yub_chatroom_sdk"};
};

TEST_F(ChatroomInstall, HostBuiltWithPkgConfigRuns) {
  std::string program;
  const testing_support::StepResult built = host_.BuildWithPkgConfig(&program);
  // Must be fatal: `program` is only worth running after a successful build.
  ASSERT_TRUE(built.ok()) << built.output;
  ExpectHostRuns(program);
}

TEST_F(ChatroomInstall, HostBuiltWithFindPackageRuns) {
  std::string program;
  const testing_support::StepResult built = host_.BuildWithFindPackage(&program);
  ASSERT_TRUE(built.ok()) << built.output;
  ExpectHostRuns(program);
}

}  // namespace
