// The transfer engine follows the library's lifetime: a logout makes it
// forget every upload (a job sent in again starts over), and the library's
// clean-up stops its helper thread.
#include <gtest/gtest.h>

#include <dirent.h>

#include <cstdlib>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "support/yub/yub_dev_server_fixture.h"
#include "tests/yub_transfer/token_upload.h"
#include "tests/yub_transfer/transfer_fixture.h"
#include "yub_lib/http/http_manager.h"

namespace transfer_test {
namespace {

using testing_support::DevObjectStore;
using testing_support::LoginHost;

// Names of the threads of this process.
std::vector<std::string> ThreadNames() {
  std::vector<std::string> names;
  DIR* tasks = opendir("/proc/self/task");
  if (!tasks)
    return names;
  while (dirent* entry = readdir(tasks)) {
    if (atoi(entry->d_name) <= 0)
      continue;
    std::ifstream comm(std::string("/proc/self/task/") + entry->d_name + "/comm");
    std::string name;
    std::getline(comm, name);
    names.push_back(name);
  }
  closedir(tasks);
  return names;
}

bool HasThread(const std::string& name) {
  for (const std::string& each : ThreadNames())
    if (each == name)
      return true;
  return false;
}

class TransferLifecycle : public testing_support::YubDevServerFixture {
 protected:
  void SetUp() override {
    StartServer(Network::kUp);
    ASSERT_TRUE(InitWithServer());
    ASSERT_TRUE(host_.LoginAndWait("alice"));
  }

  // Uploads `job` and waits for its one completion.
  yub::UploadCompletedCallbackParam Upload(yub::UploadData job) {
    const auto reports = std::make_shared<Reports>();
    job.complete_cb = ReportInto<yub::UploadCompletedCallbackParam>(reports);
    yub::HttpManager::GetInstance()->UploadResourceRange(job);
    EXPECT_TRUE(reports->WaitForCompletions(1));
    std::lock_guard<std::mutex> hold(reports->lock);
    return reports->uploads.empty() ? yub::UploadCompletedCallbackParam() : reports->uploads.front();
  }

  LoginHost host_;
};

TEST_F(TransferLifecycle, LogoutForgetsUploadsAndCleanupStopsTheHelperThread) {
  DevObjectStore& store = server_.object_store();
  const std::string path = temp_.Append("upload.bin");
  ASSERT_TRUE(WriteRandomFile(path, 256 * 1024));
  base::core::Property token;
  ASSERT_TRUE(TakeUploadToken("lifecycle", &token));
  yub::HttpManager::GetInstance()->set_max_gear(1);  // 32 KiB, then 64 KiB, ...
  const yub::UploadData job = TokenUploadJob(token, store.base_url(), path, "lifecycle-task");

  store.FailBlock(1, DevObjectStore::Fault::kDropConnection);  // the second block
  EXPECT_FALSE(Upload(job).success);
  ASSERT_EQ(store.StoredSize(job.bucket, job.object), 32 * 1024);

  // The engine kept the failed upload's place; a logout forgets it, so the
  // job sent in again starts over.
  host_.Logout(1);
  ASSERT_TRUE(host_.WaitForCount("logout", 1));
  host_.Login("devappkey", "alice", "alice-token");
  ASSERT_TRUE(host_.WaitForCount("login", 2, LoginHost::Step(3, 200)));
  const size_t accepted_before = store.accepted_offsets().size();
  EXPECT_TRUE(Upload(job).success);
  const std::vector<int64_t> offsets = store.accepted_offsets();
  ASSERT_GT(offsets.size(), accepted_before);
  EXPECT_EQ(offsets[accepted_before], 0);
  EXPECT_TRUE(store.IsComplete(job.bucket, job.object));

  EXPECT_TRUE(HasThread("yub_http_helper"));
  host_.Logout(1);
  ASSERT_TRUE(host_.WaitForCount("logout", 2));
  Cleanup();
  EXPECT_FALSE(HasThread("yub_http_helper"));
}

}  // namespace
}  // namespace transfer_test
