// What the talk roads hand to teams, on a registered core 0 that is never
// started: team notifications of a batch go to the team service first, and
// the unread count of a team message, pushed alone or acknowledged, reaches
// the host as team event 2010. Pushes and acks are handed to the talk
// service as the core's dispatch (or the team service's) would.
#include <gtest/gtest.h>
#include <json/json.h>

#include <cstdint>
#include <list>
#include <string>
#include <vector>

#include "core/core/link_frame.h"
#include "core/core/property.h"
#include "core/core/service_id.h"
#include "extension/memory/packet.h"
#include "support/yub/talk_push_fixture.h"
#include "yub_lib/talk/talk_manager.h"
#include "yub_lib/talk/talk_notify_callbacks.h"
#include "yub_sdk/yub_team.h"
#include "yub_service/service/talk/talk_service.h"
#include "yub_service/service/team/team_service.h"

namespace yub {
namespace service {
namespace {

using base::core::Property;

constexpr char kTeam[] = "t100";

Property Message(const std::string& to_type, const std::string& to, const std::string& id, uint64_t server_id,
                 int32_t msg_type = 0) {
  Property msg;
  msg.put_string(0, to_type);
  msg.put_string(1, to);
  msg.put_string(2, "bob");
  msg.put_uint64(7, 1000 + server_id);
  msg.put_int32(8, msg_type);
  msg.put_string(10, R"({"id":0,"data":{"ids":["carol"]}})");
  msg.put_string(11, id);
  msg.put_uint64(12, server_id);
  msg.put_string(109, "1");
  return msg;
}

Property TeamNotification(const std::string& id, uint64_t server_id) {
  return Message("1", kTeam, id, server_id, 5);
}

// Stands in for the team service, which this library does not have yet:
// keeps what it is handed and rewrites the attachment, as the team service
// does for the host.
// The real team service (its store in the fixture's temp folder) with its
// notification step recorded instead of applied.
class RecordingTeamService : public yub::service::TeamService {
 public:
  struct Handed {
    std::string client_msg_id;
    bool skip_team_info = true;
    bool had_local_status = true;  // tag 1000 was already set
  };
  static constexpr char kRewritten[] = R"({"data":{"ids":["carol"],"name_cards":null},"id":0})";

  explicit RecordingTeamService(std::vector<Handed>* handed) : handed_(handed) {}
  void InvokeReceiveTeamNotification(Property& msg, bool skip_team_info) override {
    handed_->push_back({msg.get_string(11), skip_team_info, msg.has_tag(1000)});
    msg.put_string(10, kRewritten);
  }

 private:
  std::vector<Handed>* handed_;
};

class TeamNotificationHandOff : public testing_support::TalkPushFixture {
 protected:
  void SetUp() override {
    ASSERT_NO_FATAL_FAILURE(TalkPushFixture::SetUp());
    talk_->RegisterCallback(kTalkCbReceiveMsgs, [this](base::core::IAsynCallbackParam* param) {
      for (const Property& msg : static_cast<ReceiveMsgsParam*>(param)->msgs)
        delivered_.push_back(msg);
    });
  }
  void RegisterTeamService() { ASSERT_TRUE(core_.core()->RegisterService(new RecordingTeamService(&handed_))); }
  const Property* Delivered(const std::string& id) const {
    for (const Property& msg : delivered_)
      if (msg.get_string(11) == id)
        return &msg;
    return nullptr;
  }

  std::vector<RecordingTeamService::Handed> handed_;
  std::vector<Property> delivered_;
};

TEST_F(TeamNotificationHandOff, TeamNotificationsOfABatchGoToTheTeamServiceFirst) {
  ASSERT_NO_FATAL_FAILURE(RegisterTeamService());
  const List offline{TeamNotification("n1", 1), Message("1", kTeam, "text", 2),
                     Message("0", "me", "call-notice", 3, 5), Message("5", "s9", "super-notice", 4, 5)};
  ASSERT_EQ(Push(kTalkCidReceiveLeaveMsgs, offline), 200);

  // Only the team session's notification, before its local status was set.
  ASSERT_EQ(handed_.size(), 1u);
  EXPECT_EQ(handed_[0].client_msg_id, "n1");
  EXPECT_FALSE(handed_[0].skip_team_info);
  EXPECT_FALSE(handed_[0].had_local_status);
  // The host gets the copy the team service rewrote; the others unchanged.
  ASSERT_EQ(delivered_.size(), 4u);
  EXPECT_EQ(Delivered("n1")->get_string(10), RecordingTeamService::kRewritten);
  EXPECT_EQ(Delivered("n1")->get_int32(1002), 1);
  EXPECT_TRUE(Delivered("n1")->has_tag(1000));
  for (const char* other : {"text", "call-notice", "super-notice"})
    EXPECT_EQ(Delivered(other)->get_string(10), offline.msgs.front().get_string(10)) << other;

  // A batch the team service passes on is handled alike; a notification the
  // talk service handed on before is not applied twice; roaming copies are
  // history, not news.
  talk_->DispatchReceiveMsgs({TeamNotification("n2", 5)}, false, false, false);
  ASSERT_EQ(Push(kTalkCidReceiveLeaveMsgs, offline), 200);
  ASSERT_EQ(Push(kTalkCidReceiveRoamMsgs, List{TeamNotification("n3", 6)}), 0);
  ASSERT_EQ(handed_.size(), 2u);
  EXPECT_EQ(handed_.back().client_msg_id, "n2");
  EXPECT_EQ(Delivered("n3")->get_string(10), TeamNotification("n3", 6).get_string(10));
}

TEST_F(TeamNotificationHandOff, WithoutTeamServiceTheyGoOnUnchanged) {
  ASSERT_EQ(Push(kTalkCidReceiveLeaveMsgs, List{TeamNotification("n1", 1)}), 200);
  ASSERT_NE(Delivered("n1"), nullptr);
  EXPECT_EQ(Delivered("n1")->get_string(10), TeamNotification("n1", 1).get_string(10));
  EXPECT_TRUE(handed_.empty());
}

// The host's callbacks as they ran: receive callback (client message id),
// ack callback (its JSON) and team-event callback (all its arguments).
class TeamUnreadCountEvent : public testing_support::TalkPushFixture {
 protected:
  void SetUp() override {
    ASSERT_NO_FATAL_FAILURE(TalkPushFixture::SetUp());
    RegisterTalkServiceCallbacks();
    TalkManager* talk = TalkManager::GetInstance();
    talk->send_msg_ack_cb.Set([this](const std::string& json) { seen_.push_back("ack " + json); });
    yub_team_reg_team_event_cb("", RecordEvent, &seen_);
  }
  void TearDown() override {
    TalkManager* talk = TalkManager::GetInstance();
    talk->receive_msg_cb.Clear();
    talk->send_msg_ack_cb.Clear();
    talk->message_filter_cb.Set(nullptr);
    yub_team_reg_team_event_cb(nullptr, nullptr, nullptr);
  }
  void ListenToSingles(bool on) {
    if (!on) {
      TalkManager::GetInstance()->receive_msg_cb.Clear();
      return;
    }
    TalkManager::GetInstance()->receive_msg_cb.Set([this](const std::string& json) {
      Json::Value received;
      ASSERT_TRUE(Json::Reader().parse(json, received)) << json;
      seen_.push_back("receive " + received["content"]["client_msg_id"].asString());
    });
  }
  // An ack of the team service's send command, passed on to the talk service.
  void Ack(uint16_t serial, const Property& body) {
    base::core::LinkFrame frame(static_cast<uint8_t>(base::core::SVID_YUB_TEAM), kTeamCidSendMsg);
    frame.ser = serial;
    frame.res = 200;
    nbase::PackBuffer buffer;
    nbase::Pack pack(buffer);
    body.marshal(pack);
    nbase::Unpack unpack(pack.data(), pack.size());
    core_thread_.Run([&] { talk_->DispatchSendMsgAck(frame, unpack); });
  }
  static void RecordEvent(int code, int id, const char* tid, const char* result, const char* json_ext,
                          const void* user_data) {
    static_cast<std::vector<std::string>*>(const_cast<void*>(user_data))
        ->push_back("team " + std::to_string(code) + " " + std::to_string(id) + " " + tid + " " + result + " [" +
                    json_ext + "]");
  }

  std::vector<std::string> seen_;
};

std::string Event2010(const std::string& client_msg_id, int count) {
  return std::string("team 200 2010 t100 {\"data\":[{\"client_msg_id\":\"") + client_msg_id +
         "\",\"count\":" + std::to_string(count) + "}],\"id\":2010} []";
}

TEST_F(TeamUnreadCountEvent, ATeamMessagePushedAloneRaisesItsCount) {
  struct Case {
    const char* name;
    uint8_t cid;
    const char* to_type;
    const char* count;  // tag 112; nullptr: absent
    bool listening;     // the host's receive callback is registered
    std::vector<std::string> seen;
  } cases[] = {
      {"counted", kTalkCidReceiveMsg, "1", "3", true, {"receive counted", Event2010("counted", 3)}},
      {"nobody took it", kTalkCidReceiveMsg, "1", "0", false, {Event2010("nobody took it", 0)}},
      {"own device copy", kTalkCidReceiveSyncMsg, "1", "2", true, {"receive own device copy", Event2010("own device copy", 2)}},
      {"no count", kTalkCidReceiveMsg, "1", nullptr, true, {"receive no count"}},
      {"one-to-one", kTalkCidReceiveMsg, "0", "3", true, {"receive one-to-one"}},
      // A dropped message is gone: no row, no host call, no event.
      {"drop-me", kTalkCidReceiveMsg, "1", "3", true, {}},
  };
  TalkManager::GetInstance()->message_filter_cb.Set(
      [](const std::string& text) { return text.find("drop-me") != std::string::npos; });
  uint64_t server_id = 0;
  for (const Case& c : cases) {
    seen_.clear();
    ListenToSingles(c.listening);
    Property msg = Message(c.to_type, c.to_type == std::string("1") ? kTeam : "me", c.name, ++server_id);
    if (c.count)
      msg.put_string(112, c.count);
    ASSERT_EQ(Push(c.cid, msg, server_id), 200) << c.name;
    EXPECT_EQ(seen_, c.seen) << c.name;
  }

  // Messages of a batch raise none.
  seen_.clear();
  ListenToSingles(true);  // without a batch callback each message comes alone
  Property batched = Message("1", kTeam, "batched", ++server_id);
  batched.put_string(112, "5");
  ASSERT_EQ(Push(kTalkCidReceiveLeaveMsgs, List{batched}), 200);
  EXPECT_EQ(seen_, std::vector<std::string>{"receive batched"});
}

TEST_F(TeamUnreadCountEvent, AnAckWithACountRaisesItAfterTheHostsAck) {
  Property body;
  body.put_uint64(7, 1700000000000);
  body.put_string(11, "c1");
  body.put_uint64(12, 900);
  body.put_string(112, "4");
  talk_->serial_map().Record(7, {kTeam, "c1"});
  TalkManager::GetInstance()->AddSendingQueue("c1", kTeam);
  Ack(7, body);
  ASSERT_EQ(seen_.size(), 2u);
  EXPECT_EQ(seen_[0],
            R"(ack {"msg_id":"c1","msg_timetag":1700000000000,"rescode":200,"talk_id":"t100"})");
  EXPECT_EQ(seen_[1], Event2010("c1", 4));

  // An ack without a count raises nothing.
  seen_.clear();
  body.erase(112);
  body.put_string(11, "c2");
  talk_->serial_map().Record(8, {kTeam, "c2"});
  TalkManager::GetInstance()->AddSendingQueue("c2", kTeam);
  Ack(8, body);
  ASSERT_EQ(seen_.size(), 1u);
  EXPECT_EQ(seen_[0].rfind("ack ", 0), 0u);
}

}  // namespace
}  // namespace service
}  // namespace yub
