#ifndef TESTS_YUB_TRANSFER_TRANSFER_FIXTURE_H_
#define TESTS_YUB_TRANSFER_TRANSFER_FIXTURE_H_

#include <gtest/gtest.h>

#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "devserver/dev_object_store.h"
#include "net/http/url_session_manager.h"
#include "support/scoped_temp_dir.h"
#include "yub_lib/http/http_manager.h"

namespace transfer_test {

// What one transfer reported, in order; filled on the HTTP transfer thread.
struct Reports {
  std::mutex lock;
  std::condition_variable changed;
  std::vector<std::pair<int64_t, int64_t>> progress;  // (transferred, total)
  std::vector<yub::UploadCompletedCallbackParam> uploads;
  std::vector<yub::DownloadCompletedCallbackParam> downloads;

  // Waits (bounded) until `count` completions came.
  bool WaitForCompletions(size_t count);
  size_t completions();
};

// The transfer engine against the development object store on loopback,
// which accepts the token "tok" for any object. Files live in a temp folder.
class TransferFixture : public ::testing::Test {
 protected:
  static constexpr char kToken[] = "tok";
  static constexpr char kBucket[] = "bucket";

  TransferFixture();
  ~TransferFixture() override;

  // A file of `size` pseudo-random bytes; its path.
  std::string MakeFile(const std::string& name, int64_t size);
  static std::string Md5OfFile(const std::string& path);
  static bool Exists(const std::string& path);

  // A job uploading `path` as `object`, its callbacks reporting to `reports`.
  yub::UploadData UploadJob(const std::string& path, const std::string& object, Reports& reports);
  // A job downloading `object` into `save_path`.
  yub::DownloadData DownloadJob(const std::string& object, const std::string& save_path, int64_t expected_size,
                                Reports& reports);
  // Uploads `path` as `object` and waits; the completion.
  yub::UploadCompletedCallbackParam UploadAndWait(const std::string& path, const std::string& object);

  yub::HttpManager* engine() { return yub::HttpManager::GetInstance(); }

  std::shared_ptr<net::IURLSessionManager> transfers_;
  testing_support::DevObjectStore store_;
  testing_support::ScopedTempDir temp_;
};

}  // namespace transfer_test

#endif  // TESTS_YUB_TRANSFER_TRANSFER_FIXTURE_H_
