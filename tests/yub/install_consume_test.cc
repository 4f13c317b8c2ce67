// A host builds against an installed copy of the library the two usual ways
// (pkg-config and find_package) and runs: init, version, clean-up.
#include <gtest/gtest.h>

#include <string>

#include "support/installed_host.h"

namespace {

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
    const testing_support::StepResult installed = host_.Install(kHostSource);
    ASSERT_TRUE(installed.ok()) << installed.output;
  }

  void ExpectHostRuns(const std::string& program) {
    const testing_support::StepResult run = host_.Run(program, "'" + host_.folder().Append("data") + "'");
    EXPECT_EQ(run.status, 0) << run.output;
    EXPECT_NE(run.output.find("version 7.3.0.1015"), std::string::npos) << run.output;
  }

  testing_support::InstalledHost host_{
      YUB_TEST_INSTALL_TOOLS, "yub_sdk"};
};

TEST_F(InstallConsume, HostBuiltWithPkgConfigRuns) {
  std::string program;
  const testing_support::StepResult built = host_.BuildWithPkgConfig(&program);
  ASSERT_TRUE(built.ok()) << built.output;
  ExpectHostRuns(program);
}

TEST_F(InstallConsume, HostBuiltWithFindPackageRuns) {
  std::string program;
  const testing_support::StepResult built = host_.BuildWithFindPackage(&program);
  ASSERT_TRUE(built.ok()) << built.output;
  ExpectHostRuns(program);
}

}  // namespace
