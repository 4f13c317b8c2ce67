// Start-up and clean-up of the IM library through its C interface.
#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <memory>
#include <set>
#include <string>

#include "base/synchronization/waitable_event.h"
#include "core/core/service_id.h"
#include "core/core/service_of.h"
#include "extension/file_util/path_util.h"
#include "extension/log/log.h"
#include "extension/thread/thread_manager.h"
#include "support/poll_until.h"
#include "support/yub/yub_init_fixture.h"
#include "yub_lib/api/yub_component.h"
#include "yub_lib/helper/init_json_parser.h"
#include "yub_sdk/yub_client.h"
#include "yub_service/yub_service_core_manager.h"

namespace {

using testing_support::YubInitFixture;
namespace svc = yub::service;

// The services registered before login.
const unsigned short kPreLoginServices[] = {base::core::SVID_YUB_LBS, base::core::SVID_YUB_AUTH,
                                           base::core::SVID_YUB_NOTIFY, base::core::SVID_YUB_SDKDB_ERROR};

const unsigned short kAllServiceIds[] = {
    base::core::SVID_YUB_LINK,      base::core::SVID_YUB_AUTH,           base::core::SVID_YUB_USER,
    base::core::SVID_YUB_NOTIFY,    base::core::SVID_YUB_SYNC,           base::core::SVID_YUB_MISC,
    base::core::SVID_YUB_TALK,      base::core::SVID_YUB_TEAM,           base::core::SVID_YUB_VIDEOCHAT,
    base::core::SVID_YUB_DATATUN,   base::core::SVID_YUB_FRIEND,         base::core::SVID_YUB_CHATROOM,
    base::core::SVID_YUB_SUBSCRIBE_EVENT, base::core::SVID_YUB_AVSIGNAL, base::core::SVID_YUB_SUPER_TEAM,
    base::core::SVID_YUB_SRV_PROXY, base::core::SVID_YUB_MSGLOG,         base::core::SVID_YUB_SYSMSG,
    base::core::SVID_YUB_SESSION,   base::core::SVID_YUB_ULKLOG,         base::core::SVID_YUB_SDKDB_ERROR,
    base::core::SVID_YUB_SESSION_ONLINE, base::core::SVID_YUB_LBS,       base::core::SVID_YUB_DATA_MIGRATE,
};

std::set<unsigned short> RegisteredServices() {
  std::set<unsigned short> ids;
  for (unsigned short id : kAllServiceIds) {
    if (base::core::ServiceOf<base::core::IService>(svc::IYubCore_Get(), id))
      ids.insert(id);
  }
  return ids;
}

const int64_t kLibraryThreads[] = {svc::kThreadCore,         svc::kThreadMiscGlobal, svc::kThreadCallbackGlobal,
                                   svc::kThreadMiscPostLogin, svc::kThreadUniversalIO, svc::kThreadMsglogIO,
                                   svc::kThreadSessionIO,     svc::kThreadUInfoIO,    svc::kThreadFriendIO,
                                   svc::kThreadTeamIO};

// Whether a task posted to `id` runs there.
bool ThreadRunsPosts(int64_t id) {
  base::WaitableEvent ran(false, false);
  if (!nbase::ThreadManager::PostTask(id, [&ran] { ran.Signal(); }))
    return false;
  ran.Wait();
  return true;
}

class YubClientInit : public YubInitFixture {};

TEST_F(YubClientInit, InitStartsCoreThreadsAndPreLoginServices) {
  ASSERT_TRUE(Init());
  EXPECT_TRUE(yub::YubComponent::GetInstance()->IsInited());
  ASSERT_TRUE(svc::IYubCore_Get());
  for (int64_t id : kLibraryThreads)
    EXPECT_TRUE(ThreadRunsPosts(id)) << "thread " << id;
  EXPECT_EQ(RegisteredServices(),
            std::set<unsigned short>(std::begin(kPreLoginServices), std::end(kPreLoginServices)));
  EXPECT_EQ(yub_client_get_login_state(nullptr), kYUBLoginStateUnLogin);

  const std::string log = ReadMainLog();
  EXPECT_EQ(CountOccurrences(log, "yub: started"), 1);
  EXPECT_NE(log.find("app data path: " + data_folder()), std::string::npos);
  EXPECT_NE(log.find("Pre-login-services loaded!"), std::string::npos);
  // Logs live in the data folder the host named.
  EXPECT_EQ(base::extension::GetAppDataPath().rfind(data_folder(), 0), 0u);
}

TEST_F(YubClientInit, SecondInitLogsOnceAndChangesNothing) {
  ASSERT_TRUE(Init());
  auto core = svc::IYubCore_Get();
  const std::string path = base::extension::GetAppDataPath();
  EXPECT_TRUE(yub_client_init(temp_.Append("other").c_str(), nullptr, "{\"app_key\":\"x\"}"));
  EXPECT_EQ(svc::IYubCore_Get(), core);
  EXPECT_EQ(base::extension::GetAppDataPath(), path);
  EXPECT_EQ(CountOccurrences(ReadMainLog(), "[***Client]YUB inited once!"), 1);
}

TEST_F(YubClientInit, RefusedJsonAnswersFalseAndKeepsCoreZero) {
  const char* refused[] = {"[1,2]", "not json", "\"text\"", ("{\"global_config\":{\"hand_shake_type\":1,"
                                                             "\"nego_key_neca\":2}}")};
  for (const char* json : refused) {
    SCOPED_TRACE(json);
    EXPECT_FALSE(Init(json));
    EXPECT_FALSE(yub::YubComponent::GetInstance()->IsInited());
    ASSERT_TRUE(svc::IYubCore_Get());
    EXPECT_TRUE(base::core::ServiceOf<base::core::IService>(svc::IYubCore_Get(), base::core::SVID_YUB_SDKDB_ERROR));
  }
  auto core = svc::IYubCore_Get();
  EXPECT_TRUE(Init("{\"global_config\":{\"nego_key_neca\":1}}"));
  EXPECT_EQ(svc::IYubCore_Get(), core);
  EXPECT_TRUE(yub::YubComponent::GetInstance()->IsInited());
}

TEST_F(YubClientInit, RefusedDataFolderStartsNothing) {
  for (const char* folder : {"relative/folder", "/a/b*c", "/a:b:c", "/a|b"}) {
    SCOPED_TRACE(folder);
    EXPECT_FALSE(yub_client_init(folder, nullptr, ""));
    EXPECT_FALSE(svc::IYubCore_Get());
    EXPECT_FALSE(yub::YubComponent::GetInstance()->IsInited());
  }
}

TEST_F(YubClientInit, CleanupThenInitAgainMakesANewCore) {
  ASSERT_TRUE(Init());
  std::weak_ptr<base::core::IYubCore> first = svc::IYubCore_Get();
  Cleanup();
  EXPECT_FALSE(svc::IYubCore_Get());
  EXPECT_TRUE(first.expired());
  EXPECT_FALSE(yub::YubComponent::GetInstance()->IsInited());
  for (int64_t id : kLibraryThreads)
    EXPECT_FALSE(nbase::ThreadManager::PostTask(id, [] {})) << "thread " << id;

  ASSERT_TRUE(Init());
  EXPECT_TRUE(svc::IYubCore_Get());
  for (int64_t id : kLibraryThreads)
    EXPECT_TRUE(ThreadRunsPosts(id)) << "thread " << id;
}

TEST_F(YubClientInit, CleanupRefusedWhileLoggedIn) {
  ASSERT_TRUE(Init());
  SetLogined(true);
  EXPECT_EQ(yub_client_get_login_state(nullptr), kYUBLoginStateLogin);
  yub_client_cleanup(nullptr);
  EXPECT_TRUE(yub::YubComponent::GetInstance()->IsInited());
  EXPECT_TRUE(svc::IYubCore_Get());
  EXPECT_NE(ReadMainLog().find("[**Client]client is still under login status, you need call logout first"),
            std::string::npos);
}

TEST_F(YubClientInit, Cleanup2LogsOutFirstThenCleansUp) {
  ASSERT_TRUE(Init());
  SetLogined(true);
  static std::atomic<int> calls{0};
  static std::atomic<bool> null_arguments{false};
  calls = 0;
  yub_client_cleanup2([](const char* json, const void* user_data) {
    ++calls;
    null_arguments = json == nullptr && user_data == nullptr;
  });
  EXPECT_EQ(calls, 1);
  EXPECT_TRUE(null_arguments);
  EXPECT_FALSE(yub::YubComponent::GetInstance()->IsInited());
  EXPECT_FALSE(svc::IYubCore_Get());
  // Logged out: cleans up at once; a null callback is allowed.
  ASSERT_TRUE(Init());
  yub_client_cleanup2(nullptr);
  EXPECT_FALSE(svc::IYubCore_Get());
}

TEST_F(YubClientInit, SecretsNeverReachTheLog) {
  ASSERT_TRUE(Init(R"({"global_config":{"db_encrypt_key":"S3cretDbKey","push_token":"PushTok123"}})"));
  // Said once: the key cannot be applied here.
  EXPECT_EQ(CountOccurrences(ReadMainLog(), "db_encrypt_key is set but database encryption is not available"), 1);
  // The configuration dump is written at the most detailed level.
  nbase::TQLogImpl<nbase::LogFlag<nbase::Log>>::GetInstance()->log_level_ = nbase::LV_PRO;
  EXPECT_TRUE(yub::ParseJsonForYubComponent(
      R"({"global_config":{"db_encrypt_key":"S3cretDbKey","push_token":"PushTok123","hand_shake_type":0},
          "private_server_setting":{"nego_key_enca_key_parta":"PartAKey9","nego_key_enca_key_partb":"PartBKey9",
          "module":"ModuleKey9",
          "statistics_report_url":"https://user:StatPass7@stats.example/report?sig=StatSig8"}})"));
  yub_client_update_apns_token("ApnsTok777");
  const std::string log = ReadMainLog();
  EXPECT_NE(log.find("yub config data"), std::string::npos);
  EXPECT_NE(log.find("initenc key1 is not empty"), std::string::npos);
  // Configured addresses are logged without their query or credentials.
  EXPECT_NE(log.find("statistics report url : https://stats.example/report"), std::string::npos);
  EXPECT_NE(log.find(R"("statistics_report_url" : "https://stats.example/report")"), std::string::npos);
  for (const char* secret : {"S3cretDbKey", "PushTok123", "PartAKey9", "PartBKey9", "ModuleKey9", "ApnsTok777",
                             "StatPass7", "StatSig8"})
    EXPECT_EQ(log.find(secret), std::string::npos) << secret;
}

TEST_F(YubClientInit, VersionIsOneLibraryOwnedText) {
  const char* first = yub_client_version();
  EXPECT_STREQ(first, "7.3.0.1015");
  EXPECT_EQ(yub_client_version(), first);
}

// Clean-up stops every thread that can log before the logs end: threads that
// keep logging right up to the clean-up never write into a destroyed log.
TEST_F(YubClientInit, CleanupWhileThreadsKeepLogging) {
  for (int round = 0; round < 3; ++round) {
    SCOPED_TRACE(round);
    ASSERT_TRUE(Init());
    std::atomic<int> lines{0};
    for (int64_t id : kLibraryThreads) {
      auto chatter = std::make_shared<std::function<void()>>();
      std::weak_ptr<std::function<void()>> weak = chatter;
      *chatter = [id, &lines, weak] {
        YLOG_APP("busy thread {0} logging") << static_cast<long long>(id);
        ++lines;
        // Comes back until its thread stops (the post is then refused); a
        // delayed post, since a stopping thread first drains its ready tasks.
        if (auto self = weak.lock())
          nbase::ThreadManager::PostDelayedTask(id, [self] { (*self)(); },
                                                base::TimeDelta::FromMilliseconds(1));
      };
      // The queued task holds the only strong reference.
      nbase::ThreadManager::PostTask(id, [chatter] { (*chatter)(); });
    }
    EXPECT_TRUE(testing_support::PollUntil([&] { return lines >= 200; }));
    Cleanup();
    EXPECT_FALSE(svc::IYubCore_Get());
  }
}

}  // namespace
