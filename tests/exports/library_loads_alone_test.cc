// Each shipped library loads into a process that holds nothing else of ours,
// with every symbol bound at once: a library that uses another without
// declaring it (a missing DT_NEEDED) fails here instead of at a host's first
// call, whichever linker made it and whatever the host happens to link.
#include <dlfcn.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace {

std::vector<std::string> ShippedLibraries() {
  std::vector<std::string> paths;
  std::string list = SHIPPED_LIBRARIES;  // '|'-separated
  size_t start = 0;
  while (start <= list.size()) {
    const size_t end = std::min(list.find('|', start), list.size());
    if (end > start)
      paths.push_back(list.substr(start, end - start));
    start = end + 1;
  }
  return paths;
}

std::string NameOf(const testing::TestParamInfo<std::string>& info) {
  std::string name = info.param.substr(info.param.rfind('/') + 1);
  for (char& c : name) {
    if (!isalnum(static_cast<unsigned char>(c)))
      c = '_';
  }
  return name;
}

class LibraryLoadsAlone : public testing::TestWithParam<std::string> {};

// In a child process of its own: a library loaded earlier would lend the
// next one its dependencies.
TEST_P(LibraryLoadsAlone, EverySymbolBindsAtLoad) {
  const std::string path = GetParam();
  EXPECT_EXIT(
      {
        if (dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL) == nullptr) {
          fprintf(stderr, "%s\n", dlerror());
          _exit(1);
        }
        _exit(0);
      },
      testing::ExitedWithCode(0), "")
      << path;
}

INSTANTIATE_TEST_SUITE_P(Shipped, LibraryLoadsAlone, testing::ValuesIn(ShippedLibraries()), NameOf);

}  // namespace
