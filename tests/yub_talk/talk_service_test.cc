// The talk service on a registered core 0 that is never started: sends are
// refused by the core (not logged in), messages then wait, and acks are handed to the service as
// the core's dispatch would. Sends run on a thread standing in for the core thread.
#include <gtest/gtest.h>

#include <vector>

#include "core/core/link_frame.h"
#include "core/core/service_id.h"
#include "extension/memory/packet.h"
#include "support/numbered_thread.h"
#include "support/scoped_core_zero.h"
#include "yub_service/service/talk/talk_protocol.h"
#include "yub_service/service/talk/talk_service.h"
#include "yub_service/yub_service_core_manager.h"

namespace yub {
namespace service {
namespace {

struct SeenAck {
  uint16_t serial;
  int32_t code;
  std::string client_msg_id;
  std::string talk_id;
  uint64_t server_msg_id;
  uint64_t time;
  bool update_msglog;
};

class TalkServiceTest : public ::testing::Test {
 protected:
  void SetUp() override {
    talk_ = new TalkService;
    ASSERT_TRUE(core_.core()->RegisterService(talk_));
    auto record = [](std::vector<SeenAck>* into) {
      return [into](base::core::IAsynCallbackParam* param) {
        auto* ack = static_cast<SendMsgAckParam*>(param);
        into->push_back({ack->serial, ack->res_code, ack->client_msg_id, ack->talk_id, ack->server_msg_id,
                         ack->msg_timetag, ack->update_msglog});
      };
    };
    talk_->RegisterSendMsgAckCallback(record(&acks_));
    talk_->RegisterSendSysMsgAckCallback(record(&sys_acks_));
  }

  static base::core::Property Message(const std::string& to_type, const std::string& to, const std::string& id) {
    base::core::Property msg;
    msg.put_string(kTalkTagToType, to_type);
    msg.put_string(kTalkTagToAccid, to);
    msg.put_string(kTalkTagClientMsgId, id);
    return msg;
  }

  // An ack frame of `serial` as the core hands it over.
  void Ack(uint8_t cid, uint16_t serial, uint16_t code, const base::core::Property* body) {
    base::core::LinkFrame frame(static_cast<uint8_t>(base::core::SVID_YUB_TALK), cid);
    frame.ser = serial;
    frame.res = code;
    nbase::PackBuffer buffer;
    nbase::Pack pack(buffer);
    if (body)
      body->marshal(pack);
    nbase::Unpack unpack(pack.data(), pack.size());
    EXPECT_EQ(talk_->OnPacket(frame, unpack), 0);
  }

  // Sends on the thread standing in for the core thread, as the core runs
  // them, and lets the core's refusal, posted there, arrive.
  void SendMsg(const base::core::Property& msg) {
    core_thread_.Run([&] { talk_->SendMsgNow(msg); });
    core_thread_.Flush();
  }

  testing_support::ScopedCoreZero core_{"me"};
  testing_support::NumberedThread core_thread_{kThreadCore, "core"};
  TalkService* talk_ = nullptr;
  std::vector<SeenAck> acks_;
  std::vector<SeenAck> sys_acks_;
};

TEST(TalkRoutes, SessionTypesAndTeamTags) {
  EXPECT_EQ(RouteForSessionType("0").sid, base::core::SVID_YUB_TALK);
  EXPECT_EQ(RouteForSessionType("0").cid, kTalkCidSendMsg);
  EXPECT_EQ(RouteForSessionType("1").sid, base::core::SVID_YUB_TEAM);
  EXPECT_EQ(RouteForSessionType("5").sid, base::core::SVID_YUB_SUPER_TEAM);
  EXPECT_EQ(RouteForSessionType("5").cid, kTeamCidSendMsg);
  for (const char* other : {"", "2", "3", "01", "x"}) {
    EXPECT_FALSE(RouteForSessionType(other).valid) << other;
  }

  struct Case {
    const char* to_type;
    bool team_msg_ack;
    const char* force_list;  // nullptr: absent
    bool keeps_ack_tag;
    const char* sent_list;  // nullptr: absent
  } cases[] = {
      {"1", false, nullptr, false, kForcePushAll}, {"1", true, nullptr, true, kForcePushAll},
      {"1", false, "", false, kForcePushAll},      {"1", false, "bob", false, "bob"},
      {"5", false, nullptr, true, nullptr},        {"0", false, nullptr, true, nullptr},
  };
  for (const Case& c : cases) {
    base::core::Property msg;
    msg.put_string(kTalkTagIsForcePush, "1");
    msg.put_string(kTalkTagTeamMsgAck, "1");
    if (c.force_list)
      msg.put_string(kTalkTagForcePushList, c.force_list);
    const base::core::Property sent = PrepareSendBody(msg, RouteForSessionType(c.to_type), c.team_msg_ack);
    EXPECT_EQ(sent.has_tag(kTalkTagTeamMsgAck), c.keeps_ack_tag) << c.to_type;
    EXPECT_EQ(sent.has_tag(kTalkTagForcePushList), c.sent_list != nullptr) << c.to_type;
    if (c.sent_list) {
      EXPECT_EQ(sent.get_string(kTalkTagForcePushList), c.sent_list);
    }
  }
}

// The wait for the login is the core's: it passes over the refusal of a frame
// whose resend copy it holds, and the copy goes after the relogin
// (CoreDispatch, SendE2E.NotLoggedIn). A core that holds no copy (this one runs
// no resend queue) would never send it: its refusal is the answer, once.
TEST_F(TalkServiceTest, MessageRefusedForWantOfALoginWithNoCopyHeldIsAnsweredOnce) {
  SendMsg(Message("0", "bob", "c1"));
  ASSERT_EQ(acks_.size(), 1u);
  EXPECT_EQ(acks_[0].code, 20001);
  EXPECT_EQ(acks_[0].client_msg_id, "c1");
  EXPECT_EQ(acks_[0].talk_id, "bob");
  EXPECT_EQ(talk_->serial_map().size(), 0u);
}

TEST_F(TalkServiceTest, NotificationRefusedForWantOfALoginIsAnsweredAndNotKept) {
  core_thread_.Run([&] {
    talk_->SendCustomizedMsgNow(Message("0", "x", "") /* tag 2 empty */, "n1");
    // The refusal comes after the send.
    EXPECT_TRUE(sys_acks_.empty());
  });
  core_thread_.Flush();
  ASSERT_EQ(sys_acks_.size(), 1u);
  EXPECT_EQ(sys_acks_[0].code, 20001);
  EXPECT_EQ(sys_acks_[0].client_msg_id, "n1");
  EXPECT_FALSE(sys_acks_[0].update_msglog);
  EXPECT_EQ(talk_->serial_map().size(), 0u);
}

TEST_F(TalkServiceTest, UnsendableMessagesAreAnsweredAtOnce) {
  for (const char* type : {"2", "7", ""}) {  // outside the session types
    acks_.clear();
    SendMsg(Message(type, "bob", "c2"));
    ASSERT_EQ(acks_.size(), 1u) << type;
    EXPECT_EQ(acks_[0].code, 414);
    EXPECT_EQ(acks_[0].client_msg_id, "c2");
  }
  // No team or super-team service is registered: their acks could never come.
  for (const char* type : {"1", "5"}) {
    acks_.clear();
    SendMsg(Message(type, "team1", "c3"));
    ASSERT_EQ(acks_.size(), 1u) << type;
    EXPECT_EQ(acks_[0].code, 414);
    EXPECT_EQ(acks_[0].talk_id, "team1");
  }
}

TEST_F(TalkServiceTest, AcksCompleteFromTheSerialMap) {
  base::core::Property body;
  body.put_string(kTalkTagTime, "1700000000123");
  body.put_string(kTalkTagClientMsgId, "c1");
  body.put_string(kTalkTagServerMsgId, "987654321");

  struct Case {
    uint16_t code;
    bool body_read;
  } cases[] = {{200, true}, {7101, true}, {408, false}, {414, false}};
  uint16_t serial = 10;
  for (const Case& c : cases) {
    acks_.clear();
    talk_->serial_map().Record(serial, {"bob", "c1"});
    Ack(kTalkCidSendMsg, serial, c.code, c.body_read ? &body : nullptr);
    ASSERT_EQ(acks_.size(), 1u);
    EXPECT_EQ(acks_[0].serial, serial);
    EXPECT_EQ(acks_[0].code, c.code);
    EXPECT_EQ(acks_[0].client_msg_id, "c1");
    EXPECT_EQ(acks_[0].talk_id, "bob");
    EXPECT_EQ(acks_[0].server_msg_id, c.body_read ? 987654321u : 0u);
    EXPECT_EQ(acks_[0].time, c.body_read ? 1700000000123u : 0u);
    EXPECT_TRUE(acks_[0].update_msglog);
    EXPECT_FALSE(talk_->serial_map().Contains(serial));
    ++serial;
  }
}

TEST_F(TalkServiceTest, LateAckOfAReusedSerialTakesNothing) {
  talk_->serial_map().Record(5, {"carol", "new"});
  base::core::Property body;
  body.put_string(kTalkTagClientMsgId, "old");
  body.put_string(kTalkTagServerMsgId, "1");
  Ack(kTalkCidSendMsg, 5, 200, &body);
  ASSERT_EQ(acks_.size(), 1u);
  EXPECT_EQ(acks_[0].client_msg_id, "old");
  EXPECT_EQ(acks_[0].talk_id, "");
  EXPECT_TRUE(talk_->serial_map().Contains(5));
}

// The resend queue's report: copies whose tries ran out answer 408, those a
// logout flushed answer its code.
TEST_F(TalkServiceTest, ResendReportsAnswerTheirCodePerSerialInOrder) {
  const struct {
    const char* name;
    base::core::ResendTimeoutCoreCallbackParam report;
    int code;
  } kRows[] = {{"expiry", base::core::ResendTimeoutCoreCallbackParam({}, {3, 4, 9}), 408},
               {"logout", base::core::ResendTimeoutCoreCallbackParam({}, {3, 4, 9}, 20001), 20001}};
  for (const auto& row : kRows) {
    SCOPED_TRACE(row.name);
    acks_.clear();
    talk_->serial_map().Record(3, {"a", "m3"});
    talk_->serial_map().Record(4, {"b", "m4"});
    // 9 is not a message (a resendable request of another kind).
    talk_->InvokeSendMsgOvertimeCb(row.report);
    ASSERT_EQ(acks_.size(), 3u);
    EXPECT_EQ(acks_[0].client_msg_id, "m3");
    EXPECT_EQ(acks_[1].client_msg_id, "m4");
    EXPECT_EQ(acks_[2].client_msg_id, "");
    for (const SeenAck& ack : acks_) {
      EXPECT_EQ(ack.code, row.code);
      EXPECT_TRUE(ack.update_msglog);
    }
    EXPECT_EQ(talk_->serial_map().size(), 0u);
  }
}

TEST_F(TalkServiceTest, EntriesEndEvenWithoutAListener) {
  talk_->RegisterSendMsgAckCallback(nullptr);
  talk_->RegisterSendSysMsgAckCallback(nullptr);
  talk_->serial_map().Record(7, {"a", "m7"});
  talk_->serial_map().Record(8, {"b", "n8"});
  Ack(kTalkCidSendMsg, 7, 408, nullptr);
  Ack(kTalkCidSendCustomizedMsg, 8, 200, nullptr);
  EXPECT_EQ(talk_->serial_map().size(), 0u);
}

TEST_F(TalkServiceTest, UnsupportedCommandsAnswerTwo) {
  for (uint8_t cid : {uint8_t{4}, uint8_t{211}}) {
    base::core::LinkFrame frame(7, cid);
    nbase::Unpack empty(nullptr, 0);
    EXPECT_EQ(talk_->OnPacket(frame, empty), 2);
  }
}

}  // namespace
}  // namespace service
}  // namespace yub
