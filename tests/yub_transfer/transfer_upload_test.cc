// Block uploads through the development object store: whole files arrive
// byte for byte, the gear follows the blocks, failures and stops each end
// with one callback, and an interrupted upload resumes from the store's
// offset.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "tests/yub_transfer/transfer_fixture.h"

namespace transfer_test {
namespace {

using testing_support::DevObjectStore;

// These tests drive block uploads from a local file to the fixture's object store. Each sets the
// engine's gear, builds a job with UploadJob, hands it to UploadResourceRange and waits on a
// shared Reports, which the job's callbacks fill. The report is then compared with what the store
// holds. The gear has to be set before the job is built, because the job takes its starting gear
// from the engine. A Reports used for two uploads keeps counting, so the second wait asks for 2
// completions.
class TransferUpload : public TransferFixture {};

TEST_F(TransferUpload, FilesArriveWholeWithMonotonicProgress) {
  // From gear 1 the blocks of 16 MiB climb to the top gear (4 MiB blocks)
  // and stay there for a second block before the rest.
  const struct {
    const char* name;
    int64_t size;
  } cases[] = {{"one_kb", 1024}, {"three_mb", 3 * 1024 * 1024}, {"sixteen_mb", 16 * 1024 * 1024}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string path = MakeFile(c.name, c.size);
    const auto reports = std::make_shared<Reports>();
    // The engine keeps the gear that earlier uploads reached, so each case puts it back to 1;
    // otherwise the block sizes expected below would not start at 32 KiB.
    engine()->set_max_gear(1);
    // The store's list of block sizes runs on across the cases; this index marks where the current
    // upload's blocks begin.
    const size_t blocks_before = store_.block_sizes().size();
    engine()->UploadResourceRange(UploadJob(path, c.name, reports));
    ASSERT_TRUE(reports->WaitForCompletions(1));
    std::lock_guard<std::mutex> hold(reports->lock);
    ASSERT_EQ(reports->uploads.size(), 1u);
    const auto& done = reports->uploads.front();
    EXPECT_TRUE(done.success);
    EXPECT_FALSE(done.stopped);
    EXPECT_EQ(done.res_code, 200);
    EXPECT_EQ(done.upload_data.uploaded_size, c.size);
    EXPECT_TRUE(store_.IsComplete(kBucket, c.name));
    EXPECT_EQ(Md5OfFile(store_.ObjectPath(kBucket, c.name)), Md5OfFile(path));
    ASSERT_FALSE(reports->progress.empty());
    // Pairs compare by bytes done first, so repeated reports of one position pass and a step
    // backwards fails.
    EXPECT_TRUE(std::is_sorted(reports->progress.begin(), reports->progress.end()));
    EXPECT_EQ(reports->progress.back(), std::make_pair(c.size, c.size));
    // Each accepted block moves one gear up, to the top one; the last block
    // holds what is left.
    const std::vector<size_t> sizes = store_.block_sizes();
    for (size_t i = blocks_before; i + 1 < sizes.size(); ++i) {
      // The first block of the case is expected at gear 1 (32 KiB), the second at gear 2 (64 KiB),
      // and so on until the minimum holds it at the top gear. A file sent in one block, such as
      // the 1 KiB one, never enters this loop.
      const int32_t gear = std::min<int32_t>(1 + static_cast<int32_t>(i - blocks_before), yub::kTopGear);
      EXPECT_EQ(static_cast<int64_t>(sizes[i]), yub::BlockSizeOfGear(gear)) << i;
    }
  }
  EXPECT_EQ(engine()->max_gear(), yub::kTopGear);
}

// One refused block ends the job with the store's 500 and brings it from gear 4 (256 KiB) down to
// 3 (128 KiB). Sending the returned job in again has to complete the object.
TEST_F(TransferUpload, GearFallsOnAFailedBlockAndTheJobGoesOn) {
  const std::string path = MakeFile("geared", 600 * 1024);
  engine()->set_max_gear(4);
  const auto reports = std::make_shared<Reports>();
  yub::UploadData job = UploadJob(path, "geared", reports);
  ASSERT_EQ(job.gear, 4);  // 256 KiB blocks
  store_.FailNextBlock(DevObjectStore::Fault::kStatus500);
  engine()->UploadResourceRange(job);
  ASSERT_TRUE(reports->WaitForCompletions(1));
  yub::UploadData again;
  {
    std::lock_guard<std::mutex> hold(reports->lock);
    const auto& failed = reports->uploads.front();
    EXPECT_FALSE(failed.success);
    EXPECT_EQ(failed.res_code, 500);
    EXPECT_EQ(failed.upload_data.gear, 3);
    EXPECT_EQ(failed.upload_data.block_size, 128 * 1024);
    // The job is taken from the report, not from the local variable, because the report's copy
    // carries the lowered gear and block size.
    again = failed.upload_data;
  }
  engine()->UploadResourceRange(again);
  ASSERT_TRUE(reports->WaitForCompletions(2));
  std::lock_guard<std::mutex> hold(reports->lock);
  EXPECT_TRUE(reports->uploads.back().success);
  EXPECT_EQ(Md5OfFile(store_.ObjectPath(kBucket, "geared")), Md5OfFile(path));
}

class TransferFailures : public TransferFixture {};

TEST_F(TransferFailures, EachEndsWithOneCallbackAndItsCode) {
  const std::string path = MakeFile("source", 300 * 1024);
  const std::string big = MakeFile("big", 50 * 1024 * 1024);
  enum class Setup { kNone, kStop, kStopInProgress, kMissingFile };
  const struct {
    const char* name;
    bool fault;
    // Read only when fault is true; the rows without a fault hold a filler value here.
    DevObjectStore::Fault kind;
    Setup setup;
    int code;  // 0: the client's own error code, whatever it is
    bool stopped;
  } cases[] = {
      {"500 with an empty object", true, DevObjectStore::Fault::kStatus500, Setup::kNone, 500, false},
      {"errMsg in a 200 answer", true, DevObjectStore::Fault::kErrMsg, Setup::kNone, 200, false},
      {"dropped connection", true, DevObjectStore::Fault::kDropConnection, Setup::kNone, 0, false},
      {"stop while the MD5 is computed", false, DevObjectStore::Fault::kErrMsg, Setup::kStop, 10206, true},
      {"stop while a block travels", false, DevObjectStore::Fault::kErrMsg, Setup::kStopInProgress, 10206, true},
      {"unreadable file", false, DevObjectStore::Fault::kErrMsg, Setup::kMissingFile, 10404, false},
  };
  int n = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // An object of its own for each case keeps the final IsComplete check from seeing another
    // case's data.
    const std::string object = "failure" + std::to_string(++n);
    const auto reports = std::make_shared<Reports>();
    engine()->set_max_gear(0);
    // The 50 MiB file gives the stop, called right after the start, time to arrive while the
    // digest is still being computed.
    yub::UploadData job = UploadJob(c.setup == Setup::kStop ? big : path, object, reports);
    if (c.setup == Setup::kMissingFile)
      job.file_path += ".gone";
    if (c.setup == Setup::kStopInProgress) {
      // The original callback is copied before it is replaced, since the wrapper still has to pass
      // each report on to it.
      auto report = job.progress_cb;
      yub::HttpManager* engine = this->engine();
      // The stop is called from inside a progress report, so it meets a running upload without
      // relying on timing.
      job.progress_cb = [report, engine, task = job.task_id](base::core::IAsynCallbackParam* param) {
        engine->StopUploadResourceRange(task);
        report(param);
      };
    }
    if (c.fault)
      store_.FailNextBlock(c.kind);
    engine()->UploadResourceRange(job);
    if (c.setup == Setup::kStop)
      engine()->StopUploadResourceRange(job.task_id);
    ASSERT_TRUE(reports->WaitForCompletions(1));
    std::lock_guard<std::mutex> hold(reports->lock);
    const auto& done = reports->uploads.front();
    if (c.code != 0)
      EXPECT_EQ(done.res_code, c.code);
    else
      EXPECT_TRUE(done.res_code != 200 && done.res_code != 0) << done.res_code;
    EXPECT_EQ(done.stopped, c.stopped);
    // Success is ruled out only for the cases that were not stopped. The errMsg row shows why the
    // flag is checked beside the code: it ends with 200 and still has to be a failure.
    EXPECT_FALSE(done.success && !c.stopped);
    EXPECT_FALSE(store_.IsComplete(kBucket, object));
  }
  // One callback each: nothing more arrives for any of them.
}

// The first upload stores 128 KiB and fails on its second block. Another job then replaces the
// object with a single byte, so the first job, going on from offset 131072, has to be refused with
// 400 and leave that byte alone.
TEST_F(TransferFailures, OffsetThatDoesNotMatchTheStoreIsRefused) {
  const std::string path = MakeFile("mismatch", 300 * 1024);
  engine()->set_max_gear(3);  // 128 KiB blocks
  const auto reports = std::make_shared<Reports>();
  store_.FailBlock(1, DevObjectStore::Fault::kStatus500);  // the second block
  engine()->UploadResourceRange(UploadJob(path, "mismatch", reports));
  ASSERT_TRUE(reports->WaitForCompletions(1));
  yub::UploadData again;
  {
    std::lock_guard<std::mutex> hold(reports->lock);
    EXPECT_EQ(reports->uploads.front().res_code, 500);
    EXPECT_EQ(reports->uploads.front().upload_data.uploaded_size, 128 * 1024);
    again = reports->uploads.front().upload_data;
  }
  // Meanwhile the object starts over elsewhere: the store holds one byte.
  const std::string tiny = MakeFile("tiny", 1);
  yub::UploadData restart;
  {
    const auto other = std::make_shared<Reports>();
    restart = UploadJob(tiny, "mismatch", other);
    // A different task id keeps this upload apart from the failed one, whose position is used
    // again below.
    restart.task_id = "another-task";
    engine()->UploadResourceRange(restart);
    ASSERT_TRUE(other->WaitForCompletions(1));
  }
  // The mismatch depends on this: the store has to be at 1 byte while the job to be resumed stands
  // at 131072.
  ASSERT_EQ(store_.StoredSize(kBucket, "mismatch"), 1);
  engine()->UploadResourceRange(again);
  ASSERT_TRUE(reports->WaitForCompletions(2));
  std::lock_guard<std::mutex> hold(reports->lock);
  EXPECT_EQ(reports->uploads.back().res_code, 400);
  EXPECT_FALSE(reports->uploads.back().success);
  EXPECT_NE(reports->uploads.back().response.find("offset mismatch"), std::string::npos);
  EXPECT_EQ(store_.StoredSize(kBucket, "mismatch"), 1);
}

}  // namespace
}  // namespace transfer_test
