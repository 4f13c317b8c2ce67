// A C11 host builds against an installed copy of the chatroom library the two
// usual ways (pkg-config and find_package) and runs: init, version, login
// state, proxy, clean-up, init again.
#include <gtest/gtest.h>

#include <fstream>
#include <string>

#include "support/run_command.h"
#include "support/scoped_temp_dir.h"

namespace {

using testing_support::RunCommand;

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

class ChatroomInstall : public ::testing::Test {
 protected:
  void SetUp() override {
    prefix_ = temp_.Append("prefix");
    int status = 0;
    const std::string output =
        RunCommand("'" YUB_TEST_CMAKE "' --install '" YUB_TEST_BINARY_DIR "' --prefix '" + prefix_ + "'", &status);
    ASSERT_EQ(status, 0) << output;
    std::ofstream(temp_.Append("host.c")) << kHostSource;
  }

  void ExpectHostRuns(const std::string& program) {
    int status = 0;
    const std::string output = RunCommand("'" + program + "'", &status);
    EXPECT_EQ(status, 0) << output;
    EXPECT_NE(output.find("PROGRAM:yub_chatroom_sdk"), std::string::npos) << output;
  }

  testing_support::ScopedTempDir temp_;
  std::string prefix_;
};

TEST_F(ChatroomInstall, HostBuiltWithPkgConfigRuns) {
  int status = 0;
  const std::string flags = RunCommand(
      "PKG_CONFIG_PATH='" + prefix_ + "/lib/pkgconfig' pkg-config --cflags --libs yub_chatroom_sdk", &status);
  ASSERT_EQ(status, 0) << flags;
  const std::string program = temp_.Append("host_pc");
  const std::string output =
      RunCommand("'" YUB_TEST_C_COMPILER "' -std=c11 -pedantic -Wall -Werror " YUB_TEST_SANITIZE_FLAGS " '" +
                     temp_.Append("host.c") + "' -o '" + program + "' " + flags.substr(0, flags.find('\n')) +
                     " -Wl,-rpath,'" + prefix_ + "/lib'",
                 &status);
  ASSERT_EQ(status, 0) << output;
  ExpectHostRuns(program);
}

TEST_F(ChatroomInstall, HostBuiltWithFindPackageRuns) {
  std::ofstream(temp_.Append("CMakeLists.txt")) << "cmake_minimum_required(VERSION 3.25)\n"
                                                    "project(host C)\n"
                                                    "set(CMAKE_C_STANDARD 11)\n"
                                                    "find_package(yub_chatroom_sdk 1 REQUIRED)\n"
                                                    "add_executable(host host.c)\n"
                                                    "target_link_libraries(host PRIVATE yub_chatroom_sdk::yub_chatroom_sdk)\n";
  const std::string build = temp_.Append("build");
  int status = 0;
  std::string output = RunCommand("'" YUB_TEST_CMAKE "' -S '" + temp_.path() + "' -B '" + build +
                                      "' -DCMAKE_PREFIX_PATH='" + prefix_ + "' -DCMAKE_C_COMPILER='" YUB_TEST_C_COMPILER
                                      "' -DCMAKE_C_FLAGS='" YUB_TEST_SANITIZE_FLAGS
                                      "' -DCMAKE_EXE_LINKER_FLAGS='" YUB_TEST_SANITIZE_FLAGS "'",
                                  &status);
  ASSERT_EQ(status, 0) << output;
  output = RunCommand("'" YUB_TEST_CMAKE "' --build '" + build + "'", &status);
  ASSERT_EQ(status, 0) << output;
  ExpectHostRuns(build + "/host");
}

}  // namespace
