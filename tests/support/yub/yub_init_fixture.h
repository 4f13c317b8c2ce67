#ifndef TESTS_SUPPORT_YUB_YUB_INIT_FIXTURE_H_
#define TESTS_SUPPORT_YUB_YUB_INIT_FIXTURE_H_

#include <gtest/gtest.h>

#include <string>

#include "support/scoped_temp_dir.h"

namespace testing_support {

// A test that starts the IM library in a temporary data folder and always
// cleans it up again (logging out first when a test left an account in).
// Link yub_sdk_internal (yub_add_test) to use it.
class YubInitFixture : public ::testing::Test {
 protected:
  void TearDown() override;

  // yub_client_init with the temporary data folder.
  bool Init(const char* json = "");
  void Cleanup();
  std::string data_folder() const { return temp_.Append("yub_data"); }

  // The main log's text so far (staged lines flushed first).
  static std::string ReadMainLog();
  static int CountOccurrences(const std::string& text, const std::string& needle);
  // Marks core 0 logged in or out, as the login road would.
  static void SetLogined(bool logined);

  ScopedTempDir temp_;
};

}  // namespace testing_support

#endif  // TESTS_SUPPORT_YUB_YUB_INIT_FIXTURE_H_
