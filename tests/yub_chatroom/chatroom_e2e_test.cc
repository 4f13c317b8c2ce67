// The IM library and the chatroom library in one host process against the
// development server: a logged-in host gets a room's enter data from the IM
// library and enters the room on the server's chatroom link through the
// chatroom library; rooms are entered anonymously, many at once, lose their
// link and come back, are kicked out and left, and cleaned up while open,
// with the IM link untouched throughout.
#include <gtest/gtest.h>
#include <json/json.h>

#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <vector>

#include "core/core/yub_core_registry.h"
#include "devserver/dev_chatroom_link.h"
#include "extension/json/json_reader.h"
#include "extension/json/json_writer.h"
#include "room_host.h"
#include "support/poll_until.h"
#include "support/yub/login_host.h"
#include "support/yub/yub_dev_server_fixture.h"
#include "yub_chatroom_lib/chatroom/disconnect_callback.h"
#include "yub_chatroom_sdk/yub_chatroom_sdk.h"
#include "yub_chatroom_service/yub_chatroom_service_core_manager.h"
#include "yub_sdk/yub_client.h"
#include "yub_sdk/yub_plugin.h"

using testing_support::PollUntil;

namespace {

using testing_support::RoomEvent;
using testing_support::RoomHost;

// The IM library's answer to a request for a room's enter data.
class EnterDataRequest {
 public:
  std::string Ask(int64_t room_id) {
    yub_plugin_chatroom_request_enter_async(room_id, "{}", &EnterDataRequest::OnAnswer, this);
    std::unique_lock<std::mutex> hold(lock_);
    changed_.wait_for(hold, std::chrono::seconds(10), [&] { return answered_; });
    answered_ = false;
    return code_ == 200 ? text_ : std::string();
  }

 private:
  static void OnAnswer(int code, const char* text, const char*, const void* user_data) {
    auto* self = static_cast<EnterDataRequest*>(const_cast<void*>(user_data));
    std::lock_guard<std::mutex> hold(self->lock_);
    self->code_ = code;
    self->text_ = text ? text : "";
    self->answered_ = true;
    self->changed_.notify_all();
  }

  std::mutex lock_;
  std::condition_variable changed_;
  bool answered_ = false;
  int code_ = 0;
  std::string text_;
};

class ChatroomE2E : public testing_support::YubDevServerFixture {
 protected:
  void SetUp() override {
    yub_chatroom::SetReconnectTiming({50, 20});
    StartServer(Network::kUp);
    ASSERT_TRUE(InitWithServer());
    yub_chatroom_init(nullptr);
    room_host_ = std::make_unique<RoomHost>();
  }
  void TearDown() override {
    yub_chatroom_cleanup();
    room_host_.reset();
    yub_chatroom::SetReconnectTiming({});
    YubDevServerFixture::TearDown();
  }

  bool LoginAlice() {
    login_ = std::make_unique<testing_support::LoginHost>();
    return login_->LoginAndWait("alice");
  }
  bool EnterAsAlice(int64_t room_id, const std::string& info = "{}") {
    const std::string data = request_.Ask(room_id);
    return !data.empty() && yub_chatroom_enter(room_id, data.c_str(), info.c_str());
  }
  bool Entered(int64_t room_id) { return room_host_->WaitForEnter(room_id, kYUBChatRoomEnterStepRoomAuthOver, 200); }
  std::string Anonymity() {
    Json::Value addresses(Json::arrayValue);
    addresses.append(server_.chatroom_link().address());
    Json::Value anonymity(Json::objectValue);
    anonymity["app_key"] = "devappkey";
    anonymity["address"] = base::extension::WriteCompactJson(addresses);
    return base::extension::WriteCompactJson(anonymity);
  }
  testing_support::DevRooms& rooms() { return server_.chatroom_link().rooms(); }
  Json::Value LastResult(int64_t room_id) {
    Json::Value value;
    for (const RoomEvent& e : room_host_->EventsOf(room_id)) {
      if (e.kind == RoomEvent::kEnter && e.step == kYUBChatRoomEnterStepRoomAuthOver && e.code == 200) {
        EXPECT_TRUE(base::extension::ParseJson(e.text, value));
      }
    }
    return value;
  }

  std::unique_ptr<testing_support::LoginHost> login_;
  std::unique_ptr<RoomHost> room_host_;
  EnterDataRequest request_;
};

TEST_F(ChatroomE2E, EnterWithIMLogin) {
  ASSERT_TRUE(LoginAlice());
  ASSERT_TRUE(EnterAsAlice(7001, R"({"nick":"Alice","ext":"front row"})"));
  ASSERT_TRUE(Entered(7001));
  const Json::Value result = LastResult(7001);
  EXPECT_EQ(result["room_info"]["id"].asUInt64(), 7001u);
  EXPECT_EQ(result["room_info"]["online_count"].asInt(), 1);
  EXPECT_EQ(result["my_info"]["account_id"].asString(), "alice");
  EXPECT_EQ(result["my_info"]["nick"].asString(), "Alice");
  EXPECT_EQ(yub_chatroom_get_login_state(7001), kYUBChatRoomLoginStateLogined);
  EXPECT_TRUE(room_host_->WaitForLinkCondition(7001, kYUBChatRoomLinkConditionAlive));
  const std::vector<testing_support::DevRoomMember> members = rooms().Find(7001, "alice");
  ASSERT_EQ(members.size(), 1u);
  EXPECT_FALSE(members[0].guest);
  EXPECT_EQ(members[0].ext, "front row");
  // Two cores in the process: the IM library's and the room's.
  EXPECT_NE(base::core::IYubCore_Get(0), nullptr);
  EXPECT_EQ(yub_client_get_login_state(nullptr), kYUBLoginStateLogin);
}

TEST_F(ChatroomE2E, AnonymousEnter) {
  ASSERT_TRUE(yub_chatroom_enter_with_anoymity(7002, Anonymity().c_str(), R"({"nick":"Guest"})"));
  ASSERT_TRUE(Entered(7002));
  ASSERT_EQ(rooms().online(7002), 1u);
  const testing_support::DevRoomMember guest = rooms().MembersOf(7002)[0];
  EXPECT_TRUE(guest.guest);
  EXPECT_EQ(guest.account.rfind("a_", 0), 0u);
  EXPECT_EQ(guest.nick, "Guest");
  EXPECT_EQ(LastResult(7002)["my_info"]["account_id"].asString(), guest.account);
}

TEST_F(ChatroomE2E, ManyRooms) {
  ASSERT_TRUE(LoginAlice());
  for (int64_t room = 7100; room < 7110; ++room)
    ASSERT_TRUE(EnterAsAlice(room));
  std::set<int16_t> cores;
  for (int64_t room = 7100; room < 7110; ++room) {
    ASSERT_TRUE(Entered(room)) << room;
    EXPECT_EQ(rooms().online(room), 1u);
    cores.insert(yub_chatroom::service::IYubCore_GetCoreID(room));
  }
  EXPECT_EQ(cores.size(), 10u);
  EXPECT_GE(*cores.begin(), 1);
  EXPECT_LE(*cores.rbegin(), base::core::kCoreIdMax);
  // With every other room core id held, the next entry is refused and the IM
  // library's core 0 is left alone.
  std::vector<short> held;
  for (short id = 1; id <= base::core::kCoreIdMax; ++id) {
    if (cores.count(id))
      continue;
    base::core::IYubCore_Put(id, base::core::IYubCore_Create(id, "held", base::core::CoreExternCallbacks()));
    held.push_back(id);
  }
  EXPECT_FALSE(EnterAsAlice(7200));
  EXPECT_TRUE(room_host_->WaitForEnter(7200, kYUBChatRoomEnterStepInit, 20000));
  for (short id : held)
    base::core::IYubCore_Remove(id);
  EXPECT_EQ(yub_client_get_login_state(nullptr), kYUBLoginStateLogin);
}

TEST_F(ChatroomE2E, LinkDropReconnect) {
  ASSERT_TRUE(LoginAlice());
  const int im_connections = server_.link().connections();
  ASSERT_TRUE(EnterAsAlice(7003));
  ASSERT_TRUE(Entered(7003));
  server_.chatroom_link().link().DropAll();
  ASSERT_TRUE(room_host_->WaitForLinkCondition(7003, kYUBChatRoomLinkConditionDeadAndRetry));
  ASSERT_TRUE(room_host_->WaitFor([](const std::vector<RoomEvent>& events) {
    int entered = 0;
    for (const RoomEvent& e : events)
      entered += e.kind == RoomEvent::kEnter && e.room_id == 7003 && e.step == 5 && e.code == 200;
    return entered == 2;
  }));
  EXPECT_TRUE(PollUntil([&] { return rooms().online(7003) == 1; }));
  EXPECT_EQ(server_.link().connections(), im_connections);
  EXPECT_EQ(yub_client_get_login_state(nullptr), kYUBLoginStateLogin);
}

TEST_F(ChatroomE2E, KickAndExit) {
  ASSERT_TRUE(LoginAlice());
  ASSERT_TRUE(EnterAsAlice(7004));
  ASSERT_TRUE(EnterAsAlice(7005));
  ASSERT_TRUE(Entered(7004));
  ASSERT_TRUE(Entered(7005));
  EXPECT_EQ(server_.chatroom_link().Kick(7004, "alice", kYUBChatRoomExitReasonKickByManager, "{\"by\":\"teacher\"}"), 1);
  ASSERT_TRUE(room_host_->WaitForExit(7004));
  const RoomEvent kicked = room_host_->EventsOf(7004).back();
  EXPECT_EQ(kicked.value, kYUBChatRoomExitReasonKickByManager);
  EXPECT_EQ(kicked.text, "{\"by\":\"teacher\"}");
  EXPECT_TRUE(PollUntil([] { return yub_chatroom::service::IYubCore_Get(7004) == nullptr; }));

  yub_chatroom_exit(7005);
  ASSERT_TRUE(room_host_->WaitForExit(7005));
  const RoomEvent left = room_host_->EventsOf(7005).back();
  EXPECT_EQ(left.code, 200);
  EXPECT_EQ(left.value, kYUBChatRoomExitReasonExit);
  EXPECT_TRUE(PollUntil([&] { return rooms().online(7005) == 0; }));
  EXPECT_EQ(yub_chatroom_get_login_state(7005), kYUBChatRoomLoginStateUnLogined);
  EXPECT_EQ(yub_client_get_login_state(nullptr), kYUBLoginStateLogin);
}

TEST_F(ChatroomE2E, CleanupWithRoomsOpen) {
  ASSERT_TRUE(LoginAlice());
  ASSERT_TRUE(EnterAsAlice(7006));
  ASSERT_TRUE(yub_chatroom_enter_with_anoymity(7007, Anonymity().c_str(), nullptr));
  ASSERT_TRUE(Entered(7006));
  ASSERT_TRUE(Entered(7007));
  yub_chatroom_cleanup();
  EXPECT_EQ(yub_chatroom_get_login_state(7006), kYUBChatRoomLoginStateUnLogined);
  EXPECT_TRUE(PollUntil([&] { return rooms().online(7006) == 0 && rooms().online(7007) == 0; }));
  // The IM library keeps its login, its core and the objects both share.
  EXPECT_EQ(yub_client_get_login_state(nullptr), kYUBLoginStateLogin);
  EXPECT_NE(base::core::IYubCore_Get(0), nullptr);
  yub_chatroom_init(nullptr);
  room_host_->Register();
  ASSERT_TRUE(EnterAsAlice(7006));
  EXPECT_TRUE(room_host_->WaitFor([](const std::vector<RoomEvent>& events) {
    int entered = 0;
    for (const RoomEvent& e : events)
      entered += e.kind == RoomEvent::kEnter && e.room_id == 7006 && e.step == 5 && e.code == 200;
    return entered == 2;
  }));
}

}  // namespace
