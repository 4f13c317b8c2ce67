/*
 * Calls the exported C tool functions as a host would, with the data root moved into a temporary
 * folder. Texts returned by the library pass through one helper that copies and then releases
 * them, so the tests compare plain strings. The expected folders are built from the root and the
 * account's MD5, and none of them may appear on disk. File digests are also tried on sources that
 * could block a reader, on a separate thread.
 */
#include <atomic>
#include <memory>
#include <string>
#include <thread>

#include <gtest/gtest.h>

#include "extension/encrypt/encrypt_impl.h"
#include "extension/file_util/file_util.h"
#include "extension/file_util/path_util.h"
#include "support/host_source.h"
#include "support/poll_until.h"
#include "support/scoped_temp_dir.h"
#include "yub_sdk/yub_sdk.h"

namespace {

// A returned text, freed as the host must.
std::string Take(char* text) {
  // The expectation does not stop the test, so the next line has to cope with null itself.
  EXPECT_NE(text, nullptr);
  std::string copy = text ? text : "";
  // The text belongs to the host but is released through the library's own function, and only
  // after the copy has been made.
  yub_global_free_str_buf(text);
  return copy;
}

// The data location is a process-wide global. It is saved before each test and put back after it;
// otherwise later tests would go on using this test's folder.
class ToolsProviderCApi : public ::testing::Test {
 protected:
  void SetUp() override {
    saved_ = base::extension::g_data_local_conf;
    base::extension::SetLocalAppDataDir(dir_.path());
  }
  void TearDown() override { base::extension::g_data_local_conf = saved_; }

  testing_support::ScopedTempDir dir_;
  base::extension::DataLocationConf saved_;
};

TEST_F(ToolsProviderCApi, GettersReturnHostOwnedTexts) {
  const std::string root = dir_.path() + "/YUB/YUB/";
  const std::string user = root + base::extension::GetMD5("bob") + "/";
  // The account is keyed as the login keys it: trimmed and lower-cased.
  for (const char* spelling : {" bob ", "Bob", "\tBOB"}) {
    EXPECT_EQ(Take(yub_tool_get_user_appdata_dir(spelling)), user) << spelling;
    EXPECT_EQ(Take(yub_tool_get_user_specific_appdata_dir(spelling, kYUBAppDataTypeVideo)), user + "video/")
        << spelling;
  }
  EXPECT_EQ(Take(yub_tool_get_user_specific_appdata_dir("bob", kYUBAppDataTypeAudio)), user + "audio/");
  // Type numbers without a folder of their own, here 0 and 7, fall back to "res/" and are not an
  // error.
  EXPECT_EQ(Take(yub_tool_get_user_specific_appdata_dir("bob", 0)), user + "res/");
  EXPECT_EQ(Take(yub_tool_get_user_specific_appdata_dir("bob", 7)), user + "res/");
  // An account that is blank after trimming has no typed folder, whereas the plain user folder
  // getter answers a null account with the root.
  EXPECT_EQ(Take(yub_tool_get_user_specific_appdata_dir("  ", kYUBAppDataTypeImage)), "");
  EXPECT_EQ(Take(yub_tool_get_local_appdata_dir()), dir_.path() + "/");
  EXPECT_EQ(Take(yub_tool_get_md5("")), "d41d8cd98f00b204e9800998ecf8427e");
  const std::string file = dir_.Append("a.bin");
  ASSERT_EQ(nbase::WriteFile(file, "abc"), 3);
  EXPECT_EQ(Take(yub_tool_get_file_md5(file.c_str())), "900150983cd24fb0d6963f7d28e17f72");
  // 32 hexadecimal digits and 4 hyphens.
  EXPECT_EQ(Take(yub_tool_get_uuid()).size(), 36u);
  const std::string module_dir = Take(yub_tool_get_cur_module_dir());
  // The file name is appended directly, so the returned folder must end with a separator.
  EXPECT_TRUE(nbase::FilePathIsExist(module_dir + "libyub_sdk.so.1", false)) << module_dir;
  EXPECT_FALSE(nbase::FilePathIsExist(root, true)) << "no folder is made";
}

TEST_F(ToolsProviderCApi, NullArgumentsReadAsEmptyTexts) {
  EXPECT_EQ(Take(yub_tool_get_user_appdata_dir(nullptr)), dir_.path() + "/YUB/YUB/");
  EXPECT_EQ(Take(yub_tool_get_user_specific_appdata_dir(nullptr, kYUBAppDataTypeVideo)), "");
  EXPECT_EQ(Take(yub_tool_get_md5(nullptr)), "d41d8cd98f00b204e9800998ecf8427e");
  // No file gives an empty text, which differs from the digest of empty input that the line above
  // expects.
  EXPECT_EQ(Take(yub_tool_get_file_md5(nullptr)), "");
  EXPECT_EQ(Take(yub_tool_get_file_md5("")), "");
  EXPECT_EQ(Take(yub_tool_get_file_md5(dir_.path().c_str())), "") << "a folder is not a file";
}

// The digest of whatever a host names: a regular file's (through a link
// too); "" at once for anything else, a FIFO or a device among them, which
// the call never waits on.
TEST_F(ToolsProviderCApi, FileMd5ReadsOnlyRegularFilesAndNeverWaits) {
  for (const auto& row : testing_support::kHostSources) {
    SCOPED_TRACE(row.what);
    testing_support::HostSource source(row.kind, dir_.path(), "source", "abc");
    // The thread is detached and may outlive a failed test, so it shares ownership of the result
    // and the flag and takes its own copy of the path.
    auto md5 = std::make_shared<std::string>();
    auto done = std::make_shared<std::atomic<bool>>(false);
    std::thread([md5, done, path = source.path()] {
      *md5 = Take(yub_tool_get_file_md5(path.c_str()));
      // Set after the digest is written, so whoever sees true can read the digest without a data
      // race.
      done->store(true);
    }).detach();
    // Joining the thread would hang the test if the call ever blocked.
    ASSERT_TRUE(testing_support::PollUntil([&] { return done->load(); }));
    EXPECT_EQ(*md5, row.regular ? "900150983cd24fb0d6963f7d28e17f72" : "");
  }
}

}  // namespace
