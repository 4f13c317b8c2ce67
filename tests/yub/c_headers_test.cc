// The public headers stand alone in C and C++, and the shared library shows
// hosts nothing but its C interface.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <set>
#include <string>
#include <vector>

namespace {

// Runs the command through the shell and returns all it printed. The redirection is appended last,
// so in a pipeline it applies to the final command only. The status is -1 if no pipe opens,
// otherwise the raw value from pclose, where 0 means success.
std::string RunAndCapture(const std::string& command, int* status) {
  std::string output;
  FILE* pipe = popen((command + " 2>&1").c_str(), "r");
  if (!pipe) {
    *status = -1;
    return output;
  }
  char buffer[4096];
  size_t n;
  // Reads to end of file before pclose, so the child can't stall on a full pipe.
  while ((n = fread(buffer, 1, sizeof(buffer), pipe)) > 0)
    output.append(buffer, n);
  *status = pclose(pipe);
  return output;
}

std::vector<std::string> PublicHeaders() {
  std::vector<std::string> headers;
  for (const auto& entry :
       std::filesystem::directory_iterator(std::string(YUB_TEST_INCLUDE_DIR) + "/yub_sdk")) {
    if (entry.path().extension() == ".h")
      headers.push_back(entry.path().filename().string());
  }
  return headers;
}

TEST(CHeaders, EveryHeaderCompilesAloneAsC11AndCxx) {
  const std::vector<std::string> headers = PublicHeaders();
  // With no headers the loops below would run zero times and the test would pass unchecked.
  ASSERT_FALSE(headers.empty());
  struct Language {
    std::string compiler;
    std::string flags;
  };
  const Language languages[] = {
      {YUB_TEST_C_COMPILER, "-x c -std=c11 -pedantic -Wall -Wextra -Werror"},
      {YUB_TEST_CXX_COMPILER, "-x c++ -std=c++17 -pedantic -Wall -Wextra -Werror"},
  };
  for (const std::string& header : headers) {
    for (const Language& language : languages) {
      // ISO C refuses an empty translation unit, so the host adds one declaration.
      const std::string source =
          "#include \"yub_sdk/" + header + "\"\ntypedef int yub_header_check;\n";
      // A shell pipeline reports its last command's status, so the status below is the compiler's,
      // not printf's. Single quotes keep the double quotes of the include line intact.
      const std::string command = "printf '" + source + "' | " + language.compiler + " " +
                                  language.flags + " -fsyntax-only -I" YUB_TEST_INCLUDE_DIR " -";
      int status = 0;
      const std::string output = RunAndCapture(command, &status);
      EXPECT_EQ(status, 0) << header << " with " << language.flags << ":\n" << output;
    }
  }
}

TEST(CHeaders, SharedLibraryExportsOnlyTheCInterface) {
  int status = 0;
  const std::string output =
      RunAndCapture("nm -D --defined-only --format=posix '" YUB_TEST_SHARED_LIBRARY "'", &status);
  ASSERT_EQ(status, 0) << output;
  std::set<std::string> names;
  size_t start = 0;
  while (start < output.size()) {
    size_t end = output.find('\n', start);
    // A last line without a newline ends at the output's size; start then passes it and the loop
    // stops.
    if (end == std::string::npos)
      end = output.size();
    const std::string line = output.substr(start, end - start);
    start = end + 1;
    // Versioned names read "name@@NODE".
    const std::string name = line.substr(0, line.find_first_of(" @"));
    if (name.empty())
      continue;
    names.insert(name);
    // The version node itself is listed as an absolute symbol.
    if (name == "YUB_SDK_1")
      continue;
    // Searching backwards from position 0 can match only there, making this a prefix test:
    // "my_yub_x" gives npos.
    EXPECT_EQ(name.rfind("yub_", 0), 0u) << "exported: " << name;
  }
  // An empty symbol list would pass the loop, so known exports must also be present.
  EXPECT_TRUE(names.count("yub_sdkVersionNumber"));
  EXPECT_TRUE(names.count("yub_sdkVersionString"));
  EXPECT_TRUE(names.count("yub_global_free_str_buf"));
}

}  // namespace
