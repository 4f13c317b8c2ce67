// The misc service against the development server: server time, upload
// tokens by scene, the backup records, pushes without a receiver left unread
// on the server and network-detection pushes marked read once read.
#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <list>
#include <string>
#include <thread>

#include "core/core/service_id.h"
#include "devserver/dev_misc_service.h"
#include "devserver/dev_notify_service.h"
#include "support/poll_until.h"
#include "support/yub/yub_dev_server_fixture.h"
#include "yub_service/service/misc/misc_protocol.h"
#include "yub_service/service/misc/misc_service_interface.h"
#include "core/core/transfer/upload_token_cache.h"
#include "yub_service/service/misc/misc_tags.h"
#include "yub_service/yub_service_core_manager.h"

namespace misc_test {
namespace {

using testing_support::DevMiscService;
using testing_support::LoopbackFrame;

// Waits (bounded) for the one answer of a request.
template <typename Param>
class Awaited {
 public:
  yub::service::IMiscService::ServiceCallback callback() {
    return [this](base::core::IAsynCallbackParam* param) {
      auto* typed = dynamic_cast<Param*>(param);
      std::lock_guard<std::mutex> hold(lock_);
      if (typed)
        result_ = std::make_unique<Param>(*typed);
      done_.notify_all();
    };
  }
  const Param* Wait() {
    std::unique_lock<std::mutex> hold(lock_);
    done_.wait_for(hold, std::chrono::seconds(20), [&] { return result_ != nullptr; });
    return result_.get();
  }

 private:
  std::mutex lock_;
  std::condition_variable done_;
  std::unique_ptr<Param> result_;
};

class MiscServiceE2E : public testing_support::YubDevServerFixture {
 protected:
  void SetUp() override {
    StartServer(Network::kUp);
    ASSERT_TRUE(InitWithServer(R"({"caching_markread_enabled": false})"));
    ASSERT_TRUE(host_.LoginAndWait("alice"));
    misc_ = yub::service::GetMiscService();
    ASSERT_NE(misc_, nullptr);
  }

  DevMiscService& dev_misc() { return *server_.service<DevMiscService>(); }
  testing_support::DevNotifyService& notify() { return *server_.service<testing_support::DevNotifyService>(); }

  testing_support::LoginHost host_;
  yub::service::IMiscService* misc_ = nullptr;  // owned by core 0
};

TEST_F(MiscServiceE2E, ServerTime) {
  dev_misc().SetServerTime(1234567890123ull);
  Awaited<yub::service::GetCurrentServerTimeParam> time;
  misc_->Invoke_GetCurrentServerTime(time.callback());
  const auto* answer = time.Wait();
  ASSERT_NE(answer, nullptr);
  EXPECT_EQ(answer->code, 200);
  EXPECT_EQ(answer->server_time, 1234567890123ull);
}

TEST_F(MiscServiceE2E, TokensByScene) {
  // The login's first fetches set up the built-in scenes: a later init asks
  // only for its own.
  ASSERT_TRUE(server_.WaitFor([&] { return dev_misc().token_scenes().size() >= 4; }));
  Awaited<yub::service::InitUlkCatchParam> init;
  misc_->Invoke_InitUlkCache({{"scene_a", 3600}}, init.callback());
  const auto* result = init.Wait();
  ASSERT_NE(result, nullptr);
  EXPECT_FALSE(result->over_limit);
  EXPECT_EQ(result->succeeded, std::list<std::string>{"scene_a"});
  EXPECT_TRUE(result->failed.empty());

  base::core::Property token;
  ASSERT_EQ(misc_->FetchUlkToken(token, "scene_a"), 0);
  DevMiscService::Grant grant;
  ASSERT_TRUE(dev_misc().FindGrant(token.get_string(yub::service::kUlkTokenTagToken), &grant));
  EXPECT_EQ(grant.scene, "scene_a");
  EXPECT_EQ(grant.account, "alice");
  EXPECT_EQ(token.get_string(yub::service::kUlkTokenTagBucket), grant.bucket);
  EXPECT_EQ(token.get_string(yub::service::kUlkTokenTagObject), grant.object);
  EXPECT_EQ(token.get_string(yub::service::kUlkTokenTagSurvivalTime), "3600");
  EXPECT_EQ(misc_->FetchUlkToken(token, "unknown_scene"), 1);
}

TEST_F(MiscServiceE2E, BackupRecords) {
  Awaited<yub::service::LocalLogsBackupUploadParam> upload;
  base::core::Property record;
  record.put_string(1, "http://store/backup");
  record.put_string(2, "key");
  record.put_string(3, "1000");
  misc_->Invoke_LocalLogsBackupUpload(record, nullptr, upload.callback());
  ASSERT_NE(upload.Wait(), nullptr);
  EXPECT_EQ(upload.Wait()->code, 200);

  Awaited<yub::service::LocalLogsBackupSyncListFromSrvParam> list;
  misc_->Invoke_LocalLogsBackupDownload(base::core::Property(), nullptr, list.callback());
  const auto* listed = list.Wait();
  ASSERT_NE(listed, nullptr);
  ASSERT_EQ(listed->count, 1);
  EXPECT_EQ(listed->records.front().get_string(1), "http://store/backup");

  Awaited<yub::service::LocalLogsBackupDeleteParam> removed;
  misc_->Invoke_DeleteLocalLogsBackup(listed->records.front().get_uint64(7), nullptr, removed.callback());
  ASSERT_NE(removed.Wait(), nullptr);
  Awaited<yub::service::LocalLogsBackupSyncListFromSrvParam> empty;
  misc_->Invoke_LocalLogsBackupDownload(base::core::Property(), nullptr, empty.callback());
  ASSERT_NE(empty.Wait(), nullptr);
  EXPECT_EQ(empty.Wait()->count, 0);
}

TEST_F(MiscServiceE2E, PushWithoutReceiverStaysUnread) {
  LoopbackFrame unknown;  // a command of service 6 nothing in the library takes
  unknown.sid = DevMiscService::kSid;
  unknown.cid = 99;
  unknown.res = 200;
  unknown.body = std::string(1, '\0');  // an empty property
  LoopbackFrame token_push = unknown;  // accepted as it is
  token_push.cid = DevMiscService::kGetUlkToken;
  token_push.body.clear();
  ASSERT_EQ(notify().PushKeyed(server_, "alice", 41, unknown), 1);
  ASSERT_EQ(notify().PushKeyed(server_, "alice", 42, token_push), 1);
  // Marks go in processing order: once 42 is marked, 41 was decided.
  ASSERT_TRUE(testing_support::PollUntil([&] { return notify().MarkCount(42) == 1; }));
  EXPECT_EQ(notify().MarkCount(41), 0);
  EXPECT_EQ(notify().pending("alice"), 1u);
}

// A network-detection request is the library's own to read: marked read with
// no host listening; only one whose body cannot be read stays.
TEST_F(MiscServiceE2E, NetworkDetectionPushIsMarkedReadOnceRead) {
  LoopbackFrame detection;
  detection.sid = DevMiscService::kSid;
  detection.cid = yub::service::kMiscCidNotifyNetDetect;
  detection.res = 200;
  detection.body = std::string(1, '\0');  // an empty property
  LoopbackFrame cut = detection;
  cut.body = std::string(1, '\x05');  // five pairs announced, none there
  LoopbackFrame token_push = detection;
  token_push.cid = DevMiscService::kGetUlkToken;
  token_push.body.clear();
  ASSERT_EQ(notify().PushKeyed(server_, "alice", 51, detection), 1);
  ASSERT_EQ(notify().PushKeyed(server_, "alice", 52, cut), 1);
  ASSERT_EQ(notify().PushKeyed(server_, "alice", 53, token_push), 1);
  ASSERT_TRUE(testing_support::PollUntil([&] { return notify().MarkCount(53) == 1; }));
  EXPECT_EQ(notify().MarkCount(51), 1);
  EXPECT_EQ(notify().MarkCount(52), 0);
  EXPECT_EQ(notify().pending("alice"), 1u);
}

}  // namespace
}  // namespace misc_test
