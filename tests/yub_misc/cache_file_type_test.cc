// Which cache-file types name one folder inside an account's folder.
#include <gtest/gtest.h>

#include <string>

#include "yub_lib/misc/cache_files.h"

namespace {

TEST(CacheFileType, OneFolderNameOnly) {
  struct Case {
    std::string type;
    bool accepted;
  };
  // Only the exact names "." and ".." are refused for their dots, so "..x" and "x.." pass. The
  // last case gives its length because a plain literal would end at the zero byte and leave just
  // "a".
  const Case cases[] = {
      {"image", true},   {"res", true},         {"a.b", true},     {"..x", true},       {"x..", true},
      {"", false},       {".", false},          {"..", false},     {"../x", false},     {"x/..", false},
      {"a/b", false},    {"/etc", false},       {"a\\b", false},   {"..\\x", false},    {"image/", false},
      {std::string("a\0b", 3), false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.type);
    EXPECT_EQ(yub::IsCacheFileType(c.type), c.accepted);
    yub::OptCacheFileParam param;
    param.login_id = "alice";
    param.file_type = c.type;
    const std::string folder = yub::CacheFolderOf(param);
    EXPECT_EQ(folder.empty(), !c.accepted);
    if (c.accepted) {
      // For "res" the last four characters must be "res/".
      EXPECT_EQ(folder.substr(folder.size() - c.type.size() - 1), c.type + "/");
    }
  }
}

}  // namespace
