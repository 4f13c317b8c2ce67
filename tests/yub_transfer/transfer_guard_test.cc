// The library's work the transfer engine runs on its threads is guarded as
// the core's dispatch is: a callback or a step that throws is logged and goes
// no further, and the job is answered once, with a failure when its answer
// had not come yet.
#include <gtest/gtest.h>

#include <stdexcept>
#include <string>

#include "core/core/transfer/transfer_engine.h"
#include "tests/yub_transfer/transfer_fixture.h"

namespace transfer_test {
namespace {

using base::core::TransferEngine;

TEST(TransferSteps, AThrowBeforeTheAnswerAnswersWithTheFailureAndAfterItNothingMore) {
  int failed = 0;
  TransferEngine::RunStep(
      "reply", "job-1", [] { throw std::runtime_error("a reply that cannot be read"); }, [&] { ++failed; });
  EXPECT_EQ(failed, 1);

  int answered = 0;
  TransferEngine::RunStep(
      "reply", "job-2",
      [&] {
        TransferEngine::CallJob(
            [&](base::core::IAsynCallbackParam*) {
              ++answered;
              throw std::runtime_error("the library's handling");
            },
            nullptr, true);
        throw std::logic_error("after the answer");
      },
      [&] { ++failed; });
  EXPECT_EQ(answered, 1);
  EXPECT_EQ(failed, 1);

  TransferEngine::RunStep("reply", "job-3", [] {}, [&] { ++failed; });
  EXPECT_EQ(failed, 1);
}

class TransferGuard : public TransferFixture {};

TEST_F(TransferGuard, CallbacksThatThrowEndNothingAndEachJobIsAnsweredOnce) {
  const int64_t size = 600 * 1024;
  const std::string source = MakeFile("thrower.src", size);
  engine()->set_max_gear(yub::kTopGear);

  // Every progress report throws: the upload goes on to its one answer.
  const auto upload = std::make_shared<Reports>();
  yub::UploadData job = UploadJob(source, "thrower", upload);
  job.progress_cb = [](base::core::IAsynCallbackParam*) { throw std::runtime_error("progress"); };
  engine()->UploadResourceRange(job);
  ASSERT_TRUE(upload->WaitForCompletions(1));
  {
    std::lock_guard<std::mutex> hold(upload->lock);
    ASSERT_EQ(upload->uploads.size(), 1u);
    EXPECT_TRUE(upload->uploads.front().success);
  }

  // So does a ranged download whose progress and speed reports throw.
  const auto download = std::make_shared<Reports>();
  const std::string target = temp_.path() + "/thrower.out";
  yub::DownloadData fetch = DownloadJob("thrower", target, size, download);
  fetch.progress_cb = [](base::core::IAsynCallbackParam*) { throw std::runtime_error("progress"); };
  fetch.speed_cb = [](base::core::IAsynCallbackParam*) { throw std::runtime_error("speed"); };
  engine()->DownloadResourceRange(fetch, -1);
  ASSERT_TRUE(download->WaitForCompletions(1));
  {
    std::lock_guard<std::mutex> hold(download->lock);
    EXPECT_EQ(download->downloads.front().res_code, 200);
  }
  EXPECT_EQ(Md5OfFile(target), Md5OfFile(source));

  // A completion that throws is called once; the engine takes the next job.
  const auto plain = std::make_shared<Reports>();
  for (size_t round = 1; round <= 2; ++round) {
    yub::DownloadData get = DownloadJob("thrower", std::string(), 0, plain);
    get.complete_cb = [plain](base::core::IAsynCallbackParam*) {
      {
        std::lock_guard<std::mutex> hold(plain->lock);
        plain->downloads.emplace_back();
        plain->changed.notify_all();
      }
      throw std::runtime_error("the library's handling of the reply");
    };
    ASSERT_TRUE(engine()->HttpDownload(get, 10000));
    ASSERT_TRUE(plain->WaitForCompletions(round));
  }
  EXPECT_EQ(plain->completions(), 2u);
}

}  // namespace
}  // namespace transfer_test
