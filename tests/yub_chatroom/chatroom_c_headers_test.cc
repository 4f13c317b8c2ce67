// The chatroom library's public headers stand alone in C11 and C++, and its
// shared library shows hosts nothing but its C interface.
#include <gtest/gtest.h>

#include <filesystem>
#include <set>
#include <sstream>
#include <string>

#include "support/run_command.h"

namespace {

using testing_support::RunCommand;

TEST(ChatroomCHeaders, EveryHeaderCompilesAloneAsC11AndCxx) {
  int count = 0;
  const std::string languages[] = {
      YUB_TEST_C_COMPILER " -x c -std=c11 -pedantic -Wall -Wextra -Werror",
      YUB_TEST_CXX_COMPILER " -x c++ -std=c++17 -pedantic -Wall -Wextra -Werror",
  };
  for (const auto& entry :
       std::filesystem::directory_iterator(std::string(YUB_TEST_INCLUDE_DIR) + "/yub_chatroom_sdk")) {
    if (entry.path().extension() != ".h")
      continue;
    ++count;
    const std::string header = entry.path().filename().string();
    for (const std::string& language : languages) {
      // ISO C refuses an empty translation unit, so the host adds one declaration.
      const std::string command = "printf '#include \"yub_chatroom_sdk/" + header +
                                  "\"\\ntypedef int check;\\n' | " + language +
                                  " -fsyntax-only -I" YUB_TEST_INCLUDE_DIR " -";
      int status = 0;
      const std::string output = RunCommand(command, &status);
      EXPECT_EQ(status, 0) << header << " with " << language << ":\n" << output;
    }
  }
  EXPECT_GT(count, 0);
}

TEST(ChatroomCHeaders, SharedLibraryExportsOnlyItsCInterface) {
  int status = 0;
  const std::string output =
      RunCommand("nm -D --defined-only --format=posix '" YUB_TEST_SHARED_LIBRARY "'", &status);
  ASSERT_EQ(status, 0) << output;
  std::set<std::string> names;
  std::istringstream lines(output);
  std::string line;
  while (std::getline(lines, line)) {
    // Versioned names read "name@@NODE"; the node itself is an absolute symbol.
    const std::string name = line.substr(0, line.find_first_of(" @"));
    if (name.empty() || name == "YUB_CHATROOM_SDK_1")
      continue;
    names.insert(name);
    EXPECT_TRUE(name.rfind("yub_chatroom_", 0) == 0 || name == "yub_sdk_docallback_async") << "exported: " << name;
  }
  EXPECT_TRUE(names.count("yub_chatroom_sdkVersionNumber"));
  EXPECT_TRUE(names.count("yub_chatroom_sdkVersionString"));
  EXPECT_TRUE(names.count("yub_chatroom_init"));
}

TEST(ChatroomCHeaders, SonameCarriesTheMajorVersion) {
  int status = 0;
  const std::string output = RunCommand("readelf -d '" YUB_TEST_SHARED_LIBRARY "'", &status);
  ASSERT_EQ(status, 0) << output;
  EXPECT_NE(output.find("[libyub_chatroom_sdk.so.1]"), std::string::npos) << output;
}

}  // namespace
