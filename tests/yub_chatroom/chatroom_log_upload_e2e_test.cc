// The chatroom library's SDK-log upload against the development server: a
// room's server asks for the logs (misc push 3), the archive lands in the
// object store with a token of the room's scene, and the room commits its
// URL (command 4); only when the host allowed it, and never leaving an
// archive behind. The IM library in the same process names the object store.
#include <gtest/gtest.h>
#include <json/json.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "core/core/service_of.h"
#include "core/core/transfer/sdk_log_archive.h"
#include "devserver/dev_room_misc.h"
#include "extension/json/json_writer.h"
#include "extension/log/log.h"
#include "extension/zip/zip_archive.h"
#include "room_host.h"
#include "support/poll_until.h"
#include "support/yub/yub_dev_server_fixture.h"
#include "yub_chatroom_lib/misc/misc_manager.h"
#include "yub_chatroom_sdk/yub_chatroom_sdk.h"
#include "yub_chatroom_service/service/misc/misc_service.h"
#include "yub_chatroom_service/yub_chatroom_service_core_manager.h"

using testing_support::PollUntil;

namespace {

namespace fs = std::filesystem;
using testing_support::RoomHost;
using yub_chatroom::service::kDefaultUlkTokenTag;

std::string ReadAll(const fs::path& path) {
  (void)nbase::TQLogImpl<nbase::LogFlag<nbase::Log>>::GetInstance()->log_file_.Flush();
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

bool LogHas(const std::string& text) {
  return ReadAll(fs::path(base::core::SdkLogArchive::LogFolder()) / "yub.log").find(text) != std::string::npos;
}

std::vector<std::string> LeftArchives() {
  std::vector<std::string> left;
  for (const auto& entry : fs::directory_iterator(base::core::SdkLogArchive::LogFolder()))
    if (entry.path().filename().string().rfind("yub_chatroom_zip", 0) == 0)
      left.push_back(entry.path().string());
  return left;
}

class ChatroomLogUploadE2E : public testing_support::YubDevServerFixture {
 protected:
  void SetUp() override {
    yub_chatroom::MiscManager::GetInstance()->SetPackDelays(base::TimeDelta::FromMilliseconds(10),
                                                            base::TimeDelta::FromMilliseconds(20));
    StartServer(Network::kUp);
    ASSERT_TRUE(InitWithServer());
    room_host_ = std::make_unique<RoomHost>();
  }
  void TearDown() override {
    yub_chatroom_cleanup();
    yub_chatroom::service::MiscService::SetTokenRetryDelay(base::TimeDelta::FromSeconds(2));
    room_host_.reset();
    yub_chatroom::MiscManager::GetInstance()->set_upload_allowed(false);
    yub_chatroom::MiscManager::GetInstance()->SetPackDelays(base::TimeDelta::FromSeconds(1),
                                                            base::TimeDelta::FromSeconds(3));
    YubDevServerFixture::TearDown();
  }

  // Enters `room` as a guest and waits for its first upload tokens.
  bool EnterWithTokens(int64_t room) {
    if (!Enter(room))
      return false;
    return PollUntil([room] { return TokenCount(room) == 50; });
  }
  bool Enter(int64_t room) {
    Json::Value addresses(Json::arrayValue);
    addresses.append(server_.chatroom_link().address());
    Json::Value anonymity(Json::objectValue);
    anonymity["app_key"] = "devappkey";
    anonymity["address"] = base::extension::WriteCompactJson(addresses);
    if (!yub_chatroom_enter_with_anoymity(room, base::extension::WriteCompactJson(anonymity).c_str(), nullptr) ||
        !room_host_->WaitForEnter(room, kYUBChatRoomEnterStepRoomAuthOver, 200))
      return false;
    return true;
  }
  static int TokenCount(int64_t room) {
    auto* misc =
        base::core::ServiceOf<yub_chatroom::service::MiscService>(yub_chatroom::service::IYubCore_Get(room));
    return misc ? misc->token_cache().GetTokenCount(kDefaultUlkTokenTag) : -1;
  }

  testing_support::DevRoomMisc& room_misc() { return server_.room_misc(); }
  std::unique_ptr<RoomHost> room_host_;
};

TEST_F(ChatroomLogUploadE2E, ServerAskArchiveLandsAndItsUrlIsCommitted) {
  yub_chatroom_init(R"({"upload_sdk_events_after_login": true})");
  ASSERT_TRUE(EnterWithTokens(7301));
  // One token request, for the room's scene.
  EXPECT_EQ(room_misc().token_scenes(), std::vector<std::string>{kDefaultUlkTokenTag});

  ASSERT_EQ(room_misc().AskForLogs(7301), 1);
  ASSERT_TRUE(PollUntil([&] { return room_misc().committed_log_urls(7301).size() == 1; }));
  const std::string url = room_misc().committed_log_urls(7301)[0];
  const std::string path = url.substr(0, url.find('?'));
  const std::string object = path.substr(path.rfind('/') + 1);
  ASSERT_EQ(object.rfind("room-7301-log-", 0), 0u) << url;
  ASSERT_TRUE(server_.object_store().IsComplete("devbucket", object));
  const fs::path unpacked = temp_.Append("unpacked");
  fs::create_directories(unpacked);
  ASSERT_EQ(zip_extract(server_.object_store().ObjectPath("devbucket", object).c_str(), unpacked.c_str(), nullptr,
                        nullptr),
            0);
  EXPECT_NE(ReadAll(unpacked / "yub.log").find("##feedback:"), std::string::npos);
  EXPECT_TRUE(PollUntil([] { return LeftArchives().empty(); }));
}

TEST_F(ChatroomLogUploadE2E, NothingIsSentUnlessTheHostAllowedIt) {
  yub_chatroom_init("{}");
  ASSERT_TRUE(EnterWithTokens(7302));
  ASSERT_EQ(room_misc().AskForLogs(7302), 1);
  EXPECT_TRUE(PollUntil([] { return LogHas("room 7302 asked for the logs; not sent"); }));
  EXPECT_TRUE(room_misc().committed_log_urls(7302).empty());
  EXPECT_TRUE(LeftArchives().empty());
}

// Each failure ends with the code every upload answers with: the store's
// status as it is, a block refused with a success status 10207, a dropped
// link 408.
TEST_F(ChatroomLogUploadE2E, AFailedUploadCommitsNothingAndLeavesNoArchive) {
  using Fault = testing_support::DevObjectStore::Fault;
  const struct {
    Fault fault;
    int64_t room;
    const char* logged;
  } cases[] = {
      {Fault::kStatus500, 7303, "room 7303 log archive not uploaded (500)"},
      {Fault::kErrMsg, 7305, "room 7305 log archive not uploaded (10207)"},
      {Fault::kDropConnection, 7306, "room 7306 log archive not uploaded (408)"},
  };
  yub_chatroom_init(R"({"upload_sdk_events_after_login": true})");
  for (const auto& c : cases) {
    SCOPED_TRACE(c.logged);
    ASSERT_TRUE(EnterWithTokens(c.room));
    server_.object_store().FailNextBlock(c.fault);
    ASSERT_EQ(room_misc().AskForLogs(c.room), 1);
    EXPECT_TRUE(PollUntil([&] { return LogHas(c.logged); }));
    EXPECT_TRUE(PollUntil([] { return LeftArchives().empty(); }));
    EXPECT_TRUE(room_misc().committed_log_urls(c.room).empty());
  }
}

// A refused token request keeps the room's scene: it is asked again after a
// back-off, and the logs still go out with a token of it.
TEST_F(ChatroomLogUploadE2E, RefusedTokensAreAskedAgain) {
  yub_chatroom::service::MiscService::SetTokenRetryDelay(base::TimeDelta::FromMilliseconds(5));
  yub_chatroom_init(R"({"upload_sdk_events_after_login": true})");
  room_misc().RefuseTokens(2, 500);
  ASSERT_TRUE(Enter(7304));
  ASSERT_TRUE(PollUntil([] { return TokenCount(7304) == 50; }));
  EXPECT_EQ(room_misc().token_scenes(), std::vector<std::string>(3, kDefaultUlkTokenTag));
  ASSERT_EQ(room_misc().AskForLogs(7304), 1);
  EXPECT_TRUE(PollUntil([&] { return room_misc().committed_log_urls(7304).size() == 1; }));
}

}  // namespace
