// Which uploads are made https: every one with "use_https", and the
// library's own files (its logs) also without it, unless the host named its
// own storage addresses.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/core/global_config.h"
#include "core/core/private_server_setting.h"
#include "core/core/transfer/upload_address.h"
#include "yub_lib/http/transfer_records.h"

namespace {

// Checks which scheme an upload job gets by writing to the process-wide config and private-server
// singletons directly and asking UploadOverHttps. SetUp copies the three fields that a case may
// overwrite and TearDown puts them back, so other tests in the process find the settings they
// started with. The table test rewrites all three for each row, so no row depends on the one
// before it.
class UploadScheme : public testing::Test {
 protected:
  void SetUp() override {
    saved_https_ = Global()->use_https_;
    saved_lbs_ = Server()->ulk_lbs_;
    saved_uploaders_ = Server()->ulk_uploader_;
  }
  void TearDown() override {
    Global()->use_https_ = saved_https_;
    Server()->ulk_lbs_ = saved_lbs_;
    Server()->ulk_uploader_ = saved_uploaders_;
  }
  static base::core::GlobalConfig* Global() { return base::core::GlobalConfig::GetInstance(); }
  static base::core::PrivateServerSetting* Server() { return base::core::PrivateServerSetting::GetInstance(); }

 private:
  bool saved_https_ = true;
  std::string saved_lbs_;
  std::vector<std::string> saved_uploaders_;
};

TEST_F(UploadScheme, SecureOnlyJobsGoOverHttpsUnlessTheHostNamedItsStorage) {
  struct Case {
    bool use_https;
    bool secure_only;
    const char* host_lbs;
    const char* host_uploader;
    bool https;
  };
  // With both addresses empty and use_https off, secure_only alone decides; in the last two rows
  // either one of the host's addresses is enough to turn the same job back to http.
  const Case cases[] = {
      {true, false, "", "", true},
      {true, true, "http://store/lbs", "", true},
      {false, false, "", "", false},
      {false, true, "", "", true},
      {false, true, "http://store/lbs", "", false},
      {false, true, "", "http://store", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.use_https << c.secure_only << c.host_lbs << c.host_uploader);
    Global()->use_https_ = c.use_https;
    Server()->ulk_lbs_ = c.host_lbs;
    // The singleton outlives the row, so the list is emptied first; an empty string in the table
    // means no uploader entry at all, not an entry with an empty address.
    Server()->ulk_uploader_.clear();
    if (*c.host_uploader)
      Server()->ulk_uploader_.push_back(c.host_uploader);
    yub::UploadData job;
    job.secure_only = c.secure_only;
    EXPECT_EQ(base::core::UploadOverHttps(job), c.https);
  }
}

}  // namespace
