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

// What the jobs given it reported, in order; filled on the engine's threads.
// A test owns it through a shared pointer and jobs reach it through weak
// ones (ReportInto): a job still running when its test gave up on it (a
// failed wait returns at once) finds it gone and reports nothing, where a
// reference would write into the test's dead locals. (A job's completion
// carries the job, callbacks included, so a strong one would be a cycle.)
struct Reports {
  std::mutex lock;
  std::condition_variable changed;
  std::vector<std::pair<int64_t, int64_t>> progress;  // (transferred, total)
  std::vector<yub::UploadCompletedCallbackParam> uploads;
  std::vector<yub::DownloadCompletedCallbackParam> downloads;

  // Waits (bounded, long enough for a loaded sanitizer run) until `count`
  // completions came.
  bool WaitForCompletions(size_t count);
  size_t completions();

  // Records one report; `lock` is held.
  void Add(const base::core::TransferProgressParam& report);
  void Add(const yub::UploadCompletedCallbackParam& report);
  void Add(const yub::DownloadCompletedCallbackParam& report);
};

// A job's callback that records each `Param` it is called with (an upload's
// or a download's progress or completion) into `reports` while it lives.
template <typename Param>
base::core::TransferCallback ReportInto(const std::shared_ptr<Reports>& reports) {
  return [weak = std::weak_ptr<Reports>(reports)](base::core::IAsynCallbackParam* param) {
    auto* report = dynamic_cast<Param*>(param);
    ASSERT_NE(report, nullptr);
    const std::shared_ptr<Reports> reports = weak.lock();
    if (!reports)
      return;
    std::lock_guard<std::mutex> hold(reports->lock);
    reports->Add(*report);
  };
}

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
  yub::UploadData UploadJob(const std::string& path, const std::string& object,
                            const std::shared_ptr<Reports>& reports);
  // A job downloading `object` into `save_path`.
  yub::DownloadData DownloadJob(const std::string& object, const std::string& save_path, int64_t expected_size,
                                const std::shared_ptr<Reports>& reports);
  // Uploads `path` as `object` and waits; the completion.
  yub::UploadCompletedCallbackParam UploadAndWait(const std::string& path, const std::string& object);

  yub::HttpManager* engine() { return yub::HttpManager::GetInstance(); }

  std::shared_ptr<net::IURLSessionManager> transfers_;
  testing_support::DevObjectStore store_;
  testing_support::ScopedTempDir temp_;
};

}  // namespace transfer_test

#endif  // TESTS_YUB_TRANSFER_TRANSFER_FIXTURE_H_
