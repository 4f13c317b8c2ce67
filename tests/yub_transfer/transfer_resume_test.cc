// An upload whose connection dropped part-way resumes, after the engine
// forgot it, from the offset the store holds, guided by the upload log's row
// (in one process; transfer_restart_test.cc restarts the whole library).
#include <gtest/gtest.h>

#include <json/json.h>

#include <chrono>
#include <future>
#include <memory>
#include <mutex>
#include <string>

#include "support/numbered_thread.h"
#include "support/poll_until.h"
#include "support/scoped_core_zero.h"
#include "tests/yub_transfer/transfer_fixture.h"
#include "yub_lib/helper/json_helper.h"
#include "yub_lib/http/ulklog_manager.h"

namespace transfer_test {
namespace {

using testing_support::DevObjectStore;
using yub::service::UlkLog;

class TransferResumeInProcess : public TransferFixture {
 protected:
  TransferResumeInProcess() { EXPECT_TRUE(core_.core()->RegisterService(new yub::service::UlklogService)); }

  // The row as it is once every write posted before has run. The answer is
  // shared with the query, which may answer after a wait that gave up.
  UlkLog Row(const std::string& uuid) {
    auto answer = std::make_shared<std::promise<UlkLog>>();
    std::future<UlkLog> row = answer->get_future();
    yub::UlklogManager::GetInstance()->QueryLogByUUIDAsync(
        uuid, [answer](int, const std::unique_ptr<std::string>&, const std::unique_ptr<UlkLog>& found) {
          answer->set_value(found ? *found : UlkLog());
        });
    const bool answered = row.wait_for(testing_support::kPollLimit) == std::future_status::ready;
    EXPECT_TRUE(answered);
    return answered ? row.get() : UlkLog();
  }

  testing_support::ScopedCoreZero core_{"me"};
  testing_support::NumberedThread io_{yub::service::kThreadUniversalIO, "universal io"};
};

TEST_F(TransferResumeInProcess, FromTheStoresOffsetNotFromZero) {
  const std::string path = MakeFile("resumed", 1024 * 1024);
  engine()->set_max_gear(2);  // 64 KiB, then 128 KiB, 256 KiB, ...
  const auto reports = std::make_shared<Reports>();
  yub::UploadData job = UploadJob(path, "resumed", reports);
  job.continue_trans = true;
  UlkLog row;
  row.uuid = job.task_id;
  row.status = yub::service::kUlkLogStatusUploading;
  row.ulk_info = R"({"ulk_bucket":"bucket","ulk_object":"resumed","ulk_header_token":"tok","ulk_context":""})";
  yub::UlklogManager::GetInstance()->WriteLogAsync(row, nullptr);
  store_.FailBlock(2, DevObjectStore::Fault::kDropConnection);  // the third block
  engine()->UploadResourceRange(job);
  ASSERT_TRUE(reports->WaitForCompletions(1));
  const int64_t held = store_.StoredSize(kBucket, "resumed");
  EXPECT_EQ(held, (64 + 128) * 1024);
  {
    std::lock_guard<std::mutex> hold(reports->lock);
    EXPECT_FALSE(reports->uploads.front().success);
    EXPECT_EQ(reports->uploads.front().upload_data.uploaded_size, held);
  }
  const UlkLog failed = Row(job.task_id);
  EXPECT_EQ(failed.status, yub::service::kUlkLogStatusFailed);
  Json::Value position;
  ASSERT_TRUE(yub::ParseJsonString(failed.ulk_info, position));
  const std::string context = position["ulk_context"].asString();
  ASSERT_FALSE(context.empty());

  // A new run knows only the row.
  engine()->Init();
  yub::UploadData resumed = UploadJob(path, "resumed", reports);
  resumed.continue_trans = true;
  resumed.context = context;
  resumed.context_query_url =
      store_.base_url() + "/bucket/resumed?uploadContext&context=" + context + "&version=1.0";
  const size_t accepted_before = store_.accepted_offsets().size();
  engine()->UploadResourceRange(resumed);
  ASSERT_TRUE(reports->WaitForCompletions(2));
  {
    std::lock_guard<std::mutex> hold(reports->lock);
    EXPECT_TRUE(reports->uploads.back().success);
  }
  const auto offsets = store_.accepted_offsets();
  ASSERT_GT(offsets.size(), accepted_before);
  EXPECT_EQ(offsets[accepted_before], held);
  EXPECT_EQ(Md5OfFile(store_.ObjectPath(kBucket, "resumed")), Md5OfFile(path));
  const UlkLog completed = Row(job.task_id);
  EXPECT_EQ(completed.status, yub::service::kUlkLogStatusCompleted);
  EXPECT_EQ(completed.ulk_info, "");  // no token kept once nothing can resume
}

}  // namespace
}  // namespace transfer_test
