// Ranged resumable downloads from the development object store.
#include <gtest/gtest.h>

#include <string>

#include "tests/yub_transfer/transfer_fixture.h"

namespace transfer_test {
namespace {

class TransferDownload : public TransferFixture {
 protected:
  // An object of `size` bytes in the store; the source file's path.
  std::string Stored(const std::string& object, int64_t size) {
    const std::string path = MakeFile(object + ".src", size);
    engine()->set_max_gear(yub::kTopGear);
    EXPECT_TRUE(UploadAndWait(path, object).success);
    return path;
  }
};

TEST_F(TransferDownload, ResumesAfterADropAndLeavesNoSideFiles) {
  const int64_t size = 3 * 1024 * 1024;
  const std::string source = Stored("movie", size);
  const std::string target = temp_.path() + "/movie.out";
  // The first answer breaks off after a third of the bytes.
  store_.AdjustNextDownload([](testing_support::HttpReply& reply) { reply.drop_after_body_bytes = 1024 * 1024; });
  const auto reports = std::make_shared<Reports>();
  yub::DownloadData job = DownloadJob("movie", target, size, reports);
  engine()->DownloadResourceRange(job, -1);
  ASSERT_TRUE(reports->WaitForCompletions(1));
  {
    std::lock_guard<std::mutex> hold(reports->lock);
    const auto& broken = reports->downloads.front();
    EXPECT_FALSE(broken.success);
    EXPECT_FALSE(broken.stopped);
    EXPECT_NE(broken.res_code, 200);
  }
  EXPECT_TRUE(Exists(target + ".tmp"));
  EXPECT_TRUE(Exists(target + ".cfg"));
  // The caller's continuation asks only for the rest.
  job.retry_count = 1;
  engine()->DownloadResourceRange(job, -1);
  ASSERT_TRUE(reports->WaitForCompletions(2));
  {
    std::lock_guard<std::mutex> hold(reports->lock);
    const auto& done = reports->downloads.back();
    EXPECT_TRUE(done.success);
    EXPECT_EQ(done.res_code, 200);
    EXPECT_EQ(reports->progress.back(), std::make_pair(size, size));
  }
  EXPECT_EQ(Md5OfFile(target), Md5OfFile(source));
  EXPECT_FALSE(Exists(target + ".tmp"));
  EXPECT_FALSE(Exists(target + ".cfg"));
  const auto requests = store_.http().requests();
  ASSERT_FALSE(requests.empty());
  const std::string range = requests.back().Header("Range");
  EXPECT_EQ(range.rfind("bytes=", 0), 0u) << range;
  EXPECT_NE(range, "bytes=0-");
}

TEST_F(TransferDownload, NotFoundIsFinal) {
  const auto reports = std::make_shared<Reports>();
  const std::string target = temp_.path() + "/missing.out";
  yub::DownloadData job = DownloadJob("missing", target, 1000, reports);
  engine()->DownloadResourceRange(job, -1);
  ASSERT_TRUE(reports->WaitForCompletions(1));
  {
    std::lock_guard<std::mutex> hold(reports->lock);
    EXPECT_EQ(reports->downloads.front().res_code, 404);
    EXPECT_FALSE(reports->downloads.front().success);
  }
  // Nothing to continue: a continuation ends at once without a request.
  const size_t asked = store_.http().request_count();
  job.retry_count = 1;
  engine()->DownloadResourceRange(job, -1);
  ASSERT_TRUE(reports->WaitForCompletions(2));
  std::lock_guard<std::mutex> hold(reports->lock);
  EXPECT_EQ(reports->downloads.back().res_code, yub::HttpManager::kStoppedCode);
  EXPECT_EQ(store_.http().request_count(), asked);
}

TEST_F(TransferDownload, StopEndsWithStoppedCode) {
  const int64_t size = 1024 * 1024;
  Stored("slow", size);
  store_.AdjustNextDownload([](testing_support::HttpReply& reply) {
    reply.chunk_size = 16 * 1024;
    reply.chunk_delay = std::chrono::milliseconds(20);
  });
  const auto reports = std::make_shared<Reports>();
  const std::string target = temp_.path() + "/slow.out";
  yub::DownloadData job = DownloadJob("slow", target, size, reports);
  const size_t asked = store_.http().request_count();
  engine()->DownloadResourceRange(job, -1);
  ASSERT_TRUE(store_.http().WaitForRequests(asked + 1));
  engine()->StopDownloadResourceRange(job.res_id);
  ASSERT_TRUE(reports->WaitForCompletions(1));
  std::lock_guard<std::mutex> hold(reports->lock);
  EXPECT_EQ(reports->downloads.size(), 1u);
  EXPECT_EQ(reports->downloads.front().res_code, yub::HttpManager::kStoppedCode);
  EXPECT_TRUE(reports->downloads.front().stopped);
  EXPECT_FALSE(Exists(target));
}

}  // namespace
}  // namespace transfer_test
