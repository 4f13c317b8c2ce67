// A logged-in host asks the IM library for a chatroom's enter data: the
// development server names the room's link addresses, the library adds its
// login's identity and the process's link settings and hands the host hex
// text that only this process can read.
#include <gtest/gtest.h>
#include <json/json.h>

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <regex>
#include <string>
#include <vector>

#include "core/core/chatroom_enter_data.h"
#include "core/core/global_config.h"
#include "core/core/private_server_setting.h"
#include "core/core/system_info.h"
#include "devserver/dev_chatroom_service.h"
#include "devserver/link/loopback_wire.h"
#include "extension/file_util/path_util.h"
#include "support/run_program.h"
#include "support/yub/yub_dev_server_fixture.h"
#include "yub_sdk/yub_plugin.h"

namespace {

namespace key = base::core::enter_data;
using testing_support::DevChatRoomService;

constexpr int64_t kRoom = 7001;

struct Answer {
  int code = -1;
  std::string text;
  std::string ext;
};

// What the host's callback heard, in order.
class EnterDataHost {
 public:
  static void OnAnswer(int code, const char* text, const char* ext, const void* user_data) {
    auto* host = static_cast<EnterDataHost*>(const_cast<void*>(user_data));
    std::lock_guard<std::mutex> hold(host->lock_);
    host->answers_.push_back(Answer{code, text ? text : "(null)", ext ? ext : "(null)"});
    host->changed_.notify_all();
  }

  void Ask(int64_t room) { yub_plugin_chatroom_request_enter_async(room, "{}", OnAnswer, this); }
  size_t count() {
    std::lock_guard<std::mutex> hold(lock_);
    return answers_.size();
  }
  // The next answer after `seen` (bounded wait); code -1 when none came.
  Answer Next(size_t seen) {
    std::unique_lock<std::mutex> hold(lock_);
    if (!changed_.wait_for(hold, std::chrono::seconds(10), [&] { return answers_.size() > seen; }))
      return Answer();
    return answers_[seen];
  }
  Answer AskAndWait(int64_t room) {
    const size_t seen = count();
    Ask(room);
    return Next(seen);
  }

 private:
  std::mutex lock_;
  std::condition_variable changed_;
  std::vector<Answer> answers_;
};

Json::Value Read(const Answer& answer) {
  Json::Value data;
  EXPECT_EQ(base::core::ReadEnterData(answer.text, &data), base::core::EnterDataRead::kOk) << answer.code;
  return data;
}

class ChatroomEnterData : public testing_support::YubDevServerFixture {
 protected:
  void SetUp() override {
    StartServer(Network::kDown);
    rooms()->SetRoomAddresses(kRoom, {"127.0.0.1:4100", "[::1]:4101"});
  }
  bool LoginAlice() {
    if (!InitWithServer())
      return false;
    login_ = std::make_unique<testing_support::LoginHost>();
    return login_->LoginAndWait("alice");
  }
  // The IM link's address command (every room points at the server's
  // chatroom link unless a test says otherwise).
  DevChatRoomService* rooms() { return server_.service<DevChatRoomService>(); }
  size_t ServerSaw() { return server_.requests(DevChatRoomService::kSid, DevChatRoomService::kRequestLinkAddresses).size(); }

  EnterDataHost host_;
  std::unique_ptr<testing_support::LoginHost> login_;
};

TEST_F(ChatroomEnterData, DecodesToTheRoomsAddressesTheAccountAndTheLinkSettings) {
  ASSERT_TRUE(LoginAlice());
  const Answer answer = host_.AskAndWait(kRoom);
  ASSERT_EQ(answer.code, 200);
  EXPECT_EQ(answer.ext, "");
  EXPECT_TRUE(std::regex_match(answer.text, std::regex("([0-9a-f]{32})+"))) << answer.text;
  const Json::Value data = Read(answer);

  EXPECT_EQ(data[key::kAppKey].asString(), "devappkey");
  EXPECT_EQ(data[key::kAccount].asString(), "alice");
  EXPECT_EQ(data[key::kLoginToken].asString(), "alice-token");
  EXPECT_EQ(data[key::kDeviceId].asString(), base::core::GetLoginDeviceIDEx());
  EXPECT_FALSE(data[key::kDeviceId].asString().empty());
  EXPECT_FALSE(data[key::kConnectionId].asString().empty());
  EXPECT_EQ(data[key::kRoomId].asUInt64(), static_cast<uint64_t>(kRoom));
  EXPECT_TRUE(std::regex_match(data[key::kEnterUuid].asString(), std::regex("[0-9a-f-]{36}")))
      << data[key::kEnterUuid];
  EXPECT_EQ(data[key::kLinkAddresses].asString(), R"(["127.0.0.1:4100","[::1]:4101"])");
  EXPECT_EQ(data[key::kDataFolder].asString(), base::extension::GetAppCustomDataPath());
  EXPECT_EQ(data[key::kDataFolder].asString().back(), '/');

  const base::core::GlobalConfig& config = *base::core::GlobalConfig::GetInstance();
  const base::core::PrivateServerSetting& setting = *base::core::PrivateServerSetting::GetInstance();
  EXPECT_EQ(data[key::kLogLevel].asInt(), config.sdk_log_level_);
  EXPECT_EQ(data[key::kFormat].asInt(), 1);
  EXPECT_EQ(data[key::kTimeout].asInt(), config.custom_timeout_);
  const Json::Value& link = data[key::kLinkSettings];
  EXPECT_EQ(link[key::kDedicatedCluster].asBool(), config.dedicated_cluste_flag_);
  EXPECT_EQ(link[key::kNegoKeyNeca].asInt(), config.nego_key_neca_);
  EXPECT_EQ(link[key::kCommEnca].asInt(), config.comm_neca_);
  EXPECT_EQ(link[key::kHandShakeType].asInt(), config.hand_shake_type_);
  // The development server is a private deployment with its own key.
  ASSERT_TRUE(setting.private_flag_);
  EXPECT_TRUE(data[key::kPrivateServer].asBool());
  const Json::Value& keys = data[key::kPrivateKeys];
  EXPECT_EQ(keys.size(), 4u);
  EXPECT_EQ(keys[key::kKeyPartA].asString(), setting.nego_key_enca_key_parta_);
  EXPECT_EQ(keys[key::kKeyPartB].asString(), setting.nego_key_enca_key_partb_);
  EXPECT_EQ(keys[key::kKeyVersion].asInt(), setting.nego_key_enca_key_version_);
  EXPECT_EQ(keys[key::kUseTest].asBool(), setting.use_test_);

  // The request as the server saw it: room id, a zero byte, a family code.
  const std::string body = server_.requests(DevChatRoomService::kSid, DevChatRoomService::kRequestLinkAddresses)
                               .back()
                               .body;
  ASSERT_EQ(body.size(), 13u);
  testing_support::WireReader reader(body);
  EXPECT_EQ(reader.U64(), static_cast<uint64_t>(kRoom));
  EXPECT_EQ(reader.U8(), 0);
  EXPECT_LE(reader.U32(), 2u);
}

TEST_F(ChatroomEnterData, EveryAnswerHasItsOwnEnterUuid) {
  ASSERT_TRUE(LoginAlice());
  Json::Value first = Read(host_.AskAndWait(kRoom));
  Json::Value second = Read(host_.AskAndWait(kRoom));
  EXPECT_NE(first[key::kEnterUuid], second[key::kEnterUuid]);
  first.removeMember(key::kEnterUuid);
  second.removeMember(key::kEnterUuid);
  EXPECT_EQ(first, second);
}

// Answers that are not a room's addresses still bring the settings, under
// their code, and nothing of the login.
TEST_F(ChatroomEnterData, FailedOrEmptyAnswersCarryNoIdentity) {
  ASSERT_TRUE(LoginAlice());
  struct Case {
    const char* what;
    std::function<void()> script;
    int code;
    bool identity;
  };
  const uint8_t sid = DevChatRoomService::kSid;
  const uint8_t cid = DevChatRoomService::kRequestLinkAddresses;
  const Case cases[] = {
      {"no addresses", [&] { server_.AnswerRaw(sid, cid, DevChatRoomService::AddressBody({}), 1); }, 200, true},
      {"unknown room",
       [&] {
         rooms()->SetRoomAddresses(kRoom, {});
         rooms()->SetDefaultAddresses({});
       },
       404, false},
      {"refused", [&] { server_.Refuse(sid, cid, 500, 1); }, 500, false},
      // Unreadable: as if no answer had come.
      {"count without addresses", [&] { server_.AnswerRaw(sid, cid, std::string("\x05\x01", 2), 1); }, 408, false},
      {"huge count", [&] { server_.AnswerRaw(sid, cid, std::string("\xff\xff\xff\x7f", 4), 1); }, 408, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    c.script();
    const Answer answer = host_.AskAndWait(kRoom);
    EXPECT_EQ(answer.code, c.code);
    const Json::Value data = Read(answer);
    EXPECT_EQ(data[key::kLinkAddresses].asString(), "null");
    EXPECT_EQ(data[key::kRoomId].asUInt64(), static_cast<uint64_t>(kRoom));
    EXPECT_EQ(data[key::kFormat].asInt(), 1);
    EXPECT_TRUE(data.isMember(key::kLinkSettings));
    for (const char* member : {key::kAppKey, key::kAccount, key::kDeviceId, key::kConnectionId, key::kEnterUuid,
                               key::kLoginToken})
      EXPECT_EQ(data[member].asString().empty(), !c.identity) << member;
  }
  // The next request is answered as usual.
  rooms()->SetRoomAddresses(kRoom, {"127.0.0.1:4100"});
  const Answer after = host_.AskAndWait(kRoom);
  EXPECT_EQ(after.code, 200);
  EXPECT_EQ(Read(after)[key::kLinkAddresses].asString(), R"(["127.0.0.1:4100"])");
}

TEST_F(ChatroomEnterData, OutsideALoginTheAnswerComesAtOnce) {
  // Once started, after a logout: 20000 before the call returns; with the
  // link lost: 20001. Once cleaned up the library is not there: the call
  // returns at once and nothing answers it.
  const auto at_once = [&](int code) {
    const size_t seen = host_.count();
    host_.Ask(kRoom);
    ASSERT_EQ(host_.count(), seen + 1);
    const Answer answer = host_.Next(seen);
    EXPECT_EQ(answer.code, code);
    EXPECT_EQ(answer.text, "");
    EXPECT_EQ(answer.ext, "");
  };
  ASSERT_TRUE(InitWithServer());
  Cleanup();
  const size_t before = host_.count();
  host_.Ask(kRoom);
  EXPECT_EQ(host_.count(), before);
  ASSERT_TRUE(InitWithServer());
  at_once(20000);
  login_ = std::make_unique<testing_support::LoginHost>();
  ASSERT_TRUE(login_->LoginAndWait("alice"));
  server_.DropAll();
  ASSERT_TRUE(login_->WaitForCount("disconnect", 1));
  at_once(20001);
  login_->Logout(1);
  ASSERT_TRUE(login_->WaitForCount("logout", 1));
  at_once(20000);
  EXPECT_EQ(ServerSaw(), 0u);
}

TEST_F(ChatroomEnterData, TheLogHoldsNeitherTokenNorPlainData) {
  ASSERT_TRUE(LoginAlice());
  const Answer answer = host_.AskAndWait(kRoom);
  ASSERT_EQ(answer.code, 200);
  const std::string log = ReadMainLog();
  EXPECT_NE(log.find("[api]plugin.call request chatroom enter(7001)"), std::string::npos);
  EXPECT_NE(log.find("[api]plugin.invoke request chatroom enter cb(200)"), std::string::npos);
  EXPECT_EQ(log.find("alice-token"), std::string::npos);
  EXPECT_EQ(log.find("\"1000\""), std::string::npos);
  // The room's address as a whole: the server's own address, logged at the
  // login, may be 127.0.0.1:4100x.
  EXPECT_FALSE(std::regex_search(log, std::regex(R"(127\.0\.0\.1:4100(?![0-9]))")));
  EXPECT_EQ(log.find(answer.text), std::string::npos);
}

TEST_F(ChatroomEnterData, AnotherProcessCannotReadIt) {
  ASSERT_TRUE(LoginAlice());
  const Answer answer = host_.AskAndWait(kRoom);
  ASSERT_EQ(answer.code, 200);
  Read(answer);
  EXPECT_EQ(testing_support::RunProgram({ENTER_DATA_PEER, answer.text}), 1);
}

}  // namespace
