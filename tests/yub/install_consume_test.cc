// A host builds against an installed copy of the library the two usual ways
// (pkg-config and find_package) and runs: init, version, clean-up.
#include <gtest/gtest.h>

#include <sys/wait.h>

#include <cstdio>
#include <fstream>
#include <string>

#include "support/scoped_temp_dir.h"

namespace {

std::string RunCommand(const std::string& command, int* status) {
  std::string output;
  FILE* pipe = popen((command + " 2>&1").c_str(), "r");
  if (!pipe) {
    *status = -1;
    return output;
  }
  char buffer[4096];
  size_t n;
  while ((n = fread(buffer, 1, sizeof(buffer), pipe)) > 0)
    output.append(buffer, n);
  const int raw = pclose(pipe);
  *status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
  return output;
}

const char kHostSource[] = R"(#include <stdio.h>
#include <string.h>
#include "yub_sdk/yub_sdk.h"

int main(int argc, char **argv) {
  if (argc < 2 || !yub_client_init(argv[1], NULL, "{}"))
    return 2;
  printf("version %s\n", yub_client_version());
  if (yub_client_get_login_state(NULL) != kYUBLoginStateUnLogin)
    return 3;
  yub_client_cleanup(NULL);
  return yub_sdkVersionNumber == 1.0 ? 0 : 4;
}
)";

class InstallConsume : public ::testing::Test {
 protected:
  void SetUp() override {
    prefix_ = temp_.Append("prefix");
    int status = 0;
    const std::string output = RunCommand("'" YUB_TEST_CMAKE "' --install '" YUB_TEST_BINARY_DIR "' --prefix '" +
                                       prefix_ + "'",
                                   &status);
    ASSERT_EQ(status, 0) << output;
    std::ofstream(temp_.Append("host.c")) << kHostSource;
  }

  void ExpectHostRuns(const std::string& program) {
    int status = 0;
    const std::string output = RunCommand("'" + program + "' '" + temp_.Append("data") + "'", &status);
    EXPECT_EQ(status, 0) << output;
    EXPECT_NE(output.find("version 7.3.0.1015"), std::string::npos) << output;
  }

  testing_support::ScopedTempDir temp_;
  std::string prefix_;
};

TEST_F(InstallConsume, HostBuiltWithPkgConfigRuns) {
  const std::string pc_path = prefix_ + "/lib/pkgconfig";
  int status = 0;
  const std::string flags =
      RunCommand("PKG_CONFIG_PATH='" + pc_path + "' pkg-config --cflags --libs yub_sdk", &status);
  ASSERT_EQ(status, 0) << flags;
  const std::string program = temp_.Append("host_pc");
  const std::string output = RunCommand("'" YUB_TEST_C_COMPILER "' -std=c11 -Wall -Werror " YUB_TEST_SANITIZE_FLAGS " '" +
                                     temp_.Append("host.c") + "' -o '" + program + "' " + flags.substr(0, flags.find('\n')) +
                                     " -Wl,-rpath,'" + prefix_ + "/lib'",
                                 &status);
  ASSERT_EQ(status, 0) << output;
  ExpectHostRuns(program);
}

TEST_F(InstallConsume, HostBuiltWithFindPackageRuns) {
  std::ofstream(temp_.Append("CMakeLists.txt")) << "cmake_minimum_required(VERSION 3.25)\n"
                                                    "project(host C)\n"
                                                    "find_package(yub_sdk 1 REQUIRED)\n"
                                                    "add_executable(host host.c)\n"
                                                    "target_link_libraries(host PRIVATE yub_sdk::yub_sdk)\n";
  const std::string build = temp_.Append("build");
  int status = 0;
  std::string output = RunCommand("'" YUB_TEST_CMAKE "' -S '" + temp_.path() + "' -B '" + build +
                               "' -DCMAKE_PREFIX_PATH='" + prefix_ + "' -DCMAKE_C_COMPILER='" YUB_TEST_C_COMPILER
                               "' -DCMAKE_C_FLAGS='" YUB_TEST_SANITIZE_FLAGS "' -DCMAKE_EXE_LINKER_FLAGS='" YUB_TEST_SANITIZE_FLAGS
                               "'",
                           &status);
  ASSERT_EQ(status, 0) << output;
  output = RunCommand("'" YUB_TEST_CMAKE "' --build '" + build + "'", &status);
  ASSERT_EQ(status, 0) << output;
  ExpectHostRuns(build + "/host");
}

}  // namespace
